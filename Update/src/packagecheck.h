#pragma once

#include "packagefile.h"
#include "packageverifier.h"
#include "verifiedpackage.h"

#include <QString>
#include <QVariantHash>

#include <functional>
#include <optional>

// The verify step: reads a package's digests without blocking the host connection, checks them
// against the update description and the key, and keeps the package that passed last, which is
// the only one the hand-off will start.
class PackageCheck
{
public:
    // True once the run is ending: a check then gives up rather than wait for the read.
    using RunEnding = std::function<bool()>;

    explicit PackageCheck(RunEnding runEnding);

    // The key packages must be signed with: the host's, or the one built in; see
    // PackageVerifier::setHostOrBuiltInKey.
    QString setHostOrBuiltInKey(const QString& hostKey, const QString& hostKeyProblem = QString())
    {
        return m_verifier.setHostOrBuiltInKey(hostKey, hostKeyProblem);
    }
    const SigningKey& key() const { return m_verifier.key(); }

    // The MD5 check: true when the file's MD5 equals `md5` (case-sensitive). A match makes the
    // file the verified package.
    bool checkMd5(const QString& path, const QString& md5);

    // True when the package passes every check the description and the key ask for, and then
    // it is the verified package. On false, `refusal` says which check failed after the MD5, or
    // stays empty when the MD5 itself did; a package refused after its MD5 matched is no longer
    // the verified one.
    bool verify(const QString& path, const QVariantHash& description, QString* refusal);

    const std::optional<VerifiedPackage>& verifiedPackage() const { return m_verified; }

    // True when a fresh read of `package.path` still gives both digests it was verified with.
    bool stillMatches(const VerifiedPackage& package);

private:
    // Reads the file's digests on a thread of its own while this thread goes on serving the
    // host connection, so that the host closing during a long read still ends the run at once.
    DigestResult readDigests(const QString& path, PackageDigests* digests);
    // The MD5 check; gives the package as read when its MD5 matches, and its length in `size`.
    std::optional<VerifiedPackage> matchMd5(const QString& path, const QString& md5, qint64* size = nullptr);

    RunEnding m_runEnding;
    PackageVerifier m_verifier;
    std::optional<VerifiedPackage> m_verified;
};
