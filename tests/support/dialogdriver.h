#pragma once

#include <QPoint>
#include <QString>

class QQuickItem;
class QWidget;
class QuickWidget;

// Drives a dialog's document in this process as a person would: finds an item by its object name
// and clicks the widget at the item's centre with the mouse. (A dialog of another process is
// clicked on a virtual display instead: virtualdisplay.h.)
namespace dialogdriver {

QuickWidget* hostOf(QWidget* dialog);
QQuickItem* item(QuickWidget* host, const QString& objectName);
// The item's centre in the host widget's coordinates.
QPoint centreOf(QuickWidget* host, QQuickItem* item);
void click(QuickWidget* host, const QPoint& at);
// Clicks the document's item with this object name at its centre, as a person would. False when
// the item is missing, hidden, or its centre lies outside the widget.
bool clickItem(QWidget* dialog, const QString& objectName);
// Shows the dialog and waits until its scene has been rendered once.
bool showAndRender(QWidget* dialog);

} // namespace dialogdriver
