#pragma once

#include <QString>

// The file's MD5 as 32 lower-case hexadecimal digits, or an empty text when it cannot be read.
QString md5OfFile(const QString& path);
