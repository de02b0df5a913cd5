/*
 * Sends the progress fraction and the remaining-time text to the hosted document as named events
 * on the host widget's bridge.
 */
#include "progressbox.h"

#include "qmleventmanager.h"
#include "quickwidget.h"

ProgressBox::ProgressBox(QWidget* parent) : MessageTipBase(QStringLiteral("qrc:/qml/ProgressBox.qml"), parent)
{
}

ProgressBox::~ProgressBox() = default;

void ProgressBox::setProgressValue(double value)
{
    // The value goes out as the double it was given, unscaled.
    QmlEventManager::forWidget(quickWidgetOf)
        ->sendToQml(QStringLiteral("ProgressBox_setProgressValue"), value);
}

void ProgressBox::setTimeRemaining(QString text)
{
    QmlEventManager::forWidget(quickWidgetOf)
        ->sendToQml(QStringLiteral("ProgressBox_setTimeRemaining"), text);
}
