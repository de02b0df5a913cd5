#pragma once

#include <QAccessibleWidget>

class QQuickWindow;
class QuickWidget;

// What a screen reader finds inside a host widget: the items of its document. Qt Quick gives
// the items of a scene their accessible interfaces (from the documents' Accessible properties),
// but with Qt 5 a QQuickWidget shows none of them, as its scene lives in a window of its own
// that is never on screen. This interface puts the scene's items under the widget, so that
// they are found from the dialog's window down, and the items of a host widget's scene get
// interfaces that lead back up to it (QuickItemAccessible). The scene's own window is left out
// of the application's windows (ApplicationAccessible), so each item has one parent.
class QuickWidgetAccessible : public QAccessibleWidget
{
public:
    explicit QuickWidgetAccessible(QuickWidget* widget);

    // Lets Qt hand out the interfaces of this library: the application's, the dialogs', the host
    // widgets' and those of the items of their scenes. Call it before the first interface is
    // asked for; more calls do nothing.
    static void install();
    // Makes widget a host whose scene a reader finds under it. Call it before the widget loads
    // its document: Qt makes an item's interface as soon as the document gives the item
    // Accessible properties, and keeps it.
    static void attach(QuickWidget* widget);

    // Items of the loaded document that it marks Accessible.ignored send no accessibility events
    // (a control inside another, such as the slider that draws the progress bar, would otherwise
    // report its value changes as an unnamed control of its own).
    static void silenceIgnoredItems(QuickWidget* widget);

    // The host widget whose scene this is; null for a window of its own.
    static QuickWidget* hostOf(const QQuickWindow* scene);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item with the keyboard focus, or the nearest of its ancestors that a reader knows.
    static QAccessibleInterface* focusedItem(QuickWidget* widget);
};
