#include "highdpistartup.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {
// The platform plug-in reads its options from this variable when it starts.
const char platformVariable[] = "QT_QPA_PLATFORM";
} // namespace

HighDpiStartup::HighDpiStartup(bool qtScaling)
{
    if (qtScaling) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
#ifdef Q_OS_WIN
        // The dialogs are laid out in whole pixels at 96 DPI; 1.25 and 1.5 keep them at the size
        // the user chose for everything else on the screen.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
        return;
    }
#ifdef Q_OS_WIN
    // A platform chosen by whoever started us is left alone.
    if (qEnvironmentVariableIsEmpty(platformVariable)) {
        qputenv(platformVariable, "windows:dpiawareness=0");
        platformOptionSet = true;
    }
#endif
}

void HighDpiStartup::applicationCreated()
{
    // The launcher and the installer it starts are programs of their own: an installer built
    // with Qt must not come up DPI-unaware because of us.
    if (platformOptionSet)
        qunsetenv(platformVariable);
    platformOptionSet = false;
}
