#pragma once

#include <QAccessibleWidget>

class QuickWidget;

// What a screen reader finds inside a host widget: the items of its document. Qt Quick gives
// the items of a scene their accessible interfaces (from the documents' Accessible properties),
// but with Qt 5 a QQuickWidget shows none of them, as its scene lives in a window of its own
// that is never on screen. This interface puts the scene's items under the widget, so that
// they are found from the dialog's window down.
class QuickWidgetAccessible : public QAccessibleWidget
{
public:
    explicit QuickWidgetAccessible(QuickWidget* widget);

    // Makes the interface the one Qt hands out for every QuickWidget; calls after the first do
    // nothing.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QAccessibleInterface* scene() const;
};
