#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

class QuickWidget;

// Qt Quick's own interface of an item that a document made accessible, corrected for an item
// shown in a host widget. With Qt 5 such an item reports itself invisible, because the scene's
// window is never shown itself, and its top item names that window, not the widget, as its
// parent. A progress bar offers its value, which Qt 5 leaves out. This interface keeps
// everything else of Qt's, from the documents' Accessible properties; in a window of its own
// an item behaves exactly as with Qt's.
class QuickItemAccessible : public QAccessibleQuickItem
{
public:
    explicit QuickItemAccessible(QQuickItem* item);

    QAccessible::State state() const override;
    QAccessibleInterface* parent() const override;

protected:
    void* interface_cast(QAccessible::InterfaceType type) override;

private:
    // Looked up on each call: the item enters its scene after its interface is made.
    QuickWidget* host() const;
};
