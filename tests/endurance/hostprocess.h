#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

// The stand-in host program (hostloss_host, built beside the tests) run as a child process: the
// test reads its event lines, tells it to close the updater's connection, or kills it.
class HostProcess : public QObject
{
    Q_OBJECT
public:
    explicit HostProcess(QObject* parent = nullptr);
    // Kills the program if it still runs.
    ~HostProcess() override;

    // Starts the host with the messages it sends on registration and waits until it listens.
    bool start(const QList<QVariantMap>& messages);
    // "ws://127.0.0.1:PORT", for the updater's command line.
    QString url() const { return m_url; }
    qint64 processId() const { return m_process.processId(); }

    bool hasLine(const QString& line) const { return m_lines.contains(line); }
    QStringList lines() const { return m_lines; }
    bool waitForLine(const QString& line, int timeoutMs);

    // The host closes the updater's connection, as it does when it quits normally.
    void closeConnection();
    // SIGKILL: the system closes the connection for it.
    void kill();

    static QString programPath();

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QString m_url;
};
