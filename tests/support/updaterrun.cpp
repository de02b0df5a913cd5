#include "updaterrun.h"

#include "eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

UpdaterRun::UpdaterRun(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this] { m_exitedAt = m_clock.elapsed(); });
}

UpdaterRun::~UpdaterRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString UpdaterRun::programPath()
{
    return QCoreApplication::applicationDirPath() + "/Update";
}

bool UpdaterRun::start(const QString& hostUrl, const QString& organization, const QString& application)
{
    // The log lands in "<generic cache>/Update/log/Update": the program's base name, "log", then
    // the program's own folder. A log left by an earlier run in the same folders must not answer
    // for this one.
    m_logDir = m_environment.value("XDG_CACHE_HOME",
                                   QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
               "/Update/log/Update";
    QDir(m_logDir).removeRecursively();
    m_process.setProcessEnvironment(m_environment);
    m_clock.start();
    m_process.start(m_program, {"UpdateClient", hostUrl, "en", organization, application});
    if (!m_process.waitForStarted(10000))
        return false;
    // Kept: once the program has ended, QProcess no longer tells its id.
    m_pid = m_process.processId();
    return true;
}

QString UpdaterRun::logFilePath() const
{
    const QStringList files = QDir(m_logDir).entryList({"Update_Log_*"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : m_logDir + "/" + files.first();
}

QString UpdaterRun::log() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool UpdaterRun::waitForLog(const QString& fragment, int timeoutMs)
{
    // The log is a file another process writes: there is no signal to wait on, so it is read
    // often enough to catch a state that lasts a few hundred milliseconds.
    return pollUntil([this, &fragment] { return log().contains(fragment); }, timeoutMs, 5);
}

bool UpdaterRun::waitForExit(int timeoutMs)
{
    if (hasExited())
        return true;
    QSignalSpy finished(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    return finished.wait(timeoutMs) || hasExited();
}
