// The publisher's tool: makes the package-signing key, and describes a release as the update
// server hands it to the updater, digests and signature included.
//   update-release --generate-key DIR
//   update-release --package FILE --version V --url URL [--notes FILE] [--date YYYY-MM-DD] --key PRIVATE
#include "releasekey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "update-release: %s\n", qPrintable(message));
    return 1;
}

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

int describe(const QCommandLineParser& parser)
{
    for (const char* required : {"package", "version", "url", "key"}) {
        if (parser.value(required).isEmpty())
            return fail(QString("--%1 is required").arg(required));
    }
    QString problem;
    const ReleaseKey key = ReleaseKey::load(parser.value("key"), &problem);
    if (!key.isValid())
        return fail(problem);

    const QString packagePath = parser.value("package");
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return fail(QString("cannot read %1: %2").arg(packagePath, package.errorString()));
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    while (!package.atEnd()) {
        const QByteArray piece = package.read(1024 * 1024);
        if (piece.isEmpty() && package.error() != QFileDevice::NoError)
            return fail(QString("cannot read %1: %2").arg(packagePath, package.errorString()));
        md5.addData(piece);
        sha256.addData(piece);
    }
    const QByteArray signature = key.sign(sha256.result());
    if (signature.size() != 64)
        return fail("the package could not be signed");

    const QString version = parser.value("version");
    const QUrl url(parser.value("url"));
    if (!url.isValid())
        return fail(QString("%1 is not a valid address").arg(parser.value("url")));
    QDate date = QDate::currentDate();
    if (parser.isSet("date")) {
        date = QDate::fromString(parser.value("date"), "yyyy-MM-dd");
        if (!date.isValid())
            return fail(QString("--date %1 is not a date of the form YYYY-MM-DD").arg(parser.value("date")));
    }
    QString notes;
    if (parser.isSet("notes")) {
        QFile notesFile(parser.value("notes"));
        if (!notesFile.open(QIODevice::ReadOnly))
            return fail(QString("cannot read %1: %2").arg(notesFile.fileName(), notesFile.errorString()));
        notes = QString::fromUtf8(notesFile.readAll());
    }

    const QJsonObject description{{"NeedUpdate", 1},
                                  {"DownloadURL", parser.value("url")},
                                  {"Version", version},
                                  {"LanchApplication", QFileInfo(packagePath).fileName()},
                                  {"MD5", QString::fromLatin1(md5.result().toHex())},
                                  {"SHA256", QString::fromLatin1(sha256.result().toHex())},
                                  {"Signature", QString::fromLatin1(signature.toBase64())},
                                  {"Release Date", date.toString("yyyy-MM-dd")},
                                  {"What's News", notes}};
    std::fputs(QJsonDocument(description).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("update-release");
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes the package-signing key and describes signed releases.");
    parser.addHelpOption();
    parser.addOptions({
        {"generate-key", "Write a new private key into DIR and print the public key.", "DIR"},
        {"package", "The installer package to describe.", "FILE"},
        {"version", "The version it installs.", "V"},
        {"url", "Where the updater downloads it.", "URL"},
        {"notes", "A UTF-8 text file with the release notes.", "FILE"},
        {"date", "The release date (default: today).", "YYYY-MM-DD"},
        {"key", "The private key made by --generate-key.", "PRIVATE"},
    });
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QString("unexpected argument %1").arg(parser.positionalArguments().first()));
    if (parser.isSet("generate-key"))
        return generateKey(parser.value("generate-key"));
    return describe(parser);
}
