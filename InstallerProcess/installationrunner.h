#pragma once

#include "heldpackage.h"
#include "launcharguments.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

// The launcher's one job: wait for the product to close (or for the time-out), run the installer
// package to its end, and start the product again.
class InstallationRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 200;

    enum ExitCode
    {
        Succeeded = 0,
        BadArguments = 2,
        PackageFailed = 3,
        // The package is not the one the updater verified (or cannot be trusted): not started.
        PackageRefused = 4,
    };

    explicit InstallationRunner(const LaunchArguments& arguments, QObject* parent = nullptr);

    void start();

signals:
    void finished(int exitCode);

private:
    void pollProduct();
    void runPackage();
    void onPackageFinished(int exitCode, QProcess::ExitStatus status);
    void onPackageError(QProcess::ProcessError error);
    void restartProduct();
    void finish(int exitCode);

    LaunchArguments m_arguments;
    QTimer m_pollTimer;
    QElapsedTimer m_waited;
    HeldPackage m_heldPackage;
    QProcess m_package;
    bool m_done = false;
};
