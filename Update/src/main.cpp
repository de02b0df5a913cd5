#include "crashdump.h"
#include "dialogsetup.h"
#include "highdpistartup.h"
#include "logfiles.h"
#include "logmanager.h"
#include "mainwindow.h"
#include "platform.h"
#include "scopetrace.h"

#include <QApplication>
#include <QDateTime>
#include <QTranslator>

int main(int argc, char* argv[])
{
    ScopeTrace trace("MainWindow::int main(int argc, char *argv[])");
    if (argc < 6)
        return -1;

    // Decided before the application object exists, while the system may still be scaling
    // the program's view of the screen.
    const platform::ScreenWidths widths = platform::primaryScreenWidths();
    HighDpiStartup highDpi(platform::useHighDpiScaling(widths.logical, widths.physical));

    selectDialogRendering();
    QApplication app(argc, argv);
    highDpi.applicationCreated();
    installCrashDump();

    // On Windows argv holds each argument in the ANSI code page, which cannot carry every
    // letter of a product's name ("Ürün Şirketi" would lose its "Ş"); Qt builds these from the
    // wide command line there, and from argv elsewhere.
    const QStringList args = QCoreApplication::arguments();
    const QString clientName = args.value(1);
    const QString serverUrl = args.value(2);
    const QString lang = args.value(3);
    QCoreApplication::setOrganizationName(args.value(4));
    QCoreApplication::setOrganizationDomain("updater.local");
    QCoreApplication::setApplicationName(args.value(5));

    LogManager logManager;
    const QString fileName =
        QString("Update_Log_%1").arg(QDateTime::currentDateTime().toString("yyyyMMddhhmmss"));
    logManager.InitLog(getLogPath() + "/Update", fileName, true);
    removeOldLogFiles(12, getLogPath() + "/Update");

    QTranslator translator;
    if (translator.load(QString("://resources/languages/%1.qm").arg(lang)))
        QCoreApplication::installTranslator(&translator);

    prepareDialogs();

    // The controller lives until the process ends; it never shows a window of its own.
    MainWindow* controller = new MainWindow(clientName, serverUrl, lang);
    controller->hide();

    return app.exec();
}
