#pragma once

#include <QList>
#include <QtQuick/private/qaccessiblequickitem_p.h>

class QuickWidget;

// Qt Quick's own interface of an item that a document made accessible, corrected for an item
// shown in a host widget. With Qt 5 such an item reports itself invisible, because the scene's
// window is never shown itself, its top item names that window, not the widget, as its parent,
// and its rectangle is placed relative to the dialog rather than on the screen. A progress bar
// offers its value, which Qt 5 leaves out, and no actions that would change it. Items hidden
// or marked ignored by the document are left out of the tree, and no action is listed twice.
// Everything else is Qt's, from the documents' Accessible properties; in a window of its own
// an item behaves exactly as with Qt's.
class QuickItemAccessible : public QAccessibleQuickItem
{
public:
    explicit QuickItemAccessible(QQuickItem* item);

    QAccessible::State state() const override;
    QAccessibleInterface* parent() const override;
    QRect rect() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void setCurrentValue(const QVariant& value) override;
    void doAction(const QString& actionName) override;

    // Whether a reader meets the item: the document gave it Accessible properties and did not
    // mark it ignored. Qt makes the ancestors of such items accessible too, as unnamed fillers;
    // a reader passes through them.
    static bool isReadable(QQuickItem* item);
    // The items a reader meets under item: the nearest readable descendants that are shown, in
    // the document's order.
    static QList<QQuickItem*> shownChildren(QQuickItem* item);
    // Of interfaces, the one under the screen point (x, y), searching the deepest first.
    static QAccessibleInterface* interfaceAt(const QList<QQuickItem*>& items, int x, int y);

protected:
    void* interface_cast(QAccessible::InterfaceType type) override;

private:
    // Looked up on each call: the item enters its scene after its interface is made.
    QuickWidget* host() const;
};
