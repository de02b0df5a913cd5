#pragma once

#include <QProcess>

// A client program started by a messaging server. Unlike a plain QProcess it ends a program that
// is still running without a warning and without holding the event loop for long: the program is
// killed, and reaping it is given a short, fixed time.
class ClientProcess : public QProcess
{
    Q_OBJECT
public:
    explicit ClientProcess(QObject* parent);
    ~ClientProcess() override;

    static constexpr int reapTimeoutMs = 2000;
};
