/*
 * Opens a package once and reads it through that one handle in 1 MiB pieces, hashing it with
 * SHA-256 and MD5 and counting its size. These are then compared with the expected values. Only a
 * matching package keeps the handle, along with the path to start it from. Any package held before
 * is released first, and each refusal closes the handle it opened.
 */
#include "heldpackage.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <memory>

HeldPackage::~HeldPackage()
{
    close();
}

QString HeldPackage::open(const QString& path, const PackageExpectation& expected)
{
    close();
    // The folder is the updater's private one: others must not be able to put a file in it.
    const std::string folderProblem =
        platform::untrustedFolderReason(QFileInfo(path).absolutePath().toStdString());
    if (!folderProblem.empty())
        return QString("its folder cannot be trusted: %1").arg(QString::fromStdString(folderProblem));
    std::string refusal;
    const platform::FileHandle file = platform::openFileToRun(path.toStdString(), &refusal);
    if (file == platform::kNoFile)
        return QString::fromStdString(refusal);

    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QCryptographicHash md5(QCryptographicHash::Md5);
    constexpr qint64 pieceSize = 1024 * 1024;
    const std::unique_ptr<char[]> piece(new char[pieceSize]);
    qint64 size = 0;
    for (;;) {
        const std::int64_t n = platform::readOpenFile(file, piece.get(), pieceSize);
        if (n < 0) {
            platform::closeOpenFile(file);
            return QString("it cannot be read");
        }
        if (n == 0)
            break;
        sha256.addData(piece.get(), int(n));
        md5.addData(piece.get(), int(n));
        size += n;
    }
    QString mismatch;
    // Size is checked first, then SHA-256, then MD5, and only the first difference is reported;
    // the MD5 is compared as hex text because the expectation holds it as text.
    if (size != expected.size)
        mismatch = QString("it has %1 bytes, not %2").arg(size).arg(expected.size);
    else if (sha256.result() != expected.sha256)
        mismatch = QString("its SHA-256 is %1, not %2")
                       .arg(QString::fromLatin1(sha256.result().toHex()),
                            QString::fromLatin1(expected.sha256.toHex()));
    else if (QString::fromLatin1(md5.result().toHex()) != expected.md5)
        mismatch =
            QString("its MD5 is %1, not %2").arg(QString::fromLatin1(md5.result().toHex()), expected.md5);
    if (!mismatch.isEmpty()) {
        platform::closeOpenFile(file);
        return mismatch;
    }
    // From here the object owns the handle, and the destructor or the next open() closes it.
    m_file = file;
    m_program = QString::fromStdString(platform::pathToStartOpenFile(file, path.toStdString()));
    return QString();
}

void HeldPackage::close()
{
    platform::closeOpenFile(m_file);
    m_file = platform::kNoFile;
    m_program.clear();
}
