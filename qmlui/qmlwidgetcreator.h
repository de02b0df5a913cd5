#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QWidget;
class QuickWidget;

// Builds the host widgets of the QML documents.
class QmlWidgetCreator
{
public:
    // A new host widget showing source, with "quickWidget", "eventManager", "quickRoot" and
    // "globalStyle" published to the document, then contextProperties (which may replace
    // them). The caller owns the result through parent.
    static QuickWidget* createQmlWidget(QString source, QHash<QString, QObject*> contextProperties,
                                        QWidget* parent);
    static QuickWidget* createQmlWidget(QString source, QWidget* parent);
};
