/*
 * Gives the workflow cases the updater's start-up steps, a bounded run of the event loop, a polled
 * trigger, short delays, and the messages and files a run uses or leaves behind. runUntilQuit and
 * whenever both work through timers on the application's event loop, so an action given to
 * whenever only runs while something spins that loop, such as runUntilQuit or a QTest wait.
 * writeDescription and writePackage fill the update server's folder. recordedLaunches,
 * reportedOutcome and takeLauncherOutcome read back what the launcher and the host were left with.
 */
#include "workflowscenario.h"

#include "setupdatemessage.h"
#include "testhost.h"

#include "dialogsetup.h"
#include "filetext.h"
#include "installationrecord.h"
#include "messagetipbase.h"
#include "qmluiresources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

void prepareLikeTheProgram()
{
    // The test names stand where the updater's would, set before the dialogs' resources and setup
    // run.
    QCoreApplication::setOrganizationName(testOrganization);
    QCoreApplication::setApplicationName(testApplication);
    initQmlUiResources();
    prepareDialogs();
}

int runUntilQuit(int limitMs)
{
    // The timer lives on this function's stack, so a quit before the limit destroys it and it can
    // never fire into a later run; its exit code makes exec() return 77 instead of 0.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(noQuitWithinLimit); });
    limit.start(limitMs);
    const int code = QApplication::exec();
    // The updater's last report and its close are on their way to the host in this same process:
    // they are read before the case looks at what the host received.
    // A host still connected after that is the case's to find: its checks of the messages fail.
    (void)QTest::qWaitFor([] { return TestHost::noneConnected(); }, 2000);
    return code;
}

void whenever(std::function<bool()> condition, std::function<void()> action)
{
    // Parented to the application, a poll whose condition never holds keeps checking every 10 ms
    // until the application ends. Stopping before the action keeps the action to one run, even if
    // it spins the event loop itself. deleteLater rather than delete keeps the captured condition
    // and action alive while the action runs.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, condition, action] {
        if (!condition())
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(10);
}

MainWindow::Timings shortTimings()
{
    MainWindow::Timings timings;
    timings.connectDelayMs = 20;
    timings.checkLimitMs = 1500;
    timings.declinedQuitMs = 700;
    timings.noUpdateQuitMs = 400;
    timings.closeQuitMs = 600;
    timings.cancelQuitMs = 300;
    return timings;
}

QVariantMap UpdateParameters::message() const
{
    // Language, product and platform are the same for every case; only the fields of
    // UpdateParameters vary.
    SetUpdateMessage parameters;
    parameters.copyInstallPath = copyInstallPath;
    parameters.language = "en";
    parameters.productId = "2834";
    parameters.platform = "win";
    parameters.installedVersion = version;
    parameters.serverAddress = serverAddr;
    parameters.mandatoryCheck = isMandatoryCheck;
    parameters.directInstallation = isDirectInstallation;
    parameters.exePath = exePath;
    parameters.visibleCheck = isCheck;
    parameters.installTimeout = installTimeout;
    parameters.publicKey = publicKey;
    return parameters.toMessage();
}

QVariantMap sampleStyleMap()
{
    return {{"对话框背景颜色", "#202122"},
            {"标题栏颜色", "#101010,#303030,horizontal"},
            {"对话框边框圆角", 6},
            {"是否开启旋转动画", false}};
}

QString writeDescription(const QString& dir, const QVariantMap& description)
{
    // An empty path tells the caller the file could not be opened; an existing description is
    // overwritten.
    const QString path = dir + "/description.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(QJsonObject::fromVariantMap(description)).toJson());
    return path;
}

QVariantMap offeredUpdate(const QString& version, const QString& packageName)
{
    // The placeholders are written as they stand, for whatever serves the description to fill in.
    return {{"NeedUpdate", 1},
            {"DownloadURL", "{{server}}/packages/" + packageName},
            {"Version", version},
            {"LanchApplication", "setup.exe"},
            {"MD5", "{{md5:" + packageName + "}}"},
            {"Release Date", "2024-03-05"},
            {"What's News", "Faster start-up."}};
}

bool writePackage(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The 64 KiB block gets fresh random words on every pass (16384 quint32s fill it exactly), and
    // the last write is cut to what is left. For example, 100000 bytes is 65536 then 34464. A size
    // of 0 leaves an empty file and returns true, and a short write returns false with a partial
    // file left.
    QByteArray block(64 * 1024, '\0');
    for (qint64 written = 0; written < size;) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

QList<QStringList> recordedLaunches()
{
    QList<QStringList> result;
    // No file means no launches; a line that is not a JSON array of texts becomes an empty list.
    QFile file(QDir::homePath() + "/launcher-arguments.jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        result << QJsonDocument::fromJson(line).toVariant().toStringList();
    }
    return result;
}

bool waitOutUnaskedKeyGuard(const QElapsedTimer& seen)
{
    // A little past the guard, for the key's own way through the X server.
    const int guardMs = MessageTipBase::unsolicitedKeyGuardMs + 100;
    // Returns true at once when `seen` is already past the guard, and false once a second beyond
    // it has gone by without that.
    return QTest::qWaitFor([&] { return seen.elapsed() >= guardMs; }, guardMs + 1000);
}

QString reportedOutcome(const QList<QVariantMap>& messages)
{
    // The first report wins; no report gives an empty text.
    for (const QVariantMap& message : messages) {
        if (message.value("code") == "updateOutcome")
            return message.value("outcome").toString();
    }
    return QString();
}

QString takeLauncherOutcome(int timeoutMs)
{
    // The record is removed once read, whether or not it parsed.
    const QString path = InstallationRecord::path();
    if (!QTest::qWaitFor([&path] { return QFile::exists(path); }, timeoutMs))
        return QString();
    QString problem;
    const std::optional<InstallationRecord> record =
        InstallationRecord::fromJson(bytesOfFile(path), &problem);
    QFile::remove(path);
    return record ? InstallationRecord::outcomeName(record->outcome) : QString();
}
