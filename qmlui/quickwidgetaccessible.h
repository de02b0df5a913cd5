#pragma once

#include <QAccessibleWidget>

class QQuickWindow;
class QuickWidget;

// What a screen reader finds inside a host widget: the items of its document. Qt Quick gives
// the items of a scene their accessible interfaces (from the documents' Accessible properties),
// but with Qt 5 a QQuickWidget shows none of them, as its scene lives in a window of its own
// that is never on screen. This interface puts the scene's items under the widget, so that
// they are found from the dialog's window down, and the items of a host widget's scene get
// interfaces that lead back up to it (QuickItemAccessible).
class QuickWidgetAccessible : public QAccessibleWidget
{
public:
    explicit QuickWidgetAccessible(QuickWidget* widget);

    // Lets Qt hand out these interfaces for the widget and the items of its scene. Call it
    // before the widget loads its document: Qt makes an item's interface as soon as the
    // document gives the item Accessible properties, and keeps it.
    static void attach(QuickWidget* widget);

    // The host widget whose scene this is; null for a window of its own.
    static QuickWidget* hostOf(const QQuickWindow* scene);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QAccessibleInterface* scene() const;
};
