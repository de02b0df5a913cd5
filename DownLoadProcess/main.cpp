/*
 * Starts the download worker: it sets up crash dumps and a per-run log, checks that the second
 * argument is a ws URL, and runs the event loop until the worker ends it, returning the loop's
 * exit code.
 */
#include "downloadworker.h"

#include "crashdump.h"
#include "logfiles.h"
#include "logmanager.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QNetworkProxyFactory>
#include <QUrl>

// The download worker: DownLoadProcess.exe <client name> <ws://127.0.0.1:port> [three more]
int main(int argc, char* argv[])
{
    // Should the updater die without closing our connection, the system still ends us.
    platform::endWithParent();
    QCoreApplication app(argc, argv);
    installCrashDump();

    LogManager logManager;
    const QString logDir = getLogPath() + "/DownLoadProcess";
    // The log name carries both the start time and the process id, so two runs started in the same
    // second still write separate files.
    logManager.InitLog(logDir,
                       QString("DownLoadProcess_Log_%1_%2")
                           .arg(QDateTime::currentDateTime().toString("yyyyMMddhhmmss"))
                           .arg(QCoreApplication::applicationPid()),
                       true);
    removeOldLogFiles(12, logDir);

    const QStringList args = app.arguments();
    qDebug() << "DownLoadProcess" << args.mid(1);
    if (args.size() < 3) {
        qDebug() << "usage: DownLoadProcess.exe <client name> <server url>";
        // Bad arguments exit with 2, which keeps them apart from the 0 and 1 that the worker
        // passes to exit.
        return 2;
    }
    const QUrl serverUrl(args.at(2));
    if (!serverUrl.isValid() || serverUrl.scheme() != "ws") {
        qDebug() << "not a server url:" << args.at(2);
        return 2;
    }

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DownloadWorker worker(args.at(1), serverUrl);
    const int code = app.exec();
    qDebug() << "DownLoadProcess exits with" << code;
    return code;
}
