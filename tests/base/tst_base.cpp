/*
 * Tests the base library: the high-DPI scaling decision, pruning of old log files, the list of
 * active traced scopes, writing the log file and where it may be written, the crash dump of a
 * helper process, and quoting for a Windows command line. A case with a _data slot runs once per
 * row of its table. initTestCase builds the shared test environment before any case runs.
 */
#include "filetext.h"
#include "logfiles.h"
#include "logmanager.h"
#include "platform.h"
#include "scopetrace.h"
#include "testenv.h"
#include "windowscommandline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class TestBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void highDpiDecision_data();
    void highDpiDecision();
    void pruningKeepsTheElevenNewest();
    void pruningLeavesSmallFoldersAlone();
    void scopesLeaveTheListEmpty_data();
    void scopesLeaveTheListEmpty();
    void logFileHoldsEveryDebugLine();
    void logGoesOnlyIntoAFileOfOurOwn_data();
    void logGoesOnlyIntoAFileOfOurOwn();
    void crashWritesTheActiveScopes_data();
    void crashWritesTheActiveScopes();
    void windowsCommandLine_data();
    void windowsCommandLine();

private:
    // Created in initTestCase and kept for the whole run.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestBase::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
}

void TestBase::highDpiDecision_data()
{
    QTest::addColumn<int>("logical");
    QTest::addColumn<int>("physical");
    QTest::addColumn<bool>("scaling");
    // Rows whose logical and physical widths are equal expect scaling on. On a scaled screen it is
    // expected only from a logical width of 1500, so 1499 over 2998 and 1280 over 1920 expect it
    // off.
    QTest::newRow("no scaling, narrow screen") << 1024 << 1024 << true;
    QTest::newRow("no scaling, wide screen") << 3840 << 3840 << true;
    QTest::newRow("scaled to 1499") << 1499 << 2998 << false;
    QTest::newRow("scaled to 1500") << 1500 << 3000 << true;
    QTest::newRow("scaled to 1280") << 1280 << 1920 << false;
}

void TestBase::highDpiDecision()
{
    QFETCH(int, logical);
    QFETCH(int, physical);
    QFETCH(bool, scaling);
    QCOMPARE(platform::useHighDpiScaling(logical, physical), scaling);
}

static void makeFilesAgedByIndex(const QString& dir, int count)
{
    // File i is i minutes old, so file 0 is the newest.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        // Two-digit numbers make name order match age order, 00 newest to 19 oldest for twenty
        // files, which the pruning tests compare against a name-sorted listing.
        QFile f(QString("%1/Update_Log_%2.log").arg(dir).arg(i, 2, 10, QChar('0')));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // written now, so that closing cannot move the time set below
        QVERIFY(f.setFileTime(now.addSecs(-60 * i), QFileDevice::FileModificationTime));
    }
}

void TestBase::pruningKeepsTheElevenNewest()
{
    QTemporaryDir dir;
    makeFilesAgedByIndex(dir.path(), 20);
    // With a limit of 12, the test expects the eleven newest of twenty files to stay, names 00 to
    // 10, and the folder itself to survive.
    removeOldLogFiles(12, dir.path());

    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (int i = 0; i < 11; ++i)
        expected << QString("Update_Log_%1.log").arg(i, 2, 10, QChar('0'));
    QCOMPARE(left, expected);
    QVERIFY(QDir(dir.path()).exists());
}

void TestBase::pruningLeavesSmallFoldersAlone()
{
    QTemporaryDir dir;
    makeFilesAgedByIndex(dir.path(), 11);
    // Eleven files are under the limit of 12, so none may be removed.
    removeOldLogFiles(12, dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 11);
}

void TestBase::scopesLeaveTheListEmpty_data()
{
    QTest::addColumn<QList<int>>("destructionOrder");
    // Each row destroys the three scopes in a different order, so removal from the list must not
    // depend on a scope being the last one added.
    QTest::newRow("innermost first") << QList<int>{2, 1, 0};
    QTest::newRow("outermost first") << QList<int>{0, 1, 2};
    QTest::newRow("middle first") << QList<int>{1, 2, 0};
}

void TestBase::scopesLeaveTheListEmpty()
{
    QFETCH(QList<int>, destructionOrder);
    // The list must start empty, which holds only if no earlier case left a scope alive.
    QCOMPARE(activeScopes.size(), 0);
    std::unique_ptr<ScopeTrace> scopes[3] = {std::make_unique<ScopeTrace>("A::a"),
                                             std::make_unique<ScopeTrace>("B::b"),
                                             std::make_unique<ScopeTrace>("C::c")};
    QCOMPARE(activeScopes.size(), 3);
    // Scopes are listed in construction order, with the first one made at index 0.
    QCOMPARE(activeScopes.at(0)->name, QString("A::a"));
    QCOMPARE(activeScopes.at(2)->name, QString("C::c"));
    for (int i : destructionOrder) {
        // The address is taken before the reset, since the check afterwards only compares pointer
        // values.
        ScopeTrace* gone = scopes[i].get();
        scopes[i].reset();
        QVERIFY(!activeScopes.contains(gone));
    }
    QCOMPARE(activeScopes.size(), 0);
}

void TestBase::logFileHoldsEveryDebugLine()
{
    QTemporaryDir dir;
    const QString logDir = dir.path() + "/log/Update";
    {
        LogManager manager;
        // The name is given without an extension; the test expects the file as that name plus .log
        // inside logDir.
        QVERIFY(manager.InitLog(logDir, "Update_Log_20260101120000", true));
        QVERIFY(loggerInstance());
        ScopeTrace trace("UpdateManager::checkUpdate()");
        qDebug() << "config:"
                 << "http://127.0.0.1/update";
        // Read while the manager still lives: each line must already be on disk.
        QFile file(logDir + "/Update_Log_20260101120000.log");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The scope's entry is expected as a quoted [in] line, and the qDebug parts joined by one
        // blank.
        QVERIFY2(text.contains("\"[in]:UpdateManager::checkUpdate()\""), qPrintable(text));
        QVERIFY2(text.contains("config: http://127.0.0.1/update"), qPrintable(text));
    }
    // Destroying the manager must clear the global logger instance.
    QVERIFY(!loggerInstance());
}

void TestBase::logGoesOnlyIntoAFileOfOurOwn_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("written"); // whether the log file is written at all
    QTest::newRow("a link to a document at the log's name") << "link" << false;
    QTest::newRow("a FIFO at the log's name") << "fifo" << false;
    QTest::newRow("a second name of a document at the log's name") << "hard link" << false;
    QTest::newRow("another user's file at the log's name") << "foreign file" << false;
    QTest::newRow("the cache folder open to all") << "open cache" << false;
    // Only another user's folder on the way is expected to be moved aside with the log written
    // anyway; every other obstacle must stop the log.
    QTest::newRow("another user's folder on the way, moved aside") << "foreign folder" << true;
}

// Someone who can place things where the log is written must neither read it (a FIFO) nor have
// it appended to a file of the user's (a link, a second name), and a folder on the way that he
// can change is no place for a log at all.
void TestBase::logGoesOnlyIntoAFileOfOurOwn()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, written);
    // Changing a file's owner needs root, so the two rows that chown are skipped otherwise.
    if ((obstacle == "foreign file" || obstacle == "foreign folder") && geteuid() != 0)
        QSKIP("another user's file needs root to make");
    QTemporaryDir dir;
    // Saved so the real value can be put back once the manager is gone.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QString cache = dir.path() + "/cache";
    QVERIFY(QDir().mkpath(cache));
    // Owner-only, so the open cache row is the one case whose cache others could write into.
    QVERIFY(QFile::setPermissions(cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    const QString logDir = cache + "/Update/log/Update";
    const QString logFile = logDir + "/Update_Log_20260101120000.log";
    const QString document = dir.path() + "/document.txt";
    QVERIFY(QDir().mkpath(logDir));
    // A file of the user's that no obstacle may let the log read or append to.
    QFile doc(document);
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write("the user's own words\n");
    doc.close();
    const QByteArray file = QFile::encodeName(logFile);
    // Each row plants its obstacle at the log's own path or on a folder above it before the
    // manager starts.
    if (obstacle == "link")
        QVERIFY(QFile::link(document, logFile));
    else if (obstacle == "fifo")
        QCOMPARE(::mkfifo(file.constData(), 0666), 0);
    else if (obstacle == "hard link")
        QCOMPARE(::link(QFile::encodeName(document).constData(), file.constData()), 0);
    else if (obstacle == "foreign file")
        QVERIFY(QFile::copy(document, logFile) && ::chown(file.constData(), 65534, 65534) == 0);
    else if (obstacle == "open cache")
        QVERIFY(QFile::setPermissions(cache, QFileDevice::Permissions(0x7777)));
    else if (obstacle == "foreign folder")
        QCOMPARE(::chown(QFile::encodeName(cache + "/Update").constData(), 65534, 65534), 0);

    bool opened = false;
    {
        LogManager manager;
        // A FIFO nobody reads would hold a blocking open for good: the case must end.
        opened = manager.InitLog(logDir, "Update_Log_20260101120000", true);
        qDebug() << "a line for the log";
    }
    qputenv("XDG_CACHE_HOME", savedCache);
    // InitLog's result must say whether the log was written at all.
    QCOMPARE(opened, written);
    QFile reread(document);
    QVERIFY(reread.open(QIODevice::ReadOnly));
    // Whatever the obstacle, the document must come back byte for byte as it was written.
    QCOMPARE(reread.readAll(), QByteArray("the user's own words\n"));
    if (written) {
        QFileInfo log(logFile);
        // A written log must be a regular file, not a link, owned by the effective user, and must
        // hold both the test's line and the note that the folder was moved aside.
        QVERIFY(log.isFile() && !log.isSymLink());
        QCOMPARE(log.ownerId(), uint(geteuid()));
        QVERIFY(bytesOfFile(logFile).contains("a line for the log"));
        QVERIFY(bytesOfFile(logFile).contains("moved out of the way of the log folder:"));
    }
}

void TestBase::crashWritesTheActiveScopes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("segmentation fault") << "segv";
    QTest::newRow("abort") << "abort";
    QTest::newRow("floating point exception") << "fpe";
}

void TestBase::crashWritesTheActiveScopes()
{
    QFETCH(QString, how);
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // The helper is started from the test's own folder with the crash kind as its argument and its
    // cache redirected to a temporary folder.
    child.start(QCoreApplication::applicationDirPath() + "/crash_helper", {how});
    QVERIFY(child.waitForFinished(20000));
    // The helper must die of its signal rather than return from main.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The log is read from under the helper's own name inside the redirected cache.
    QFile log(cache.path() + "/crash_helper/log/Update/Update_Log_crash.log");
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString text = QString::fromUtf8(log.readAll());
    // The dump must hold the count 3 and the three scopes still open at the crash, outermost
    // first. Finished::alreadyLeft() ended before the fault and must not appear.
    const QString dump = "3-------------------------------------errStart\n"
                         "Outer::run()\n"
                         "Middle::step()\n"
                         "Inner::fault()\n"
                         "-------------------------------------errEnd\n";
    QVERIFY2(text.contains(dump), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestBase)
// The parameter string for an installer, checked against the parsing rules Windows documents for
// CommandLineToArgvW (2n backslashes before a quote give n and open or close a quoted part, 2n+1
// give n and a literal quote, backslashes elsewhere are literal). Wine's own parser checks the
// same under the platform driver.
void TestBase::windowsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain words stay bare") << QStringList{"/S", "--quiet"} << "/S --quiet";
    QTest::newRow("a blank or a tab is quoted") << QStringList{"a b", "c\td"} << "\"a b\" \"c\td\"";
    QTest::newRow("an empty argument is a pair of quotes") << QStringList{"", "x", ""} << "\"\" x \"\"";
    QTest::newRow("a quote is escaped") << QStringList{"ab\"c"} << "\"ab\\\"c\"";
    // One backslash followed by a quote is 2n+1 with n = 1: it becomes three backslashes before
    // the quote inside the quoted argument.
    QTest::newRow("backslashes before a quote are doubled") << QStringList{"a\\\"b"} << "\"a\\\\\\\"b\"";
    // Backslashes not followed by a quote stay as they are, even two in a row.
    QTest::newRow("backslashes elsewhere are literal")
        << QStringList{"a\\\\b", "C:\\dir"} << "a\\\\b C:\\dir";
    // Inside quotes, the final backslash would stand before the closing quote, so it becomes two,
    // which Windows reads back as one.
    QTest::newRow("a trailing backslash in quotes is doubled")
        << QStringList{"C:\\Program Files\\"} << "\"C:\\Program Files\\\\\"";
    QTest::newRow("letters beyond ASCII pass as they are")
        << QStringList{QString::fromUtf8("Ürün Güncelleyici"), QString::fromUtf8("安装")}
        << QString::fromUtf8("\"Ürün Güncelleyici\" 安装");
}

void TestBase::windowsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    // Arguments go to windowsCommandLine as UTF-8 byte strings and its result is read back as
    // UTF-8, so the last row checks that non-ASCII letters pass through unchanged.
    std::vector<std::string> utf8;
    for (const QString& argument : arguments)
        utf8.push_back(argument.toStdString());
    QCOMPARE(QString::fromStdString(::windowsCommandLine(utf8)), line);
}

#include "tst_base.moc"
