/*
 * Runs one updater under the messaging server and turns its run into an exit code. start() checks
 * the updater file, opens the server, has it launch the updater and hooks the process's signals.
 * The first registration under the client name gets register, setStyle and setUpdate in that
 * order, and every report is printed. closeConnection() acts at most once, either closing the
 * connection or terminating an unregistered updater, and arms a 5 s wait. Every ending path meets
 * in finish(), which kills a still running updater and emits finished() once.
 */
#include "updatehost.h"

#include "hostoutput.h"
#include "messageformat.h"
#include "proxyserver.h"

#include <QFileInfo>
#include <QUrl>

UpdateHost::UpdateHost(const HostOptions& options, QObject* parent) : QObject(parent), m_options(options)
{
    // Fires once; start() arms it only when --close-after is above 0.
    m_closeAfter.setSingleShot(true);
    connect(&m_closeAfter, &QTimer::timeout, this,
            [this] { closeConnection(QString("%1 s have passed").arg(m_options.closeAfterSeconds())); });
    // Armed by closeConnection(); if the updater has not ended when it fires, onExitWaitOver()
    // gives up on it.
    m_exitWait.setSingleShot(true);
    m_exitWait.setInterval(exitWaitMs);
    connect(&m_exitWait, &QTimer::timeout, this, &UpdateHost::onExitWaitOver);
}

UpdateHost::~UpdateHost() = default;

bool UpdateHost::start()
{
    const QString updater = m_options.updaterPath();
    if (!QFileInfo(updater).isExecutable()) {
        printStatus(QString("the updater \"%1\" is not an executable file").arg(updater));
        return false;
    }
    m_server = new ProxyServer("update-host", m_options.port(), this);
    // A port of 0 is taken to mean the server found no free port starting from the requested one.
    if (m_server->serverPort() == 0) {
        printStatus(QString("no free port from %1 for the messaging server").arg(m_options.port()));
        return false;
    }
    printStatus("messaging server on " + serverUrlForPort(m_server->serverPort()));
    connect(m_server, &ProxyServer::clientConnected, this, &UpdateHost::onClientConnected);
    connect(m_server, &ProxyServer::clientClosed, this, &UpdateHost::onClientClosed);
    connect(m_server, &ProxyServer::receivedDate, this, &UpdateHost::onReport);

    m_server->createClientApp(updater, m_options.clientName(), m_options.language(), m_options.organization(),
                              m_options.application());
    // Looked up by the client name the updater was started under; a null result means no process
    // exists to watch.
    m_updater = m_server->clientProcess(m_options.clientName());
    if (!m_updater) {
        printStatus("the messaging server started no updater process");
        return false;
    }
    // Hooked to the process once it exists, so its exit, start failure and output all reach this
    // object; both output channels go through to standard error.
    connect(m_updater, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &UpdateHost::onUpdaterFinished);
    connect(m_updater, &QProcess::errorOccurred, this, &UpdateHost::onUpdaterError);
    connect(m_updater, &QProcess::readyReadStandardOutput, this,
            [this] { forwardOutput(m_updater->readAllStandardOutput()); });
    connect(m_updater, &QProcess::readyReadStandardError, this,
            [this] { forwardOutput(m_updater->readAllStandardError()); });
    if (m_updater->state() == QProcess::NotRunning)
        return false;
    printStatus(QString("started %1 (pid %2) as \"%3\"")
                    .arg(updater)
                    .arg(m_updater->processId())
                    .arg(m_options.clientName()));
    // Seconds to milliseconds: --close-after 30 arms a 30000 ms timer.
    if (m_options.closeAfterSeconds() > 0)
        m_closeAfter.start(m_options.closeAfterSeconds() * 1000);
    return true;
}

void UpdateHost::onClientConnected(const QString& name)
{
    // Only the first registration under the configured name is answered, and none once closing has
    // begun.
    if (name != m_options.clientName() || m_registered || m_closing)
        return;
    m_registered = true;
    printStatus(QString("\"%1\" registered; sending register, setStyle and setUpdate").arg(name));
    m_server->sendData(name, {{"code", "register"}, {"registerStateChange", true}});
    m_server->sendData(name, m_options.setStyleMessage());
    m_server->sendData(name, m_options.setUpdateMessage());
}

void UpdateHost::onReport(const QString& name, const QVariantMap& message)
{
    if (name != m_options.clientName())
        return;
    printReport(message);
    // How the run ended, as a line of its own beside the report: the updater ends by itself
    // after it, or closes once asked to after "installerStarted".
    if (message.value("code").toString() == "updateOutcome")
        printStatus(QString("the run ended: %1 (%2)")
                        .arg(message.value("outcome").toString(), message.value("detail").toString()));
    // Closing waits closeGraceMs (500 ms). A second "closeApp" schedules another call, which
    // closeConnection() ignores.
    if (message.value("code").toString() == "closeApp")
        QTimer::singleShot(closeGraceMs, this, [this] { closeConnection("the updater asked to close"); });
}

void UpdateHost::onClientClosed(const QString& name)
{
    // Ignored for other clients and after the run has finished. For a running updater,
    // waitForFinished blocks the event loop for up to exitWaitMs. If it ends in time, its finished
    // signal ends the run with its exit code; if not, it is killed and the code is 4.
    if (name != m_options.clientName() || m_finished)
        return;
    if (!m_closing)
        printStatus("the updater closed its connection");
    // Right after this the server disposes of the process object, which would kill an updater
    // that is still on its way out: give it the time to end by itself first.
    if (m_updater && m_updater->state() != QProcess::NotRunning && !m_updater->waitForFinished(exitWaitMs))
        onExitWaitOver();
}

void UpdateHost::closeConnection(const QString& reason)
{
    if (m_closing || m_finished)
        return;
    m_closing = true;
    m_closeAfter.stop();
    // With no running updater there is nothing to close, but m_closing stays set so that later
    // requests are ignored.
    if (!m_updater || m_updater->state() == QProcess::NotRunning)
        return;
    m_exitWait.start();
    // An updater that never registered has no connection to close, so it is asked to terminate
    // instead; the wait timer is already armed on both paths.
    if (!m_registered) {
        printStatus(QString("stopping the updater before it registered (%1)").arg(reason));
        m_updater->terminate();
        return;
    }
    printStatus(QString("closing the connection (%1)").arg(reason));
    m_server->closeClient(m_options.clientName());
}

// Skips the wait for the updater: finish() kills it at once, and the run ends with UpdaterFailed
// (4).
void UpdateHost::abort()
{
    if (m_finished)
        return;
    printStatus("stopped again: not waiting for the updater any longer");
    finish(UpdaterFailed);
}

void UpdateHost::onUpdaterFinished(int exitCode, QProcess::ExitStatus status)
{
    // A crash or a kill gives exit code 4, whatever code the process reported.
    if (status == QProcess::CrashExit) {
        printStatus("the updater crashed or was killed");
        finish(UpdaterFailed);
        return;
    }
    printStatus(QString("the updater exited with code %1").arg(exitCode));
    finish(exitCode);
}

void UpdateHost::onUpdaterError(QProcess::ProcessError error)
{
    // Other process errors are left to the finished signal; only a failed start ends the run here,
    // with code 3.
    if (error != QProcess::FailedToStart)
        return;
    printStatus("the updater could not be started: " + m_updater->errorString());
    finish(StartFailed);
}

void UpdateHost::onExitWaitOver()
{
    printStatus(QString("the updater did not end within %1 ms after the connection closed; killing it")
                    .arg(exitWaitMs));
    finish(UpdaterFailed);
}

// Runs once. Timers stop so that no late close or kill follows, a running updater is killed and
// waited on for up to 2000 ms, and only then is finished() emitted.
void UpdateHost::finish(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_exitWait.stop();
    m_closeAfter.stop();
    if (m_updater && m_updater->state() != QProcess::NotRunning) {
        m_updater->kill();
        m_updater->waitForFinished(2000);
    }
    emit finished(exitCode);
}
