// The publisher's tool: makes the signing key, writes a release's complete reply as the update
// server hands it to the updater (the signed description included), and checks a reply the way
// the updater does.
//   update-release --generate-key DIR
//   update-release --package FILE --version V --url URL --pid PID --platform P --key PRIVATE
//                  [--expires-in DAYS] [--mirror URL]... [--installer-arg ARG]... [--notes FILE]
//                  [--date YYYY-MM-DD] [--no-update]
//   update-release --verify FILE --public-key KEY [--pid PID --platform P] [--installed-version V]
#include "releasekey.h"
#include "signeddescription.h"
#include "signingkey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>

namespace {

// Prints the reason on standard error and returns exit code 1, so callers can return its result
// directly.
int fail(const QString& message)
{
    std::fprintf(stderr, "update-release: %s\n", qPrintable(message));
    return 1;
}

// Creates DIR with any missing parents (an existing one is fine). It writes the private key to
// package-signing.key and the public key as one base64 line to package-signing.pub, truncating an
// older file. Only the public key goes to standard output, so it can be captured on its own; the
// reminder goes to standard error.
int generateKey(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return fail(QString("cannot create %1").arg(dir));
    const ReleaseKey key = ReleaseKey::generate();
    if (!key.isValid())
        return fail("no key could be made");
    const QString privatePath = QDir(dir).filePath("package-signing.key");
    const QString problem = key.writePrivateKey(privatePath);
    if (!problem.isEmpty())
        return fail(problem);
    QFile publicFile(QDir(dir).filePath("package-signing.pub"));
    if (!publicFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        publicFile.write(key.publicKeyBase64().toLatin1() + '\n') < 0)
        return fail(QString("cannot write %1").arg(publicFile.fileName()));
    std::fprintf(stderr, "update-release: private key in %s; keep it off every server\n",
                 qPrintable(privatePath));
    std::printf("%s\n", qPrintable(key.publicKeyBase64()));
    return 0;
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

int describe(const QCommandLineParser& parser)
{
    // An option that is absent or given as an empty string counts as missing; the first one found
    // in this order is reported.
    for (const char* required : {"package", "version", "url", "key", "pid", "platform"}) {
        if (parser.value(required).isEmpty())
            return fail(QString("--%1 is required").arg(required));
    }
    QString problem;
    // The private key is loaded before the package is read, so a bad key fails without hashing
    // anything.
    const ReleaseKey key = ReleaseKey::load(parser.value("key"), &problem);
    if (!key.isValid())
        return fail(problem);

    const QString packagePath = parser.value("package");
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return fail(QString("cannot read %1: %2").arg(packagePath, package.errorString()));
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    qint64 size = 0;
    // Reads the package in 1 MiB pieces and feeds each to both hashes and the size count in one
    // pass, so memory stays bounded however large the package is. An empty piece counts as a
    // failure only when the file reports an error.
    while (!package.atEnd()) {
        const QByteArray piece = package.read(1024 * 1024);
        if (piece.isEmpty() && package.error() != QFileDevice::NoError)
            return fail(QString("cannot read %1: %2").arg(packagePath, package.errorString()));
        md5.addData(piece);
        sha256.addData(piece);
        size += piece.size();
    }

    const QString version = parser.value("version");
    // compareVersions against "0" serves here only as a format check; its result is tested for
    // truth, not used as an ordering.
    if (!SignedDescription::compareVersions(version, "0"))
        return fail(QString("--version %1 is not a dotted number").arg(version));
    if (!isWebAddress(parser.value("url")))
        return fail(QString("%1 is not an http or https address").arg(parser.value("url")));
    QJsonArray mirrors;
    for (const QString& mirror : parser.values("mirror")) {
        if (!isWebAddress(mirror))
            return fail(QString("%1 is not an http or https address").arg(mirror));
        mirrors.append(mirror);
    }
    // Defaults to today's local date. --date must match yyyy-MM-dd exactly, so a month or day
    // without its leading zero is refused.
    QDate date = QDate::currentDate();
    if (parser.isSet("date")) {
        date = QDate::fromString(parser.value("date"), "yyyy-MM-dd");
        if (!date.isValid())
            return fail(QString("--date %1 is not a date of the form YYYY-MM-DD").arg(parser.value("date")));
    }
    // Left empty without --notes, so the "What's News" member is always present.
    QString notes;
    if (parser.isSet("notes")) {
        QFile notesFile(parser.value("notes"));
        if (!notesFile.open(QIODevice::ReadOnly))
            return fail(QString("cannot read %1: %2").arg(notesFile.fileName(), notesFile.errorString()));
        notes = QString::fromUtf8(notesFile.readAll());
    }

    // The members a reader without a key uses, as they always were.
    const QJsonObject plain{{"DownloadURL", parser.value("url")},
                            {"Version", version},
                            {"LanchApplication", QFileInfo(packagePath).fileName()},
                            {"MD5", QString::fromLatin1(md5.result().toHex())},
                            {"SHA256", QString::fromLatin1(sha256.result().toHex())},
                            {"Size", double(size)},
                            {"Release Date", date.toString("yyyy-MM-dd")},
                            {"What's News", notes}};
    // The signed payload is the plain members plus the product and platform, and, only when given,
    // an expiry, mirrors and installer arguments. Size travels as a JSON number, a double, which
    // holds byte counts exactly up to 2^53.
    QJsonObject payload = plain;
    payload.insert("ProductId", parser.value("pid"));
    payload.insert("Platform", parser.value("platform"));
    if (parser.isSet("expires-in")) {
        bool ok = false;
        const int days = parser.value("expires-in").toInt(&ok);
        if (!ok || days <= 0)
            return fail(
                QString("--expires-in %1 is not a positive number of days").arg(parser.value("expires-in")));
        // Counted from now in UTC and written with a trailing Z, so --expires-in 30 expires thirty
        // days after the command runs; 0 or a negative number is refused.
        const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(days);
        payload.insert("Expires", expires.toString("yyyy-MM-ddTHH:mm:ssZ"));
    }
    if (!mirrors.isEmpty())
        payload.insert("Mirrors", mirrors);
    if (parser.isSet("installer-arg"))
        payload.insert("InstallerArguments", QJsonArray::fromStringList(parser.values("installer-arg")));

    // The envelope signs the compact JSON of the payload; an empty object means signing failed.
    const QJsonObject envelope = key.envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (envelope.isEmpty())
        return fail("the description could not be signed");
    // With --no-update the plain members are dropped, leaving only "NeedUpdate" 0 and the
    // envelope. Otherwise the reply is the plain members, "NeedUpdate" 1 and the envelope.
    QJsonObject reply = parser.isSet("no-update") ? QJsonObject() : plain;
    reply.insert("NeedUpdate", parser.isSet("no-update") ? 0 : 1);
    reply.insert(SignedDescription::member, envelope);
    // Nothing goes out that the updater would refuse: the reply passes the updater's own rules
    // (installer arguments it could not hand on included) before it is printed.
    const QJsonObject offer{{"NeedUpdate", 1}, {SignedDescription::member, envelope}};
    // The check always poses as an offer ("NeedUpdate" 1), so the payload is checked even for a
    // --no-update reply. The public key is rebuilt from the private key's own base64 form, and the
    // host is given installed version "0".
    const SignedDescription::Outcome outcome = SignedDescription::check(
        offer, SigningKey::fromBase64(key.publicKeyBase64()),
        DescriptionHost{parser.value("pid"), parser.value("platform"), "0"}, QDateTime::currentDateTimeUtc());
    // On refusal nothing reaches standard output, and the exit code is 1.
    if (outcome.refusal)
        return fail(outcome.refusal->text);
    std::fputs(QJsonDocument(reply).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

// The product and platform the payload names, read without trusting it: only to fill in what the
// caller did not give.
QJsonObject unverifiedPayload(const QJsonObject& reply)
{
    // A missing envelope, bad base64 or text that is not a JSON object all give an empty object,
    // so the lookups that follow yield empty strings.
    const QByteArray payload = QByteArray::fromBase64(
        reply.value(SignedDescription::member).toObject().value("payload").toString().toLatin1());
    return QJsonDocument::fromJson(payload).object();
}

int verify(const QCommandLineParser& parser)
{
    // Exit code 1 covers both unusable input and a refused reply; the verdict itself goes to
    // standard output.
    if (parser.value("public-key").isEmpty())
        return fail("--verify needs --public-key");
    // The key must reach the Valid state; its problem() text tells why it did not.
    const SigningKey key = SigningKey::fromBase64(parser.value("public-key"));
    if (key.state() != SigningKey::State::Valid)
        return fail(QString("the public key cannot be used: %1").arg(key.problem()));
    QFile file(parser.value("verify"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QString("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        std::printf("refused: the reply is not a JSON object\n");
        return 1;
    }
    const QJsonObject reply = document.object();
    DescriptionHost host{parser.value("pid"), parser.value("platform"), parser.value("installed-version")};
    // Without --installed-version the check assumes version "0".
    if (host.installedVersion.isEmpty())
        host.installedVersion = "0";
    // A missing product or platform is filled from the unverified payload, each on its own. The
    // product rule then compares the payload with itself, which the warning on standard error
    // points out.
    if (host.productId.isEmpty() || host.platform.isEmpty()) {
        std::fprintf(stderr, "update-release: no --pid or --platform: the payload's own are taken, so the "
                             "product rule is not checked\n");
        const QJsonObject payload = unverifiedPayload(reply);
        if (host.productId.isEmpty())
            host.productId = payload.value("ProductId").toString();
        if (host.platform.isEmpty())
            host.platform = payload.value("Platform").toString();
    }
    const SignedDescription::Outcome outcome =
        SignedDescription::check(reply, key, host, QDateTime::currentDateTimeUtc());
    if (outcome.refusal) {
        // The labels are looked up by the rule's integer value, so their order must follow the
        // order of the rule values.
        static const char* const rules[] = {"1 (envelope)", "2 (product and platform)", "3 (expiry)",
                                            "5 (newer version)", "6 (complete description)"};
        std::printf("refused by rule %s: %s\n", rules[int(outcome.refusal->rule)],
                    qPrintable(outcome.refusal->text));
        return 1;
    }
    // An accepted offer shows the version, size and address from the checked description; an
    // accepted "NeedUpdate" 0 reply shows none of them.
    if (outcome.needUpdate)
        std::printf("accepted: version %s of %s bytes from %s\n",
                    qPrintable(outcome.description.value("Version").toString()),
                    qPrintable(QString::number(outcome.description.value("Size").toLongLong())),
                    qPrintable(outcome.description.value("DownloadURL").toString()));
    else
        std::printf("accepted: no update\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("update-release");
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes the signing key, writes signed release replies and checks them.");
    parser.addHelpOption();
    parser.addOptions({
        {"generate-key", "Write a new private key into DIR and print the public key.", "DIR"},
        {"package", "The installer package to describe.", "FILE"},
        {"version", "The version it installs.", "V"},
        {"url", "Where the updater downloads it.", "URL"},
        {"notes", "A UTF-8 text file with the release notes.", "FILE"},
        {"date", "The release date (default: today).", "YYYY-MM-DD"},
        {"key", "The private key made by --generate-key.", "PRIVATE"},
        {"pid", "The product the release is for (the host's strPid).", "PID"},
        {"platform", "The platform the release is for (the host's strPlatForm).", "P"},
        {"expires-in", "The signed description expires after this many days.", "DAYS"},
        {"mirror", "A further address of the same package (repeatable).", "URL"},
        {"installer-arg", "An argument the installer is started with (repeatable).", "ARG"},
        {"no-update", "Write a \"NeedUpdate\" 0 reply that still carries the signed description."},
        {"verify", "Check the reply in FILE as the updater does and print the rule that fails.", "FILE"},
        {"public-key", "The public key (base64) to check with.", "KEY"},
        {"installed-version", "The version the checking product runs (default 0).", "V"},
    });
    // process() handles --help and unknown options itself and ends the program there.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QString("unexpected argument %1").arg(parser.positionalArguments().first()));
    // --generate-key takes precedence over --verify, and describing a release is the default, so
    // running with no options fails with "--package is required".
    if (parser.isSet("generate-key"))
        return generateKey(parser.value("generate-key"));
    if (parser.isSet("verify"))
        return verify(parser);
    return describe(parser);
}
