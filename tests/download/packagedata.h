#pragma once

#include <QByteArray>
#include <QString>

// A package of pseudo-random bytes, the same for the same seed, so a wrong offset shows.
QByteArray makePackage(int size, quint32 seed);

// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString& path);
