#pragma once

#include <QPoint>
#include <QString>

class QQuickItem;
class QWidget;
class QuickWidget;

// Drives a hosted document as a person would: finds an item by its object name and clicks the
// widget at the item's centre.
namespace dialogdriver {

QuickWidget* hostOf(QWidget* dialog);
QQuickItem* item(QuickWidget* host, const QString& objectName);
// The item's centre in the host widget's coordinates.
QPoint centreOf(QuickWidget* host, QQuickItem* item);
void click(QuickWidget* host, const QPoint& at);
// Shows the dialog and waits until its scene has been rendered once.
bool showAndRender(QWidget* dialog);

} // namespace dialogdriver
