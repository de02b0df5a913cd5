// The update server's reply as the updater reads it with a key held: the bytes are read as a
// JSON object and checked by SignedDescription::check under a fixed test key. A second pass
// signs the reply's payload (or, for a reply with no envelope, the input itself) with that key,
// so that the rules behind the signature see the fuzzer's payloads too.
//
// Whatever the reader accepts must be a complete description that passes every rule, checked
// here by code of its own; whatever it refuses must name the rule it broke.
#include "fuzzquiet.h"
#include "releasekey.h"
#include "signeddescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The seed of the key the corpus is signed with (fuzz/make_signed_description_corpus.py).
const QByteArray keySeed = "fuzz-signed-description-key-0001";
const DescriptionHost host{"2834", "win", "1.2.0"};
const QDateTime now(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool allOf(const QString& text, int length, bool (*allowed)(QChar))
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        if (!allowed(c))
            return false;
    }
    return true;
}

bool isDecimal(QChar c)
{
    return c >= '0' && c <= '9';
}

bool isLowerHex(QChar c)
{
    return isDecimal(c) || (c >= 'a' && c <= 'f');
}

bool isHex(QChar c)
{
    return isLowerHex(c) || (c >= 'A' && c <= 'F');
}

bool isWebAddress(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QUrl url(value.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

// Each part digits only, and the whole compared as numbers without leading zeros.
bool isNewerVersion(const QString& offered, const QString& installed)
{
    const QStringList a = offered.split('.');
    const QStringList b = installed.split('.');
    auto number = [](const QStringList& parts, int i) {
        QString part = i < parts.size() ? parts.at(i) : QString("0");
        while (part.size() > 1 && part.at(0) == '0')
            part.remove(0, 1);
        return part;
    };
    for (const QStringList* parts : {&a, &b}) {
        for (const QString& part : *parts) {
            if (part.isEmpty() || !allOf(part, part.size(), isDecimal))
                return false;
        }
    }
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QString x = number(a, i);
        const QString y = number(b, i);
        if (x.size() != y.size())
            return x.size() > y.size();
        if (x != y)
            return x > y;
    }
    return false;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" exactly, later than now.
bool isFutureExpiry(const QString& text)
{
    const QString pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < pattern.size() + 1 || !text.endsWith('Z'))
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == 'd' ? !isDecimal(text.at(i)) : text.at(i) != pattern.at(i))
            return false;
    }
    const QString fraction = text.mid(pattern.size(), text.size() - pattern.size() - 1);
    if (!fraction.isEmpty() && (fraction.at(0) != '.' || fraction.size() < 2 || fraction.size() > 10 ||
                                !allOf(fraction.mid(1), fraction.size() - 1, isDecimal)))
        return false;
    const QDateTime time = QDateTime::fromString(text.left(pattern.size()) + 'Z', Qt::ISODate);
    // Times are held to the millisecond.
    const int milliseconds = fraction.mid(1, 3).leftJustified(3, '0').toInt();
    return time.isValid() && time.toUTC().addMSecs(milliseconds) > now;
}

bool hasInstallableArguments(const QJsonValue& value)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray() || value.toArray().size() > 32)
        return false;
    int total = 0;
    for (const QJsonValue& argument : value.toArray()) {
        if (!argument.isString() || argument.toString().contains(QChar(0)) ||
            argument.toString().size() > 1024)
            return false;
        total += argument.toString().size();
    }
    return total <= 2048;
}

// Every rule a description that offers an update passes, written apart from the reader.
bool isCompleteDescription(const QJsonObject& payload)
{
    const QJsonValue size = payload.value("Size");
    const QJsonValue mirrors = payload.value("Mirrors");
    bool mirrorsGood = mirrors.isUndefined() || mirrors.isArray();
    for (const QJsonValue& mirror : mirrors.toArray())
        mirrorsGood = mirrorsGood && isWebAddress(mirror);
    return payload.value("ProductId") == QJsonValue(host.productId) &&
           payload.value("Platform") == QJsonValue(host.platform) &&
           (payload.value("Expires").isUndefined() ||
            (payload.value("Expires").isString() && isFutureExpiry(payload.value("Expires").toString()))) &&
           payload.value("Version").isString() &&
           isNewerVersion(payload.value("Version").toString(), host.installedVersion) &&
           isWebAddress(payload.value("DownloadURL")) && mirrorsGood &&
           payload.value("LanchApplication").isString() &&
           !payload.value("LanchApplication").toString().isEmpty() && payload.value("MD5").isString() &&
           allOf(payload.value("MD5").toString(), 32, isLowerHex) && payload.value("SHA256").isString() &&
           allOf(payload.value("SHA256").toString(), 64, isHex) && size.isDouble() && size.toDouble() >= 0 &&
           size.toDouble() <= 9007199254740992.0 && size.toDouble() == double(qint64(size.toDouble())) &&
           hasInstallableArguments(payload.value("InstallerArguments"));
}

// The payload of a well-formed envelope, read the way a reader would.
QJsonObject envelopePayload(const QJsonObject& reply)
{
    const QByteArray base64 =
        reply.value(SignedDescription::member).toObject().value("payload").toString().toLatin1();
    return QJsonDocument::fromJson(QByteArray::fromBase64(base64)).object();
}

void checkOutcome(const QJsonObject& reply, const SigningKey& key)
{
    const SignedDescription::Outcome outcome = SignedDescription::check(reply, key, host, now);
    if (outcome.refusal) {
        const DescriptionRefusal& refusal = *outcome.refusal;
        using Rule = DescriptionRefusal::Rule;
        require(refusal.rule == Rule::Envelope || refusal.rule == Rule::Product ||
                refusal.rule == Rule::Expired || refusal.rule == Rule::NotNewer ||
                refusal.rule == Rule::Incomplete);
        require(refusal.text.startsWith("description refused: ") ||
                (refusal.rule == Rule::Expired && refusal.text.startsWith("description expired at ")));
        require(!outcome.needUpdate && outcome.description.isEmpty());
        return;
    }
    // Only a verified envelope gets this far, and its payload is all that counts.
    const QJsonObject payload = envelopePayload(reply);
    require(payload.value("ProductId") == QJsonValue(host.productId) &&
            payload.value("Platform") == QJsonValue(host.platform));
    require(payload.value("Expires").isUndefined() || isFutureExpiry(payload.value("Expires").toString()));
    if (!outcome.needUpdate) {
        require(outcome.description.isEmpty());
        return;
    }
    require(isCompleteDescription(payload));
    require(outcome.description == payload.toVariantHash());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    static const ReleaseKey publisher = ReleaseKey::fromSeed(keySeed);
    static const SigningKey key = SigningKey::fromBase64(publisher.publicKeyBase64());
    require(key.state() == SigningKey::State::Valid);

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // As the updater does: anything but a JSON object is a failed check before any rule.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return 0;
    QJsonObject reply = document.object();
    checkOutcome(reply, key);

    const QJsonValue envelope = reply.value(SignedDescription::member);
    QByteArray payload = bytes;
    if (envelope.isObject())
        payload = QByteArray::fromBase64(envelope.toObject().value("payload").toString().toLatin1());
    else
        reply.insert("NeedUpdate", 1);
    reply.insert(SignedDescription::member, publisher.envelope(payload));
    checkOutcome(reply, key);
    return 0;
}
