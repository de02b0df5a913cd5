/*
 * Builds pseudo-random packages that depend only on their size and seed, and reads files whole, so
 * a download can be compared with its source.
 */
#include "packagedata.h"

#include <QFile>
#include <QRandomGenerator>

QByteArray makePackage(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
