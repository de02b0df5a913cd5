#include "dialogsetup.h"

#include "darkstyle.h"
#include "dialogfont.h"
#include "imagemodule.h"
#include "quickwidgetaccessible.h"
#include "rectangleitem.h"

#include <QApplication>
#include <QFontDatabase>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtQml>

void selectDialogRendering()
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display server the window system plug-in cannot start; an explicit choice of
    // platform is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

void prepareDialogs()
{
    // The first text of the first dialog waits for the font database, which reads every font the
    // system has: a good part of the time to the first frame. It is filled on a pool thread
    // while the QML engine starts here (the database is thread-safe). The pool must be done
    // before the application object starts to go: a run that ends at once (a host that cannot be
    // reached) would otherwise fill the database while the GUI part is already gone, and abort.
    // The application runs its post routines first thing in its destructor.
    QThreadPool::globalInstance()->start([] { QFontDatabase().families(); });
    static bool s_waitRegistered = false;
    if (!s_waitRegistered) {
        s_waitRegistered = true;
        qAddPostRoutine([] { QThreadPool::globalInstance()->waitForDone(); });
    }

    registerImageModule();

    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);

    QApplication::setFont(dialogFont());

    QApplication::setStyle(new DarkStyle); // the application takes ownership

    qmlRegisterType<RectangleItem>("RectangleItem", 1, 0, "RectangleItem");

    // Before a screen reader first asks for the application, so that it finds the dialogs' own
    // accessibility from the start.
    QuickWidgetAccessible::install();
}
