#include "quickwidgetaccessible.h"

#include "quickitemaccessible.h"
#include "quickwidget.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// The host widget of each scene window; GUI thread only.
QHash<const QQuickWindow*, QuickWidget*>& hosts()
{
    static QHash<const QQuickWindow*, QuickWidget*> byWindow;
    return byWindow;
}

QAccessibleInterface* hostedFactory(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    if (className == QLatin1String("QuickWidget") && object->isWidgetType())
        return new QuickWidgetAccessible(static_cast<QuickWidget*>(object));
    // As Qt Quick does: only the items that a document made accessible (and their ancestors).
    // The interface is made while the document is created, before its items are in a scene.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new QuickItemAccessible(item);
}

} // namespace

QuickWidgetAccessible::QuickWidgetAccessible(QuickWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Client)
{
}

QuickWidget* QuickWidgetAccessible::hostOf(const QQuickWindow* scene)
{
    return hosts().value(scene);
}

void QuickWidgetAccessible::attach(QuickWidget* widget)
{
    const QQuickWindow* window = widget->quickWindow();
    hosts().insert(window, widget);
    QObject::connect(widget, &QObject::destroyed, [window] { hosts().remove(window); });
    // Last in the list, so asked first.
    QAccessible::removeFactory(hostedFactory);
    QAccessible::installFactory(hostedFactory);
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
        if (QAccessibleInterface* itemInterface = QAccessible::queryAccessibleInterface(item))
            return itemInterface;
    }
    return nullptr;
}
