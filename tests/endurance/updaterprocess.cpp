#include "updaterprocess.h"

#include "eventwait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

UpdaterProcess::UpdaterProcess(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this] { m_exitedAt = m_clock.elapsed(); });
}

UpdaterProcess::~UpdaterProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool UpdaterProcess::start(const QString& program, const QString& hostUrl,
                           const QProcessEnvironment& environment)
{
    // "<generic cache>/<program name>/log", then the program's own "Update" folder.
    m_logDir = environment.value("XDG_CACHE_HOME",
                                 QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
               "/Update/log/Update";
    m_process.setProcessEnvironment(environment);
    m_clock.start();
    m_process.start(program, {"UpdateClient", hostUrl, "en", "Host Loss Tests", "Updater"});
    if (!m_process.waitForStarted(10000))
        return false;
    m_pid = m_process.processId();
    return true;
}

QString UpdaterProcess::log() const
{
    const QStringList files = QDir(m_logDir).entryList({"Update_Log_*"}, QDir::Files, QDir::Time);
    if (files.isEmpty())
        return QString();
    QFile file(m_logDir + "/" + files.first());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool UpdaterProcess::waitForLog(const QString& fragment, int timeoutMs)
{
    return pollUntil([this, &fragment] { return log().contains(fragment); }, timeoutMs, 5);
}

bool UpdaterProcess::waitForExit(int timeoutMs)
{
    return pollUntil([this] { return hasExited(); }, timeoutMs);
}
