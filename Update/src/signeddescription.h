#pragma once

#include "signingkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantHash>

#include <optional>

// Why a signed update description was refused: the rule it broke and the log line that names it.
struct DescriptionRefusal
{
    enum class Rule
    {
        Envelope,   // no envelope, one that does not verify, or a payload that is no JSON object
        Product,    // "ProductId" or "Platform" is not the host's
        Expired,    // "Expires" is in the past (or is no time at all)
        NotNewer,   // the offered "Version" is not newer than the installed one
        Incomplete, // the payload lacks what a download needs, or holds a member of the wrong form
    };
    Rule rule;
    QString text; // the whole log line, e.g. "description refused: product 77 is not 2834"
};

// The values of this installation that a description must match.
struct DescriptionHost
{
    QString productId;        // "strPid"
    QString platform;         // "strPlatForm"
    QString installedVersion; // "strVersion"
};

// The update description a publisher signed: a DSSE envelope under "SignedDescription" whose
// payload is the whole description. With a key held, that payload is the only description the
// updater acts on; the reply's other members (except "NeedUpdate") serve readers without a key.
class SignedDescription
{
public:
    static const char* const payloadType; // "application/vnd.updater.description+json"
    static const char* const member;      // "SignedDescription"

    // Bounds on "InstallerArguments". They reach the installer packed into one argument of the
    // launcher, which every system limits (32,767 characters for a whole Windows command line,
    // 128 KiB for one argument on Linux); these leave room for the packing and the other
    // arguments, and a description beyond them is refused rather than failing at every hand-off.
    static constexpr int maxInstallerArguments = 32;
    static constexpr int maxInstallerArgumentLength = 1024;  // characters of one argument
    static constexpr int maxInstallerArgumentsLength = 2048; // characters of all together

    // Why "InstallerArguments" cannot be handed to the installer whole (not an array of texts,
    // a NUL, or past the bounds above), or an empty text. Applies to a reply without a key too.
    static QString installerArgumentsProblem(const QJsonValue& arguments);

    struct Outcome
    {
        std::optional<DescriptionRefusal> refusal; // set: the check failed
        bool needUpdate = false;                   // the reply's "NeedUpdate" is 1
        QVariantHash description;                  // the verified payload; empty on a refusal
    };

    // The DSSE pre-authentication encoding that each signature covers.
    static QByteArray pae(const QByteArray& type, const QByteArray& payload);

    // Applies the rules, in order, to a reply: the envelope must verify under `key` and hold a
    // JSON object; its product and platform must be the host's; it must not have expired at
    // `now`; and only when the reply's "NeedUpdate" is 1, its "Version" must be newer than the
    // installed one and it must hold everything the download needs.
    static Outcome check(const QJsonObject& reply, const SigningKey& key, const DescriptionHost& host,
                         const QDateTime& now);

    // -1, 0 or 1 as `a` is older than, the same as or newer than `b`, both dotted decimal
    // numbers ("2.0.10"; missing parts count as 0); nullopt when either holds a part that is not
    // a number.
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    // An "Expires" value: RFC 3339 in UTC ("2027-01-31T00:00:00Z"); invalid otherwise.
    static QDateTime parseExpiry(const QString& text);

private:
    static Outcome checkRules(const QJsonObject& reply, const SigningKey& key, const DescriptionHost& host,
                              const QDateTime& now);
};
