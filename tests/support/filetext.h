#pragma once

#include <QString>

// The whole file as UTF-8 text, or an empty text when it cannot be read (not there yet, say).
QString textOfFile(const QString& path);
