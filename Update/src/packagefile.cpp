#include "packagefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <memory>

QString packageFileName(const QVariantHash& description)
{
    const QString name = description.value("LanchApplication").toString().remove(".exe");
    return name + description.value("Version").toString() + ".exe";
}

QString packageFilePath(const QVariantHash& description)
{
    const QString name = description.value("LanchApplication").toString().remove(".exe") +
                         description.value("Version").toString();
    return QString("%1/%2%3").arg(QDir::tempPath()).arg(name).arg(QString(".exe"));
}

QString unsafePackageNameReason(const QString& fileName)
{
    if (fileName.contains('/') || fileName.contains('\\'))
        return QString("the name holds a path separator");
    if (fileName.contains(".."))
        return QString("the name holds \"..\"");
    // "C:" is a drive prefix on Windows; a colon elsewhere would name an alternate data stream.
    if (fileName.contains(':'))
        return QString("the name holds a drive prefix");
    if (fileName.contains(QChar(0)))
        return QString("the name holds a NUL character");
    return QString();
}

DigestResult fileMd5Hex(const QString& path, QString* digest, const std::atomic_bool* cancel)
{
    digest->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DigestResult::OpenFailed;

    constexpr qint64 pieceSize = 1024 * 1024;
    const std::unique_ptr<char[]> piece(new char[pieceSize]);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        if (cancel && cancel->load())
            return DigestResult::Cancelled;
        const qint64 n = file.read(piece.get(), pieceSize);
        if (n < 0)
            return DigestResult::ReadFailed;
        if (n == 0)
            break;
        hash.addData(piece.get(), static_cast<int>(n));
    }
    *digest = QString::fromLatin1(hash.result().toHex());
    return DigestResult::Ok;
}
