/*
 * Finds an item of a dialog's QML scene by its object name and clicks it with synthesized mouse
 * events on the hosting QuickWidget. clickItem chains the steps: hostOf finds the widget, item
 * looks up the target, centreOf maps the target's centre, and click sends a move, a press and a
 * release there.
 */
#include "dialogdriver.h"

#include "quickwidget.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace dialogdriver {

QuickWidget* hostOf(QWidget* dialog)
{
    return dialog->findChild<QuickWidget*>();
}

QQuickItem* item(QuickWidget* host, const QString& objectName)
{
    QQuickItem* root = host->rootObject();
    if (!root)
        return nullptr;
    // findChild only searches below root, so the root itself is checked first.
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QQuickItem*>(objectName);
}

QPoint centreOf(QuickWidget* host, QQuickItem* item)
{
    // Scene coordinates are taken as the host widget's coordinates; host is not used.
    Q_UNUSED(host)
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(QuickWidget* host, const QPoint& at)
{
    QTest::mouseMove(host, at);
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, at);
}

bool clickItem(QWidget* dialog, const QString& objectName)
{
    QuickWidget* host = hostOf(dialog);
    QQuickItem* target = host ? item(host, objectName) : nullptr;
    if (!target || !target->isVisible())
        return false;
    const QPoint at = centreOf(host, target);
    if (!host->rect().contains(at))
        return false;
    click(host, at);
    return true;
}

bool showAndRender(QWidget* dialog)
{
    QuickWidget* host = hostOf(dialog);
    // The spy exists before show(), so a frame rendered during show() still counts.
    QSignalSpy rendered(host->quickWindow(), &QQuickWindow::afterRendering);
    dialog->show();
    return QTest::qWaitForWindowExposed(dialog) && (rendered.count() > 0 || rendered.wait(5000));
}

} // namespace dialogdriver
