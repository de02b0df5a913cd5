#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include <atomic>
#include <optional>

// The installer package in the user's private folder: its name, made from the update
// description, whether that name keeps it inside the folder, and its digests.

// "LanchApplication" with every ".exe" removed (case-sensitive), then "Version", then ".exe".
QString packageFileName(const QVariantHash& description);

// The package's place: "<private folder>/<packageFileName>" (see privatefolder.h). The partial
// file ("_0") and the lock (".lock") sit beside it under the same name.
QString packageFilePath(const QVariantHash& description);

// The description's "Size" when it is a JSON number of whole bytes the worker can be held to;
// any other value leaves the length to the server (the package check still compares it).
std::optional<qint64> usablePackageSize(const QVariantHash& description);

// Why `fileName` would not name a file directly inside the temporary folder (a path separator,
// "..", a drive or root prefix, or too long for its lock's name to fit), or an empty text when it
// is safe to use. The name comes from the update server, so it is checked before anything is
// written, verified or deleted.
QString unsafePackageNameReason(const QString& fileName);

enum class DigestResult
{
    Ok,
    OpenFailed,
    ReadFailed,
    Cancelled,
    Untrusted // a link, not the user's own, or writable by others: not read at all
};

// Both digests of one package, taken from a single read of the file.
struct PackageDigests
{
    QString md5;       // 32 lower-case hexadecimal digits
    QByteArray sha256; // the 32 raw bytes
    qint64 size = -1;  // the bytes read, which both digests cover
};

// The file's MD5 and SHA-256 from one read, both through libcrypto (whose SHA-256 uses the
// processor's SHA instructions where there are any). The file is read in fixed pieces so that
// memory stays flat whatever the size of the package. `digests` is left empty unless the result
// is Ok. A file that is not the user's own, or that others can write, is refused unread. When `cancel` is
// given and becomes true, the reading stops at the next piece.
DigestResult filePackageDigests(const QString& path, PackageDigests* digests,
                                const std::atomic_bool* cancel = nullptr);
