/*
 * Reads and writes whole files through QFile.
 */
#include "filetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString textOfFile(const QString& path)
{
    return QString::fromUtf8(bytesOfFile(path));
}

QByteArray bytesOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate drops any longer old content, and success needs every byte to be written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
