#include "quickwidgetaccessible.h"

#include "applicationaccessible.h"
#include "dialogaccessible.h"
#include "messagetipbase.h"
#include "quickitemaccessible.h"
#include "quickwidget.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQuick/private/qquickaccessibleattached_p.h>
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
    if (object == qApp)
        return new ApplicationAccessible;
    if (className == QLatin1String("QuickWidget") && object->isWidgetType())
        return new QuickWidgetAccessible(static_cast<QuickWidget*>(object));
    if (auto* dialog = qobject_cast<MessageTipBase*>(object))
        return new DialogAccessible(dialog);
    // As Qt Quick does: only the items that a document made accessible (and their ancestors).
    // The interface is made while the document is created, before its items are in a scene.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new QuickItemAccessible(item);
}

// The host widget announces the focused item of its scene whenever it takes the keyboard.
class FocusAnnouncer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // The widget's own focus event, for the widget, follows this one, and the item's
            // focus event from its scene came earlier still (the dialog puts the focus on its
            // button before its window is active): a reader would hear the filler last and the
            // button never. Once the widget's event is out, the focused item is named again.
            QPointer<QuickWidget> widget = static_cast<QuickWidget*>(watched);
            QTimer::singleShot(0, widget, [widget] {
                if (!widget || !widget->hasFocus())
                    return;
                if (QAccessibleInterface* focused = QuickWidgetAccessible::focusedItem(widget)) {
                    QAccessibleEvent announce(focused, QAccessible::Focus);
                    QAccessible::updateAccessibility(&announce);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QuickWidgetAccessible::QuickWidgetAccessible(QuickWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Client)
{
}

QuickWidget* QuickWidgetAccessible::hostOf(const QQuickWindow* scene)
{
    return hosts().value(scene);
}

void QuickWidgetAccessible::install()
{
    // Last in the list, so asked first.
    QAccessible::removeFactory(hostedFactory);
    QAccessible::installFactory(hostedFactory);
}

void QuickWidgetAccessible::attach(QuickWidget* widget)
{
    const QQuickWindow* window = widget->quickWindow();
    hosts().insert(window, widget);
    QObject::connect(widget, &QObject::destroyed, [window] { hosts().remove(window); });
    widget->installEventFilter(new FocusAnnouncer(widget));
    install();
}

void QuickWidgetAccessible::silenceIgnoredItems(QuickWidget* widget)
{
    QList<QQuickItem*> pending{widget->quickWindow()->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        pending += item->childItems();
        QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item);
        if (attached && attached->ignored())
            QObject::disconnect(item, nullptr, attached, nullptr);
    }
}

int QuickWidgetAccessible::childCount() const
{
    return QuickItemAccessible::shownChildren(
               static_cast<QuickWidget*>(widget())->quickWindow()->contentItem())
        .size();
}

QAccessibleInterface* QuickWidgetAccessible::child(int index) const
{
    const QList<QQuickItem*> children =
        QuickItemAccessible::shownChildren(static_cast<QuickWidget*>(widget())->quickWindow()->contentItem());
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int QuickWidgetAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    return QuickItemAccessible::shownChildren(
               static_cast<QuickWidget*>(widget())->quickWindow()->contentItem())
        .indexOf(qobject_cast<QQuickItem*>(child->object()));
}

QAccessibleInterface* QuickWidgetAccessible::childAt(int x, int y) const
{
    return QuickItemAccessible::interfaceAt(
        QuickItemAccessible::shownChildren(static_cast<QuickWidget*>(widget())->quickWindow()->contentItem()),
        x, y);
}

QAccessibleInterface* QuickWidgetAccessible::focusChild() const
{
    return focusedItem(static_cast<QuickWidget*>(widget()));
}

QAccessibleInterface* QuickWidgetAccessible::focusedItem(QuickWidget* widget)
{
    QQuickItem* item = widget->quickWindow()->activeFocusItem();
    for (; item; item = item->parentItem()) {
        if (!QuickItemAccessible::isReadable(item))
            continue;
        if (QAccessibleInterface* itemInterface = QAccessible::queryAccessibleInterface(item))
            return itemInterface;
    }
    return nullptr;
}
