/*
 * Entry point of the installation process. It sets up crash dumps and a timestamped log, and marks
 * the folder it runs from as in use for as long as main runs. It then parses the arguments,
 * refusing to go on if they are wrong. Finally it hands control to InstallationRunner inside the
 * event loop, and the runner's exit code becomes the process's own.
 */
#include "crashdump.h"
#include "installationrunner.h"
#include "launcharguments.h"
#include "logfiles.h"
#include "logmanager.h"
#include "runfolderuse.h"
#include "scopetrace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    installCrashDump();

    LogManager logManager;
    const QString logDir = getLogPath() + "/InstallationProcess";
    logManager.InitLog(
        logDir,
        QString("InstallationProcess_Log_%1").arg(QDateTime::currentDateTime().toString("yyyyMMddhhmmss")),
        true);
    removeOldLogFiles(12, logDir);

    ScopeTrace trace("InstallationProcess::main");
    qDebug() << "InstallationProcess arguments:" << app.arguments().mid(1);

    // The folder the updater copied us into stays while we run; the next updater removes it once
    // nobody holds it.
    RunFolderUse folderUse;
    const QString ownFolder = QCoreApplication::applicationDirPath();
    // Only a folder named as a run folder is held. Failing to hold it is logged but does not stop
    // the installation.
    if (RunFolderUse::isRunFolderName(QDir(ownFolder).dirName())) {
        QString error;
        if (!folderUse.hold(ownFolder, &error))
            qDebug().noquote() << "this run's folder is not marked in use:" << error;
    }

    LaunchArguments arguments;
    if (!arguments.parse(app.arguments())) {
        const QString message = "InstallationProcess: cannot install: " + arguments.error();
        qDebug().noquote() << message;
        // Whoever started us by hand should not have to go looking for the log to see why.
        std::fprintf(stderr, "%s\n", qPrintable(message));
        // Returns before the event loop starts, so no installation record is written for bad
        // arguments.
        return InstallationRunner::BadArguments;
    }
    qDebug().noquote() << "package:" << arguments.packagePath();
    qDebug().noquote() << "product:" << arguments.productPath();
    qDebug().noquote() << "exeFile:" << arguments.exeFile();
    qDebug().noquote() << "language:" << arguments.language();
    qDebug() << "style entries:" << arguments.styleMap().size();
    qDebug() << "time-out ms:" << arguments.timeoutMs();

    InstallationRunner runner(arguments);
    // finished(int) feeds QCoreApplication::exit, so the runner's exit code is what app.exec()
    // returns.
    QObject::connect(&runner, &InstallationRunner::finished, &app, &QCoreApplication::exit);
    // Deferred until exec() runs, because the runner can finish synchronously inside start().
    // QCoreApplication::exit does nothing when no event loop is running, so an early exit would
    // otherwise be lost.
    QTimer::singleShot(0, &runner, &InstallationRunner::start);
    return app.exec();
}
