/*
 * The application's accessible children are the windows shownWindows lists afresh on each call:
 * visible top-level windows that are neither popups nor the desktop, minus the scene windows
 * QuickWidgetAccessible names a host for. childCount, child and indexOfChild all index that same
 * list, so an index from one matches the others only while the set of windows stays the same
 * between calls.
 */
#include "applicationaccessible.h"

#include "quickwidgetaccessible.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

QObjectList ApplicationAccessible::shownWindows()
{
    QObjectList windows;
    const QWindowList topLevels = QGuiApplication::topLevelWindows();
    for (QWindow* window : topLevels) {
        if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::Desktop)
            continue;
        if (QuickWidgetAccessible::hostOf(qobject_cast<QQuickWindow*>(window)))
            continue;
        QAccessibleInterface* root = window->accessibleRoot();
        if (root && root->object())
            windows.append(root->object());
    }
    return windows;
}

int ApplicationAccessible::childCount() const
{
    return shownWindows().size();
}

QAccessibleInterface* ApplicationAccessible::child(int index) const
{
    const QObjectList windows = shownWindows();
    // A negative or too large index gives null.
    if (index < 0 || index >= windows.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(windows.at(index));
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    return shownWindows().indexOf(child->object());
}
