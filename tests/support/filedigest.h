#pragma once

#include <QByteArray>
#include <QString>

// The file's MD5 as 32 lower-case hexadecimal digits, or an empty text when it cannot be read.
QString md5OfFile(const QString& path);
// The file's SHA-256, 32 raw bytes, or an empty array when it cannot be read.
QByteArray sha256OfFile(const QString& path);
