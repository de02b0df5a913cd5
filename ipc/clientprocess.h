#pragma once

#include <QByteArray>
#include <QProcess>

// A client program started by a messaging server. It is handed a secret of its own in its
// environment, where other users cannot read it (unlike the command line), and presents it when
// it connects; the server knows the client by that secret. On Linux the program is also ended by
// the system the moment this process ends, however it ends. Unlike a plain QProcess it ends a
// program that is still running without a warning and without holding the event loop for long:
// the program is killed, and reaping it is given a short, fixed time.
class ClientProcess : public QProcess
{
    Q_OBJECT
public:
    // The environment variable that carries the secret, and the handshake header it is shown in.
    static constexpr const char* secretVariable = "UPDATER_CLIENT_SECRET";
    static constexpr const char* secretHeader = "X-Client-Secret";

    explicit ClientProcess(QObject* parent);
    ~ClientProcess() override;

    // 32 hexadecimal digits from the system's random source, new for each object.
    QByteArray secret() const { return m_secret; }

    // The secret this program was started with, or an empty one.
    static QByteArray ownSecret();

    static constexpr int reapTimeoutMs = 2000;

protected:
    void setupChildProcess() override;

private:
    QByteArray m_secret;
    qint64 m_parentPid;
};
