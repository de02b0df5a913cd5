/*
 * Checks how VersionUpdate reads a server reply, names the installer file, and reports progress,
 * remaining time and completion through its updateProgress signal. Most checks build a fresh
 * VersionUpdate, but the timing checks share one long-lived instance whose clock is a lambda over
 * m_now. initTestCase starts that instance's download with the clock at kStart; each row then sets
 * m_now, calls onUpdateProgress directly, and a QSignalSpy reads what was emitted. Qt runs the
 * slots in declared order, so laterDownloadRestartsTheEstimate has to put the start back at kStart
 * before the translated-text and progress rows run.
 */
#include "testenv.h"
#include "updatemanager.h"
#include "versionupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Fixed clock value the shared download starts at; each timing row adds its elapsed seconds to it.
const uint kStart = 1700000000;

// Shows which context and source text each translated string came from.
class MarkingTranslator : public QTranslator
{
public:
    // Reports itself as non-empty, since it answers every string without any loaded file.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Context "VersionUpdate" and source "1 minute" give "<VersionUpdate|1 minute>", so an
        // expected text shows both the context asked and the text asked for; disambiguation and
        // count are ignored.
        return QString("<%1|%2>").arg(QString(context), QString(sourceText));
    }
};

} // namespace

class TestVersionUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void parseServerReply_data();
    void parseServerReply();
    void membersAreCarriedAsTheyStand();
    void secondParseReplacesTheFirst();
    void installerPath_data();
    void installerPath();
    void remainingTime_data();
    void remainingTime();
    void laterDownloadRestartsTheEstimate();
    void textsAreTranslatedInTheirContext_data();
    void textsAreTranslatedInTheirContext();
    void progress_data();
    void progress();
    void completionCarriesTheInstallerPath();
    void downloadWithoutUsableAddressDoesNothing_data();
    void downloadWithoutUsableAddressDoesNothing();
    void twoArgumentProgressSignalExists();

private:
    // Sends one progress report to the shared download and returns the remaining-time text it
    // emitted.
    QString reportedText(qlonglong received, qlonglong total);

    TestEnvironment m_env;
    // The clock lambda reads this on each call, so assigning it moves the clock for the next
    // report.
    uint m_now = kStart;
    // One download for the whole run, as in the program; its worker is pointed at a port where
    // nothing answers, so that no progress of its own ever mixes with the reports made here.
    std::unique_ptr<VersionUpdate> m_timed;
};

void TestVersionUpdate::initTestCase()
{
    m_timed = std::make_unique<VersionUpdate>();
    // The lambda captures this, so the clock follows m_now; cleanupTestCase resets m_timed before
    // the test object goes away.
    m_timed->setClock([this] { return m_now; });
    const QByteArray description = "{\"NeedUpdate\":1,\"DownloadURL\":\"http://127.0.0.1:1/setup.exe\","
                                   "\"LanchApplication\":\"setup.exe\",\"Version\":\"1\"}";
    // The reply has NeedUpdate 1 and an address, so download() below has something to fetch.
    QVERIFY(m_timed->parseServerReply(description));
    // Sets the clock explicitly, so the estimate starts at kStart whatever value m_now holds at
    // this point.
    m_now = kStart;
    m_timed->download();
}

void TestVersionUpdate::cleanupTestCase()
{
    // Stops the download before the object that runs it is destroyed.
    m_timed->stopDownload();
    m_timed.reset();
}

QString TestVersionUpdate::reportedText(qlonglong received, qlonglong total)
{
    // The spy is attached before the call, so it catches the emission made inside
    // onUpdateProgress.
    QSignalSpy spy(m_timed.get(), &VersionUpdate::updateProgress);
    m_timed->onUpdateProgress(received, total);
    // Zero or several emissions yield a text that no row expects, so the comparison fails instead
    // of reading a missing argument.
    if (spy.count() != 1)
        return "no single report";
    return spy.at(0).at(0).toString();
}

// The expected flags say only the number 1, the text "1" or true count as an update. The keys
// column lists every top-level member kept, and is empty when the body is not a JSON object.
void TestVersionUpdate::parseServerReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("number 1 with address and version")
        << QByteArray("{\"NeedUpdate\":1,\"DownloadURL\":\"http://h/s.exe\",\"Version\":\"2.0.1\"}") << true
        << QStringList{"DownloadURL", "NeedUpdate", "Version"};
    QTest::newRow("text 1") << QByteArray("{\"NeedUpdate\":\"1\"}") << true << QStringList{"NeedUpdate"};
    QTest::newRow("true") << QByteArray("{\"NeedUpdate\":true}") << true << QStringList{"NeedUpdate"};
    QTest::newRow("number 0") << QByteArray("{\"NeedUpdate\":0}") << false << QStringList{"NeedUpdate"};
    QTest::newRow("number 2") << QByteArray("{\"NeedUpdate\":2}") << false << QStringList{"NeedUpdate"};
    QTest::newRow("text yes") << QByteArray("{\"NeedUpdate\":\"yes\"}") << false << QStringList{"NeedUpdate"};
    QTest::newRow("missing") << QByteArray("{\"Version\":\"2.0.1\"}") << false << QStringList{"Version"};
    // A valid array, plain text and cut-off JSON all leave no description at all.
    QTest::newRow("array at top level") << QByteArray("[{\"NeedUpdate\":1}]") << false << QStringList();
    QTest::newRow("not JSON") << QByteArray("NeedUpdate=1") << false << QStringList();
    QTest::newRow("truncated JSON") << QByteArray("{\"NeedUpdate\":1,") << false << QStringList();
}

void TestVersionUpdate::parseServerReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, available);
    QFETCH(QStringList, keys);

    VersionUpdate update;
    QCOMPARE(update.parseServerReply(body), available);
    // QVariantHash keeps no order, so the keys are sorted before comparing; the expected lists are
    // written in sorted order.
    QStringList found = update.description().keys();
    found.sort();
    QCOMPARE(found, keys);
}

void TestVersionUpdate::membersAreCarriedAsTheyStand()
{
    VersionUpdate update;
    const QByteArray body = "{\"NeedUpdate\":1,\"upgrade_type\":101,\"Release Date\":\"2024-05-01\","
                            "\"What's News\":\"Faster.\",\"Extra\":{\"a\":[1,\"b\"]}}";
    QVERIFY(update.parseServerReply(body));
    const QVariantHash& description = update.description();
    // Members the updater does not look at come back with their values, even when their names
    // contain spaces or apostrophes.
    QCOMPARE(description.value("upgrade_type").toInt(), 101);
    QCOMPARE(description.value("Release Date").toString(), QString("2024-05-01"));
    QCOMPARE(description.value("What's News").toString(), QString("Faster."));
    const QVariantMap extra = description.value("Extra").toMap();
    // JSON numbers come back as doubles, so the nested 1 compares as 1.0.
    QCOMPARE(extra.value("a").toList(), (QVariantList{1.0, "b"}));
}

void TestVersionUpdate::secondParseReplacesTheFirst()
{
    VersionUpdate update;
    const QByteArray first = "{\"NeedUpdate\":1,\"DownloadURL\":\"http://h/s.exe\",\"Version\":\"2.0.1\"}";
    const QByteArray second = "{\"MD5\":\"00\"}";
    QVERIFY(update.parseServerReply(first));
    // The second reply's members replace the first's rather than merging with them, and without
    // NeedUpdate it reports no update.
    QVERIFY(!update.parseServerReply(second));
    QCOMPARE(update.description().keys(), QStringList{"MD5"});
    // A reply that is not an object clears what the earlier parse kept.
    QVERIFY(!update.parseServerReply("[]"));
    QVERIFY(update.description().isEmpty());
}

// The installer is named from LanchApplication with each ".exe" removed, then Version, then
// ".exe": "setup.exe" and "2.0.1" give "setup2.0.1.exe". The removal matches case, so ".EXE"
// stays.
void TestVersionUpdate::installerPath_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("setup.exe 2.0.1") << QByteArray(
                                            "{\"LanchApplication\":\"setup.exe\",\"Version\":\"2.0.1\"}")
                                     << "setup2.0.1.exe";
    QTest::newRow("upper-case extension kept")
        << QByteArray("{\"LanchApplication\":\"Setup.EXE\",\"Version\":\"2.0.1\"}") << "Setup.EXE2.0.1.exe";
    QTest::newRow("every .exe removed")
        << QByteArray("{\"LanchApplication\":\"a.exe.b.exe\",\"Version\":\"3\"}") << "a.b3.exe";
    QTest::newRow("name without extension")
        << QByteArray("{\"LanchApplication\":\"setup\",\"Version\":\"4\"}") << "setup4.exe";
    // With both members missing, only the extension is left.
    QTest::newRow("name and version missing") << QByteArray("{}") << ".exe";
    // The server's text goes in as it stands: placeholders in it are not filled a second time.
    QTest::newRow("percent signs kept")
        << QByteArray("{\"LanchApplication\":\"a%1b.exe\",\"Version\":\"%2\"}") << "a%1b%2.exe";
}

void TestVersionUpdate::installerPath()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, fileName);

    VersionUpdate update;
    // The result is ignored because the path is built whether or not the reply asks for an update.
    update.parseServerReply(body);
    QCOMPARE(update.getUpdateFilePath(), m_env.cacheDir() + "/Update/private/" + fileName);
}

// Speed is received bytes over elapsed seconds, and time left is the rest over that speed. For
// example, 10,000,000 of 100,000,000 in 10 s is 1,000,000 bytes/s with 90,000,000 left, so 90 s,
// shown as 2 minutes. The rows switch to minutes above 60 s and to hours above 7200 s, and show
// nothing left as 1 second.
void TestVersionUpdate::remainingTime_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<QString>("text");

    QTest::newRow("90 s left round to 2 minutes") << 10000000LL << 100000000LL << 10 << " 2 minutes ";
    QTest::newRow("50 s left") << 50000LL << 100000LL << 50 << " 50 seconds ";
    QTest::newRow("1 s left") << 1000LL << 2000LL << 1 << " 1 second ";
    QTest::newRow("nothing left") << 1000LL << 1000LL << 1 << " 1 second ";
    QTest::newRow("60 s left still seconds") << 10LL << 70LL << 10 << " 60 seconds ";
    QTest::newRow("61 s left is 1 minute") << 10LL << 71LL << 10 << " 1 minute ";
    QTest::newRow("89 s left is 1 minute") << 10LL << 99LL << 10 << " 1 minute ";
    QTest::newRow("7200 s left is 120 minutes") << 1LL << 7201LL << 1 << " 120 minutes ";
    QTest::newRow("7201 s left is about 2 hours") << 1LL << 7202LL << 1 << " about 2 hours ";
    QTest::newRow("10 h left") << 1LL << 36001LL << 1 << " about 10 hours ";
    // No elapsed time, a clock behind the start, or a speed that truncates to 0 (5 bytes in 10 s)
    // all give only the two spaces.
    QTest::newRow("same second as the start") << 5000LL << 10000LL << 0 << "  ";
    QTest::newRow("speed truncates to 0") << 5LL << 10000LL << 10 << "  ";
    QTest::newRow("clock behind the start") << 5000LL << 10000LL << -5 << "  ";
}

void TestVersionUpdate::remainingTime()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(int, elapsed);
    QFETCH(QString, text);

    // A negative elapsed wraps when converted to uint, and the unsigned sum wraps back to that
    // many seconds before kStart.
    m_now = kStart + uint(elapsed);
    QCOMPARE(reportedText(received, total), text);
}

// The second download() restarts the estimate at the current clock. 10% in the 10 s since kStart +
// 1000 gives 2 minutes, while at kStart + 1000 itself no time has passed and the text is empty.
void TestVersionUpdate::laterDownloadRestartsTheEstimate()
{
    m_now = kStart + 1000;
    m_timed->download();
    m_now = kStart + 1010;
    QCOMPARE(reportedText(10000000, 100000000), QString(" 2 minutes "));
    m_now = kStart + 1000;
    QCOMPARE(reportedText(10000000, 100000000), QString("  "));

    // Puts the start back so the rows of later slots still measure from kStart.
    m_now = kStart;
    m_timed->download();
}

// At 1 s elapsed the speed equals the bytes received. For example, 1 of 542 leaves 541 s, shown as
// 9 minutes, and 1 of 36001 leaves 36000 s, shown as about 10 hours. The spaces sit outside the
// markers, so they are added after translation.
void TestVersionUpdate::textsAreTranslatedInTheirContext_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("text");

    QTest::newRow("minutes") << 1LL << 542LL << " <VersionUpdate|9 minutes> ";
    QTest::newRow("one minute") << 1LL << 62LL << " <VersionUpdate|1 minute> ";
    QTest::newRow("seconds") << 10LL << 110LL << " <VersionUpdate|10 seconds> ";
    QTest::newRow("one second") << 10LL << 20LL << " <VersionUpdate|1 second> ";
    QTest::newRow("hours") << 1LL << 36001LL << " <VersionUpdate|about 10 hours> ";
}

void TestVersionUpdate::textsAreTranslatedInTheirContext()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(QString, text);

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    m_now = kStart + 1;
    const QString reported = reportedText(received, total);
    // Removed before comparing, because a failed QCOMPARE returns at once and would leave the
    // translator installed for later slots.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(reported, text);
}

void TestVersionUpdate::progress_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<double>("fraction");

    // 0.1 has no exact float, so the expected value is float 0.1 widened to double, not double
    // 0.1.
    QTest::newRow("a tenth, in single precision") << 10000000LL << 100000000LL << double(0.1f);
    // 16,777,217 is 2^24 + 1 and rounds to 16,777,216 in float, so over 33,554,432 it comes out as
    // exactly 0.5.
    QTest::newRow("past float's whole numbers") << 16777217LL << 33554432LL << 0.5;
    QTest::newRow("complete") << 4096LL << 4096LL << 1.0;
    // A total of 0 reports a fraction of 0.
    QTest::newRow("total 0") << 4096LL << 0LL << 0.0;
}

void TestVersionUpdate::progress()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(double, fraction);

    QSignalSpy spy(m_timed.get(), &VersionUpdate::updateProgress);
    m_timed->onUpdateProgress(received, total);
    QCOMPARE(spy.count(), 1);
    // Exact comparison on purpose: the fraction is computed in float and only then widened.
    QVERIFY2(spy.at(0).at(1).toDouble() == fraction,
             qPrintable(QString::number(spy.at(0).at(1).toDouble(), 'g', 17)));
    // Progress reports leave the third argument empty; only the completion report carries a path.
    QVERIFY(spy.at(0).at(2).toString().isEmpty());
}

void TestVersionUpdate::completionCarriesTheInstallerPath()
{
    VersionUpdate update;
    update.parseServerReply("{\"LanchApplication\":\"setup.exe\",\"Version\":\"2.0.1\"}");
    const QString path = update.getUpdateFilePath();
    QSignalSpy spy(&update, &VersionUpdate::updateProgress);
    // Completion emits an empty text, a fraction of exactly 1, and the installer path as the third
    // argument.
    update.onFinished();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString());
    QVERIFY(spy.at(0).at(1).toDouble() == 1.0);
    QCOMPARE(spy.at(0).at(2).toString(), path);
}

// A missing or empty DownloadURL, or a port above 65535, leaves nothing to download.
void TestVersionUpdate::downloadWithoutUsableAddressDoesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no address") << QByteArray(
        "{\"NeedUpdate\":1,\"LanchApplication\":\"setup.exe\",\"Version\":\"1\"}");
    QTest::newRow("empty address") << QByteArray(
        "{\"NeedUpdate\":1,\"DownloadURL\":\"\",\"LanchApplication\":\"setup.exe\",\"Version\":\"1\"}");
    QTest::newRow("port out of range")
        << QByteArray("{\"NeedUpdate\":1,\"DownloadURL\":\"http://127.0.0.1:99999/"
                      "s.exe\",\"LanchApplication\":\"setup.exe\",\"Version\":\"1\"}");
}

void TestVersionUpdate::downloadWithoutUsableAddressDoesNothing()
{
    QFETCH(QByteArray, body);

    VersionUpdate update;
    update.parseServerReply(body);
    QSignalSpy spy(&update, &VersionUpdate::updateProgress);
    update.download();
    // No report at all is made, not even an error text.
    QCOMPARE(spy.count(), 0);
    // Had the download begun, the installer path would have been worked out and kept.
    update.onFinished();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toString(), QString());
}

void TestVersionUpdate::twoArgumentProgressSignalExists()
{
    // indexOfSignal takes the normalized signature, so these type lists must match it exactly;
    // VersionUpdate and UpdateManager each need both the two- and the three-argument overload.
    QVERIFY(VersionUpdate::staticMetaObject.indexOfSignal("updateProgress(QString,double)") >= 0);
    QVERIFY(VersionUpdate::staticMetaObject.indexOfSignal("updateProgress(QString,double,QString)") >= 0);
    QVERIFY(UpdateManager::staticMetaObject.indexOfSignal("updateProgress(QString,double)") >= 0);
    QVERIFY(UpdateManager::staticMetaObject.indexOfSignal("updateProgress(QString,double,QString)") >= 0);
}

// Runs the tests under a QCoreApplication without widgets, the application that installTranslator
// adds the marker to.
QTEST_GUILESS_MAIN(TestVersionUpdate)
#include "tst_versionupdate.moc"
