#include "dialogsetup.h"

#include "darkstyle.h"
#include "imagemodule.h"
#include "rectangleitem.h"

#include <QApplication>
#include <QFont>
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
    // while the QML engine starts here (the database is thread-safe); the pool is waited for
    // before the application object goes.
    QThreadPool::globalInstance()->start([] { QFontDatabase().families(); });

    registerImageModule();

    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);

    QFont font("Microsoft YaHei", 12, -1, false);
    font.setWeight(QFont::Normal);
    QApplication::setFont(font);

    QApplication::setStyle(new DarkStyle); // the application takes ownership

    qmlRegisterType<RectangleItem>("RectangleItem", 1, 0, "RectangleItem");
}
