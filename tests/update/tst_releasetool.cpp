// The publisher's tool checks a reply as the updater does and names the rule that fails, for
// replies it wrote itself and for ones signed by a second implementation (Python's cryptography).
#include "filetext.h"
#include "pythonsigner.h"
#include "releasekey.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

QString tool()
{
    return QCoreApplication::applicationDirPath() + "/update-release";
}

struct ToolRun
{
    int exitCode = -1;
    QString out;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(tool(), arguments);
    if (!process.waitForFinished(30000))
        return ToolRun{};
    return ToolRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

QJsonObject payload(const QString& product = "2834", const QString& version = "2.0.1")
{
    return QJsonObject{{"ProductId", product},
                       {"Platform", "win"},
                       {"Version", version},
                       {"DownloadURL", "https://downloads.example.org/setup.exe"},
                       {"LanchApplication", "setup.exe"},
                       {"MD5", "0123456789abcdef0123456789abcdef"},
                       {"SHA256", QString(64, 'b')},
                       {"Size", 4096}};
}

QStringList repeated(int count, const QString& text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

} // namespace

class TestReleaseTool : public QObject
{
    Q_OBJECT

private slots:
    void verify_data();
    void verify();
    void writesWhatItVerifies();
    void refusesArgumentsTheUpdaterRefuses_data();
    void refusesArgumentsTheUpdaterRefuses();

private:
    TestEnvironment m_env;
    const ReleaseKey m_publisher = ReleaseKey::generate();
    const ReleaseKey m_stranger = ReleaseKey::generate();
};

void TestReleaseTool::verify_data()
{
    QVERIFY(m_publisher.isValid() && m_stranger.isValid());
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    const auto reply = [](const QJsonObject& envelope) {
        return QJsonDocument(QJsonObject{{"NeedUpdate", 1}, {"SignedDescription", envelope}}).toJson();
    };
    const QByteArray good = QJsonDocument(payload()).toJson(QJsonDocument::Compact);
    const QString key = m_publisher.publicKeyBase64();
    QTest::newRow("valid")
        << reply(m_publisher.envelope(good)) << key << "1.2.0" << 0
        << "accepted: version 2.0.1 of 4096 bytes from https://downloads.example.org/setup.exe";
    QTest::newRow("rollback")
        << reply(m_publisher.envelope(good)) << key << "3.0" << 1
        << "refused by rule 5 (newer version): description refused: version 2.0.1 is not "
           "newer than 3.0";
    QTest::newRow("wrong product")
        << reply(m_publisher.envelope(QJsonDocument(payload("77")).toJson())) << key << "1.2.0" << 1
        << "refused by rule 2 (product and platform): description refused: product 77 "
           "is not 2834";
    QTest::newRow("another key") << reply(m_stranger.envelope(good)) << key << "1.2.0" << 1
                                 << "refused by rule 1 (envelope): description refused: no signature of the "
                                    "envelope verifies under the public key";
    QTest::newRow("no envelope") << QByteArray("{\"NeedUpdate\": 1}") << key << "1.2.0" << 1
                                 << "refused by rule 1 (envelope): description refused: the reply carries no "
                                    "SignedDescription";

    // Installer arguments that could never reach the installer whole.
    const auto withArguments = [](const QJsonArray& arguments) {
        QJsonObject made = payload();
        made.insert("InstallerArguments", arguments);
        return QJsonDocument(made).toJson(QJsonDocument::Compact);
    };
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(QString("/arg%1").arg(i, 4, 10, QChar('0')));
    QTest::newRow("5,000 installer arguments")
        << reply(m_publisher.envelope(withArguments(many))) << key << "1.2.0" << 1
        << "refused by rule 6 (complete description): description refused: the payload's "
           "\"InstallerArguments\" holds more than 32 arguments";
    QTest::newRow("an installer argument of 200 KiB")
        << reply(m_publisher.envelope(withArguments({QString(200 * 1024, 'x')}))) << key << "1.2.0" << 1
        << "refused by rule 6 (complete description): description refused: the payload's "
           "\"InstallerArguments\" holds an argument longer than 1024 characters";
    QTest::newRow("seven installer arguments of 100 KiB")
        << reply(m_publisher.envelope(
               withArguments(QJsonArray::fromStringList(repeated(7, QString(100 * 1024, 'x'))))))
        << key << "1.2.0" << 1
        << "refused by rule 6 (complete description): description refused: the payload's "
           "\"InstallerArguments\" holds an argument longer than 1024 characters";
    QTest::newRow("an installer argument holding a NUL")
        << reply(m_publisher.envelope(withArguments({QString("a") + QChar(0) + "b"}))) << key << "1.2.0" << 1
        << "refused by rule 6 (complete description): description refused: the payload's "
           "\"InstallerArguments\" holds an argument with a NUL character";

    const QJsonObject python = signWithPython(good);
    QVERIFY2(!python.isEmpty(), "python3-cryptography did not sign");
    QTest::newRow("signed by Python's cryptography")
        << reply(python.value("envelope").toObject()) << python.value("publicKey").toString() << "1.2.0" << 0
        << "accepted: version 2.0.1 of 4096 bytes from https://downloads.example.org/setup.exe";
    QTest::newRow("signed by Python's cryptography, checked with another key")
        << reply(python.value("envelope").toObject()) << key << "1.2.0" << 1
        << "refused by rule 1 (envelope): description refused: no signature of the envelope verifies under "
           "the "
           "public key";
}

void TestReleaseTool::verify()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, publicKey);
    QFETCH(QString, installed);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const QString path = QDir::tempPath() + "/reply.json";
    QVERIFY(writeFile(path, reply));
    const ToolRun run = runTool({"--verify", path, "--public-key", publicKey, "--pid", "2834", "--platform",
                                 "win", "--installed-version", installed});
    QCOMPARE(run.out, output);
    QCOMPARE(run.exitCode, exitCode);
}

// What the tool writes, with every option, it also accepts; and the updater's rules hold the
// options: the mirror and the installer argument are in the signed payload.
void TestReleaseTool::writesWhatItVerifies()
{
    const QString keyDir = QDir::tempPath() + "/keys";
    QProcess generate;
    generate.start(tool(), {"--generate-key", keyDir});
    QVERIFY(generate.waitForFinished(30000));
    QCOMPARE(generate.exitCode(), 0);
    const QString publicKey = QString::fromLatin1(generate.readAllStandardOutput()).trimmed();
    const QString package = QDir::tempPath() + "/setup.exe";
    QVERIFY(writeFile(package, QByteArray(5000, 'p')));

    QProcess describe;
    describe.start(tool(), {"--package",       package,
                            "--version",       "2.0.1",
                            "--url",           "https://a.example.org/setup.exe",
                            "--pid",           "2834",
                            "--platform",      "win",
                            "--expires-in",    "7",
                            "--mirror",        "https://b.example.org/setup.exe",
                            "--installer-arg", "/S",
                            "--installer-arg", "--lang=en us",
                            "--key",           keyDir + "/package-signing.key"});
    QVERIFY(describe.waitForFinished(30000));
    QCOMPARE(describe.exitCode(), 0);
    const QByteArray replyText = describe.readAllStandardOutput();
    const QJsonObject reply = QJsonDocument::fromJson(replyText).object();
    const QJsonObject signedPayload =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(
                reply.value("SignedDescription").toObject().value("payload").toString().toLatin1()))
            .object();
    QCOMPARE(signedPayload.value("Mirrors").toArray(), QJsonArray{"https://b.example.org/setup.exe"});
    QCOMPARE(signedPayload.value("InstallerArguments").toArray(), (QJsonArray{"/S", "--lang=en us"}));
    QCOMPARE(signedPayload.value("Size").toInt(), 5000);
    const QDateTime expires = QDateTime::fromString(signedPayload.value("Expires").toString(), Qt::ISODate);
    QVERIFY(expires > QDateTime::currentDateTimeUtc().addDays(6));
    QVERIFY(expires <= QDateTime::currentDateTimeUtc().addDays(7));

    const QString path = QDir::tempPath() + "/written.json";
    QVERIFY(writeFile(path, replyText));
    const ToolRun accepted = runTool({"--verify", path, "--public-key", publicKey, "--pid", "2834",
                                      "--platform", "win", "--installed-version", "2.0"});
    QCOMPARE(accepted.exitCode, 0);
    QCOMPARE(accepted.out,
             QString("accepted: version 2.0.1 of 5000 bytes from https://a.example.org/setup.exe"));
    const ToolRun otherPlatform = runTool({"--verify", path, "--public-key", publicKey, "--pid", "2834",
                                           "--platform", "mac", "--installed-version", "2.0"});
    QCOMPARE(otherPlatform.exitCode, 1);
    QCOMPARE(
        otherPlatform.out,
        QString("refused by rule 2 (product and platform): description refused: platform win is not mac"));
}

void TestReleaseTool::refusesArgumentsTheUpdaterRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("33 arguments") << repeated(33, "/S") << "holds more than 32 arguments";
    QTest::newRow("one of 1025 characters")
        << QStringList{QString(1025, 'x')} << "holds an argument longer than 1024 characters";
    QTest::newRow("three of 1000 characters")
        << repeated(3, QString(1000, 'x')) << "are longer than 2048 characters together";
}

// A release the updater would refuse is not written at all: the publisher learns it at once
// rather than from every user's failed hand-off.
void TestReleaseTool::refusesArgumentsTheUpdaterRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    const QString keyPath = QDir::tempPath() + "/refusing.key";
    QFile::remove(keyPath);
    QCOMPARE(m_publisher.writePrivateKey(keyPath), QString());
    const QString package = QDir::tempPath() + "/setup.exe";
    QVERIFY(writeFile(package, QByteArray(100, 'p')));
    QStringList options{
        "--package", package, "--version",  "2.0.1", "--url", "https://a.example.org/setup.exe",
        "--pid",     "2834",  "--platform", "win",   "--key", keyPath};
    for (const QString& argument : arguments)
        options << "--installer-arg" << argument;
    QProcess describe;
    describe.start(tool(), options);
    QVERIFY(describe.waitForFinished(30000));
    QCOMPARE(describe.exitCode(), 1);
    QVERIFY(describe.readAllStandardOutput().isEmpty());
    const QString error = QString::fromUtf8(describe.readAllStandardError());
    QVERIFY2(error.contains("description refused: the payload's \"InstallerArguments\" " + refusal),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestReleaseTool)
#include "tst_releasetool.moc"
