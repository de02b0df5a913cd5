/*
 * Decides whether an update server's reply may offer a package. checkRules takes its rules in a
 * fixed order: the signed envelope, the payload's JSON, product and platform, expiry, NeedUpdate,
 * the version, and then completeness. The first rule that fails becomes the refusal, and check()
 * then drops the description and needUpdate. The envelope follows DSSE: signatures cover
 * pae(payloadType, payload), not the payload alone. The version, expiry and installer-argument
 * helpers are public statics, usable outside a check.
 */
#include "signeddescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

// The type is bound into the signed bytes by pae, so a signature made over another payload type
// does not verify here.
const char* const SignedDescription::payloadType = "application/vnd.updater.description+json";
const char* const SignedDescription::member = "SignedDescription";

namespace {

// Ed25519 signatures are 64 bytes; entries of any other length are skipped before verification.
constexpr int signatureSize = 64;
constexpr int maxVersionLength = 64;
// A publisher signs with one key, two while it rotates keys; more is not an envelope of ours,
// and each signature costs a verification.
constexpr int maxSignatures = 8;
// Whole numbers up to here are exact in a JSON number (a double).
constexpr double maxExactInteger = 9007199254740992.0;

DescriptionRefusal refuse(DescriptionRefusal::Rule rule, const QString& reason)
{
    return DescriptionRefusal{rule, QString("description refused: %1").arg(reason)};
}

// An empty text counts as a failure. AbortOnBase64DecodingErrors rejects any character outside the
// standard alphabet instead of skipping it. `bytes` is left untouched on failure.
bool decodeBase64(const QJsonValue& value, QByteArray* bytes)
{
    if (!value.isString() || value.toString().isEmpty())
        return false;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *bytes = *decoded;
    return true;
}

// The payload, when the envelope is well formed and one of its signatures verifies under `key`.
std::optional<QByteArray> verifiedPayload(const QJsonObject& reply, const SigningKey& key, QString* why)
{
    // Only a Malformed key stops here; every other state goes on to key.verify().
    if (key.state() == SigningKey::State::Malformed) {
        *why = QString("the public key cannot be used: %1").arg(key.problem());
        return std::nullopt;
    }
    const QJsonValue envelopeValue = reply.value(SignedDescription::member);
    if (!envelopeValue.isObject()) {
        *why = QString("the reply carries no %1").arg(SignedDescription::member);
        return std::nullopt;
    }
    const QJsonObject envelope = envelopeValue.toObject();
    const QJsonValue type = envelope.value("payloadType");
    if (!type.isString() || type.toString() != SignedDescription::payloadType) {
        *why = QString("the envelope's payloadType is not %1").arg(SignedDescription::payloadType);
        return std::nullopt;
    }
    QByteArray payload;
    if (!decodeBase64(envelope.value("payload"), &payload)) {
        *why = "the envelope's payload is not standard base64";
        return std::nullopt;
    }
    const QJsonValue signatures = envelope.value("signatures");
    if (!signatures.isArray() || signatures.toArray().isEmpty()) {
        *why = "the envelope carries no signatures";
        return std::nullopt;
    }
    // The cap bounds how many verifications one reply can cost.
    if (signatures.toArray().size() > maxSignatures) {
        *why = QString("the envelope carries more than %1 signatures").arg(maxSignatures);
        return std::nullopt;
    }
    // Built once and reused for every signature entry.
    const QByteArray signedBytes = SignedDescription::pae(SignedDescription::payloadType, payload);
    // A malformed entry is skipped rather than refusing the envelope, so one verifying signature
    // among odd ones is enough; the first that verifies wins.
    for (const QJsonValue& entry : signatures.toArray()) {
        QByteArray signature;
        if (!entry.isObject() || !decodeBase64(entry.toObject().value("sig"), &signature) ||
            signature.size() != signatureSize)
            continue;
        if (key.verify(signedBytes, signature))
            return payload;
    }
    *why = "no signature of the envelope verifies under the public key";
    return std::nullopt;
}

// Renders a JSON value for a message. A non-string value is wrapped in an array so that
// QJsonDocument can serialize it, and the brackets are then cut off. For example, 5 becomes "[5]"
// and then "5"; null gives "null".
QString textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined())
        return "(none)";
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

bool isWebAddress(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QUrl url(value.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

// What the download and the package check need, each in the form they rely on.
QString incompleteness(const QJsonObject& payload)
{
    // Whole texts: "$" alone would also match before a final newline.
    static const QRegularExpression md5(QRegularExpression::anchoredPattern("[0-9a-f]{32}"));
    // The SHA256 pattern accepts either case, while the MD5 pattern above takes lower case only.
    static const QRegularExpression sha256(QRegularExpression::anchoredPattern("[0-9a-fA-F]{64}"));
    if (!isWebAddress(payload.value("DownloadURL")))
        return "the payload's \"DownloadURL\" is not an http or https address";
    if (!payload.value("LanchApplication").isString() ||
        payload.value("LanchApplication").toString().isEmpty())
        return "the payload carries no \"LanchApplication\"";
    // toString() of a non-string is empty and fails the pattern anyway; isString() is still
    // required.
    if (!md5.match(payload.value("MD5").toString()).hasMatch() || !payload.value("MD5").isString())
        return "the payload's \"MD5\" is not 32 lower-case hexadecimal digits";
    if (!sha256.match(payload.value("SHA256").toString()).hasMatch() || !payload.value("SHA256").isString())
        return "the payload's \"SHA256\" is not 64 hexadecimal digits";
    const QJsonValue size = payload.value("Size");
    // Size must be a JSON number from 0 to maxExactInteger with no fraction. 1024.0 passes; 1024.5
    // fails because the qint64 cast truncates it to 1024, which differs.
    if (!size.isDouble() || size.toDouble() < 0 || size.toDouble() > maxExactInteger ||
        size.toDouble() != double(qint64(size.toDouble())))
        return "the payload's \"Size\" is not a whole number of bytes";
    // Mirrors is optional, and an empty array passes.
    if (payload.contains("Mirrors")) {
        const QJsonValue mirrors = payload.value("Mirrors");
        if (!mirrors.isArray())
            return "the payload's \"Mirrors\" is not an array";
        for (const QJsonValue& mirror : mirrors.toArray()) {
            if (!isWebAddress(mirror))
                return QString("the mirror %1 is not an http or https address").arg(textOf(mirror));
        }
    }
    if (payload.contains("InstallerArguments")) {
        const QString problem =
            SignedDescription::installerArgumentsProblem(payload.value("InstallerArguments"));
        if (!problem.isEmpty())
            return "the payload's " + problem;
    }
    return QString();
}

// The dotted parts of a version, when each is a decimal number, without leading zeros.
std::optional<QStringList> versionParts(const QString& version)
{
    // The whole text, as for the digests.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern("[0-9]+"));
    // Splitting on '.' leaves an empty part for "1..2" or "", and an empty part fails the digit
    // pattern. Leading zeros are stripped so that "01" equals "1", while "000" keeps a single "0".
    QStringList parts = version.split('.');
    for (QString& part : parts) {
        if (!digits.match(part).hasMatch())
            return std::nullopt;
        while (part.size() > 1 && part.startsWith('0'))
            part.remove(0, 1);
    }
    return parts;
}

} // namespace

// Three limits apply: the number of arguments, each argument's length, and their summed length.
// Lengths are QString sizes in UTF-16 units.
QString SignedDescription::installerArgumentsProblem(const QJsonValue& arguments)
{
    if (!arguments.isArray())
        return "\"InstallerArguments\" is not an array";
    if (arguments.toArray().size() > maxInstallerArguments)
        return QString("\"InstallerArguments\" holds more than %1 arguments").arg(maxInstallerArguments);
    int total = 0;
    for (const QJsonValue& argument : arguments.toArray()) {
        if (!argument.isString())
            return "\"InstallerArguments\" holds a value that is not a text";
        const QString text = argument.toString();
        // The system ends an argument at its first NUL: the installer would get part of it.
        if (text.contains(QChar(0)))
            return "\"InstallerArguments\" holds an argument with a NUL character";
        if (text.size() > maxInstallerArgumentLength)
            return QString("\"InstallerArguments\" holds an argument longer than %1 characters")
                .arg(maxInstallerArgumentLength);
        total += text.size();
    }
    if (total > maxInstallerArgumentsLength)
        return QString("\"InstallerArguments\" are longer than %1 characters together")
            .arg(maxInstallerArgumentsLength);
    return QString();
}

// Lengths are byte counts in decimal. For example, type "ab" with payload "xyz" gives "DSSEv1 2 ab
// 3 xyz".
QByteArray SignedDescription::pae(const QByteArray& type, const QByteArray& payload)
{
    return "DSSEv1 " + QByteArray::number(type.size()) + ' ' + type + ' ' +
           QByteArray::number(payload.size()) + ' ' + payload;
}

// Returns -1, 0 or 1, or nothing when either side is not dotted digits. A missing part counts as
// "0", so "1.2" equals "1.2.0". Because leading zeros are gone, a longer part is the larger:
// "1.10" > "1.9" since "10" is longer than "9".
std::optional<int> SignedDescription::compareVersions(const QString& a, const QString& b)
{
    const std::optional<QStringList> left = versionParts(a);
    const std::optional<QStringList> right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    for (int i = 0; i < qMax(left->size(), right->size()); ++i) {
        const QString x = i < left->size() ? left->at(i) : QString("0");
        const QString y = i < right->size() ? right->at(i) : QString("0");
        // Compared as digit strings, so that no number is too long to compare.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        // Digit strings of equal length order the same way as their numbers.
        const int order = QString::compare(x, y);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

// Accepts only "YYYY-MM-DDTHH:MM:SS" with an optional 1–9 digit fraction and a final "Z":
// upper-case T and Z, and no offsets. Anything else gives a null QDateTime.
QDateTime SignedDescription::parseExpiry(const QString& text)
{
    // The whole text, as for versions.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?Z"));
    if (!form.match(text).hasMatch())
        return QDateTime();
    QString trimmed = text;
    // Qt reads at most milliseconds.
    const int dot = trimmed.indexOf('.');
    // Keeps the dot and at most three digits, then puts back the Z. ".123456789Z" becomes ".123Z".
    // For ".5Z", dot+4 passes the end, so only the Z is cut and restored.
    if (dot >= 0)
        trimmed = trimmed.left(qMin(dot + 4, trimmed.size() - 1)) + 'Z';
    // The pattern does not check ranges, so a month of 13 still fails here.
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid())
        return QDateTime();
    return time.toUTC();
}

// A refused outcome never carries needUpdate or a description, whatever checkRules had set.
SignedDescription::Outcome SignedDescription::check(const QJsonObject& reply, const SigningKey& key,
                                                    const DescriptionHost& host, const QDateTime& now)
{
    // A refused description offers nothing.
    Outcome outcome = checkRules(reply, key, host, now);
    if (outcome.refusal) {
        outcome.needUpdate = false;
        outcome.description.clear();
    }
    return outcome;
}

SignedDescription::Outcome SignedDescription::checkRules(const QJsonObject& reply, const SigningKey& key,
                                                         const DescriptionHost& host, const QDateTime& now)
{
    using Rule = DescriptionRefusal::Rule;
    Outcome outcome;

    QString why;
    const std::optional<QByteArray> payloadBytes = verifiedPayload(reply, key, &why);
    if (!payloadBytes) {
        outcome.refusal = refuse(Rule::Envelope, why);
        return outcome;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*payloadBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        outcome.refusal = refuse(Rule::Envelope, "the signed payload is not a JSON object");
        return outcome;
    }
    const QJsonObject payload = document.object();

    // Product and platform must be texts equal to the host's exactly; any other JSON type is
    // refused.
    const QJsonValue product = payload.value("ProductId");
    if (!product.isString() || product.toString() != host.productId) {
        outcome.refusal =
            refuse(Rule::Product, QString("product %1 is not %2").arg(textOf(product), host.productId));
        return outcome;
    }
    const QJsonValue platform = payload.value("Platform");
    if (!platform.isString() || platform.toString() != host.platform) {
        outcome.refusal =
            refuse(Rule::Product, QString("platform %1 is not %2").arg(textOf(platform), host.platform));
        return outcome;
    }

    // Expires is optional. When present it must parse and lie strictly after `now`; an expiry
    // equal to `now` is already expired.
    if (payload.contains("Expires")) {
        const QString text = payload.value("Expires").toString();
        const QDateTime expires = parseExpiry(text);
        if (!payload.value("Expires").isString() || !expires.isValid()) {
            outcome.refusal = refuse(
                Rule::Expired,
                QString("\"Expires\" %1 is not an RFC 3339 UTC time").arg(textOf(payload.value("Expires"))));
            return outcome;
        }
        if (expires <= now) {
            outcome.refusal =
                DescriptionRefusal{Rule::Expired, QString("description expired at %1").arg(text)};
            return outcome;
        }
    }

    // NeedUpdate is read from the reply itself, outside the signed payload; any value QVariant
    // turns into 1 counts. Otherwise the outcome returns with no refusal and an empty description,
    // after the product and expiry rules have already passed.
    outcome.needUpdate = reply.value("NeedUpdate").toVariant().toInt() == 1;
    if (!outcome.needUpdate)
        return outcome;

    const QJsonValue version = payload.value("Version");
    // Worked out before the version's own form is checked; it is used only once that form has
    // passed.
    const std::optional<int> order = compareVersions(version.toString(), host.installedVersion);
    // Comparing with "0" serves only as a form test: it fails exactly when the text is not dotted
    // digits. A non-string version becomes "" and fails.
    if (!version.isString() || !compareVersions(version.toString(), "0")) {
        outcome.refusal =
            refuse(Rule::NotNewer, QString("version %1 is not a dotted number").arg(textOf(version)));
        return outcome;
    }
    // The version is part of the package's file name and of its lock's.
    if (version.toString().size() > maxVersionLength) {
        outcome.refusal = refuse(Rule::NotNewer, QString("the version is %1 characters long, more than %2")
                                                     .arg(version.toString().size())
                                                     .arg(maxVersionLength));
        return outcome;
    }
    // An installed version that is not dotted digits also refuses, since no order can be set.
    if (!order) {
        outcome.refusal =
            refuse(Rule::NotNewer,
                   QString("the installed version %1 is not a dotted number").arg(host.installedVersion));
        return outcome;
    }
    // An equal version is refused too. For example, "2.0" against installed "2.0.0" compares as 0.
    if (*order <= 0) {
        outcome.refusal =
            refuse(Rule::NotNewer,
                   QString("version %1 is not newer than %2").arg(version.toString(), host.installedVersion));
        return outcome;
    }

    // Completeness is checked only for an update that would actually be offered.
    const QString missing = incompleteness(payload);
    if (!missing.isEmpty()) {
        outcome.refusal = refuse(Rule::Incomplete, missing);
        return outcome;
    }
    // The whole payload is passed on, ProductId, Platform and Expires included, not only the
    // fields checked above.
    outcome.description = payload.toVariantHash();
    return outcome;
}
