#pragma once

#include <QAccessibleObject>
#include <QObjectList>

// The application as a screen reader meets it: Qt's, with only the windows a person sees. The
// scene window of each host widget is left out (its items are found under the widget, in the
// dialog), and so are windows that are hidden, such as a kept dialog between its showings.
class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    static QObjectList shownWindows();
};
