#include "quickwidgetaccessible.h"

#include "quickwidget.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

QAccessibleInterface* quickWidgetFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QuickWidget") && object && object->isWidgetType())
        return new QuickWidgetAccessible(static_cast<QuickWidget*>(object));
    return nullptr;
}

} // namespace

QuickWidgetAccessible::QuickWidgetAccessible(QuickWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Client)
{
}

void QuickWidgetAccessible::install()
{
    QAccessible::installFactory(quickWidgetFactory);
}

QAccessibleInterface* QuickWidgetAccessible::scene() const
{
    return QAccessible::queryAccessibleInterface(static_cast<QuickWidget*>(widget())->quickWindow());
}

int QuickWidgetAccessible::childCount() const
{
    QAccessibleInterface* items = scene();
    return items ? items->childCount() : 0;
}

QAccessibleInterface* QuickWidgetAccessible::child(int index) const
{
    QAccessibleInterface* items = scene();
    return items ? items->child(index) : nullptr;
}

int QuickWidgetAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    QAccessibleInterface* items = scene();
    return items ? items->indexOfChild(child) : -1;
}

QAccessibleInterface* QuickWidgetAccessible::childAt(int x, int y) const
{
    QAccessibleInterface* items = scene();
    return items ? items->childAt(x, y) : nullptr;
}

QAccessibleInterface* QuickWidgetAccessible::focusChild() const
{
    // The item with the keyboard focus, or the nearest of its ancestors that a reader knows.
    QQuickItem* item = static_cast<QuickWidget*>(widget())->quickWindow()->activeFocusItem();
    for (; item; item = item->parentItem()) {
        QAccessibleInterface* itemInterface = QAccessible::queryAccessibleInterface(item);
        if (itemInterface && itemInterface->role() != QAccessible::NoRole)
            return itemInterface;
    }
    return nullptr;
}
