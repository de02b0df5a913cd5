#include "quickitemaccessible.h"

#include "quickwidget.h"
#include "quickwidgetaccessible.h"

#include <QQuickWindow>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {}

QuickWidget* QuickItemAccessible::host() const
{
    return QuickWidgetAccessible::hostOf(item()->window());
}

bool QuickItemAccessible::isReadable(QQuickItem* item)
{
    if (!QQuickItemPrivate::get(item)->isAccessible)
        return false;
    const QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item);
    return attached && !attached->ignored();
}

QList<QQuickItem*> QuickItemAccessible::shownChildren(QQuickItem* item)
{
    QList<QQuickItem*> found;
    if (!item)
        return found;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (!child->isVisible())
            continue;
        // An item the reader does not meet is passed through: its children take its place.
        if (isReadable(child))
            found.append(child);
        else
            found += shownChildren(child);
    }
    return found;
}

QAccessibleInterface* QuickItemAccessible::interfaceAt(const QList<QQuickItem*>& items, int x, int y)
{
    // Later items are drawn over earlier ones.
    for (int index = items.size() - 1; index >= 0; --index) {
        QAccessibleInterface* candidate = QAccessible::queryAccessibleInterface(items.at(index));
        if (!candidate || candidate->state().invisible)
            continue;
        if (QAccessibleInterface* deeper = candidate->childAt(x, y))
            return deeper;
        if (candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

QAccessible::State QuickItemAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    if (QuickWidget* widget = host()) {
        state.invisible = !widget->isVisible() || !item()->isVisible() || qFuzzyIsNull(item()->opacity());
        // Qt compares the item with its scene's window; on the screen it lies in the widget.
        state.offscreen = !QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).intersects(rect());
    }
    // Text that can only be read is not editable as well.
    if (state.readOnly)
        state.editable = false;
    // A document marks an item that shows work under way (the busy box's spinner) with a
    // property "busy".
    if (item()->property("busy").toBool())
        state.busy = true;
    return state;
}

QAccessibleInterface* QuickItemAccessible::parent() const
{
    QuickWidget* widget = host();
    if (!widget)
        return QAccessibleQuickItem::parent();
    // The nearest ancestor a reader meets (see shownChildren); Qt's answer for an item at the top
    // of the document would be the scene's window, which stands for the host widget here.
    for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor == widget->quickWindow()->contentItem())
            break;
        if (isReadable(ancestor))
            return QAccessible::queryAccessibleInterface(ancestor);
    }
    return QAccessible::queryAccessibleInterface(widget);
}

QRect QuickItemAccessible::rect() const
{
    QuickWidget* widget = host();
    if (!widget)
        return QAccessibleQuickItem::rect();
    // The scene fills the host widget, so a point of the scene is that point of the widget.
    const QRectF inScene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
    return QRect(widget->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

QAccessibleInterface* QuickItemAccessible::childAt(int x, int y) const
{
    if (!host())
        return QAccessibleQuickItem::childAt(x, y);
    if (item()->clip() && !rect().contains(x, y))
        return nullptr;
    return interfaceAt(shownChildren(item()), x, y);
}

int QuickItemAccessible::childCount() const
{
    return shownChildren(item()).size();
}

QAccessibleInterface* QuickItemAccessible::child(int index) const
{
    const QList<QQuickItem*> children = shownChildren(item());
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int QuickItemAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    return shownChildren(item()).indexOf(qobject_cast<QQuickItem*>(child->object()));
}

QStringList QuickItemAccessible::actionNames() const
{
    QStringList names = QAccessibleQuickItem::actionNames();
    // Qt lists a button's press action once for the role and once for the document's handler.
    names.removeDuplicates();
    // A progress bar shows progress; nothing a reader does changes it.
    if (role() == QAccessible::ProgressBar) {
        names.removeAll(QAccessibleActionInterface::increaseAction());
        names.removeAll(QAccessibleActionInterface::decreaseAction());
        names.removeAll(QAccessibleActionInterface::setFocusAction());
    }
    return names;
}

void QuickItemAccessible::doAction(const QString& actionName)
{
    if (actionNames().contains(actionName))
        QAccessibleQuickItem::doAction(actionName);
}

void QuickItemAccessible::setCurrentValue(const QVariant& value)
{
    if (role() != QAccessible::ProgressBar)
        QAccessibleQuickItem::setCurrentValue(value);
}

void* QuickItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleQuickItem::interface_cast(type);
}
