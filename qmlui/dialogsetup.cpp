#include "dialogsetup.h"

#include "darkstyle.h"
#include "imagemodule.h"
#include "rectangleitem.h"

#include <QApplication>
#include <QFont>
#include <QQuickWindow>
#include <QtQml>

void prepareDialogs()
{
    registerImageModule();

    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);

    QFont font("Microsoft YaHei", 12, -1, false);
    font.setWeight(QFont::Normal);
    QApplication::setFont(font);

    QApplication::setStyle(new DarkStyle); // the application takes ownership

    qmlRegisterType<RectangleItem>("RectangleItem", 1, 0, "RectangleItem");
}
