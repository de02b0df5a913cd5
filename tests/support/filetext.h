#pragma once

#include <QByteArray>
#include <QString>

// The whole file as UTF-8 text, or an empty text when it cannot be read (not there yet, say).
QString textOfFile(const QString& path);
// The whole file's bytes, or none when it cannot be read.
QByteArray bytesOfFile(const QString& path);
// Makes the file hold exactly `content`, making its folder first when it is missing. False when
// any of that fails.
bool writeFile(const QString& path, const QByteArray& content);
