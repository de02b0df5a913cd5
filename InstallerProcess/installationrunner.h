#pragma once

#include "heldpackage.h"
#include "installationrecord.h"
#include "launcharguments.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

class StartFailure;

// The launcher's one job: wait for the product to close (or for the time-out), run the installer
// package to its end, and start the product again. How the run ended is left in the private
// folder for the next run of the updater (InstallationRecord).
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
        // The system did not start the package (StartFailure names why); nothing was deleted.
        Declined = 5,
        NotAProgram = 6,
        PackageMissing = 7,
        AccessDenied = 8,
        ElevationRequired = 9,
        NotStarted = 10,
    };

    explicit InstallationRunner(const LaunchArguments& arguments, QObject* parent = nullptr);

    void start();

    // Where the record of the run goes; the private folder's unless a test says otherwise.
    void setRecordPath(const QString& path) { m_recordPath = path; }

signals:
    void finished(int exitCode);

private:
    void pollProduct();
    void runPackage();
    void onPackageFinished(int exitCode, QProcess::ExitStatus status);
    void onPackageError(QProcess::ProcessError error);
#ifdef Q_OS_WIN
    void runThroughShell();
#endif
    void failStart(const StartFailure& failure);
    void restartProduct();
    // Ends the run with this exit code, leaving its record for the next updater.
    void finish(int exitCode, InstallationRecord::Outcome outcome, const QString& detail);
    void writeRecord(InstallationRecord::Outcome outcome, const QString& detail);

    LaunchArguments m_arguments;
    QTimer m_pollTimer;
    QElapsedTimer m_waited;
    HeldPackage m_heldPackage;
    QProcess m_package;
    QString m_recordPath;
    // Filled in as the run goes, written once at its end.
    InstallationRecord m_record;
    bool m_done = false;
};
