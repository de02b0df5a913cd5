#pragma once

#include <QByteArray>
#include <QString>

// A package whose digests matched what the update description promised, as they were read. The
// hand-off starts only this file, and only while a fresh read still gives both digests.
struct VerifiedPackage
{
    QString path;
    QString md5;       // 32 lower-case hexadecimal digits
    QByteArray sha256; // the 32 raw bytes
    qint64 size = -1;  // the bytes that were read
};
