#pragma once

#include "hostoptions.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

class ProxyServer;

// The host side of one updater run: serves the messaging connection, starts the updater, sends
// it the look and the update parameters when it registers, prints its reports, and decides when
// the connection closes. Ends with the updater's exit code.
class UpdateHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int closeGraceMs = 500;
    static constexpr int exitWaitMs = 5000;

    enum ExitCode
    {
        BadOptions = 2,
        StartFailed = 3,
        UpdaterFailed = 4,
    };

    explicit UpdateHost(const HostOptions& options, QObject* parent = nullptr);
    ~UpdateHost() override;

    // Starts the server and the updater; false, with the reason printed, when either fails.
    bool start();
    // Closes the updater's connection, which makes it quit, and waits for it to end.
    void closeConnection(const QString& reason);
    // A second request to stop: the updater is not waited for any longer.
    void abort();

signals:
    void finished(int exitCode);

private:
    void onClientConnected(const QString& name);
    void onClientClosed(const QString& name);
    void onReport(const QString& name, const QVariantMap& message);
    void onUpdaterFinished(int exitCode, QProcess::ExitStatus status);
    void onUpdaterError(QProcess::ProcessError error);
    void onExitWaitOver();
    void finish(int exitCode);

    HostOptions m_options;
    ProxyServer* m_server = nullptr;
    // Owned by the server, which disposes of it when the updater's connection closes.
    QPointer<QProcess> m_updater;
    QTimer m_closeAfter;
    QTimer m_exitWait;
    bool m_registered = false;
    bool m_closing = false;
    bool m_finished = false;
};
