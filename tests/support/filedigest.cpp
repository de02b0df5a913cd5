/*
 * Hashes a whole file by feeding the open QFile to QCryptographicHash. A file that cannot be
 * opened or read gives an empty result, not the digest of nothing.
 */
#include "filedigest.h"

#include <QCryptographicHash>
#include <QFile>

QString md5OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray sha256OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}
