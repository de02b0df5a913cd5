#include "quickitemaccessible.h"

#include "quickwidget.h"
#include "quickwidgetaccessible.h"

#include <QQuickWindow>

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {}

QuickWidget* QuickItemAccessible::host() const
{
    return QuickWidgetAccessible::hostOf(item()->window());
}

QAccessible::State QuickItemAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    if (QuickWidget* widget = host())
        state.invisible = !widget->isVisible() || !item()->isVisible() || qFuzzyIsNull(item()->opacity());
    return state;
}

QAccessibleInterface* QuickItemAccessible::parent() const
{
    // Qt's answer for an item at the top of the document is the scene's window.
    QAccessibleInterface* parentInterface = QAccessibleQuickItem::parent();
    QuickWidget* widget = host();
    if (widget && parentInterface && parentInterface->object() == widget->quickWindow())
        return QAccessible::queryAccessibleInterface(widget);
    return parentInterface;
}

void* QuickItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleQuickItem::interface_cast(type);
}
