/*
 * Passes each text to the hosted document as a named event on the host widget's bridge; the
 * document shows the text it receives.
 */
#include "messagetipbox.h"

#include "qmleventmanager.h"
#include "quickwidget.h"

MessageTipBox::MessageTipBox(QWidget* parent)
    : MessageTipBase(QStringLiteral("qrc:/qml/MessageBox.qml"), parent)
{
}

MessageTipBox::~MessageTipBox() = default;

void MessageTipBox::setContextText(QString text)
{
    QmlEventManager::forWidget(quickWidgetOf)->sendToQml(QStringLiteral("MessageBox_setContextText"), text);
}

void MessageTipBox::setContext2Text(QString text)
{
    QmlEventManager::forWidget(quickWidgetOf)->sendToQml(QStringLiteral("MessageBox_setContext2Text"), text);
}

void MessageTipBox::setButtonRightText(QString text)
{
    QmlEventManager::forWidget(quickWidgetOf)
        ->sendToQml(QStringLiteral("MessageBox_setButtonRightText"), text);
}

void MessageTipBox::setButtonLeftText(QString text)
{
    // The document matches this event by its exact name, "MessageBox_setButtonleftText", letter
    // case included.
    QmlEventManager::forWidget(quickWidgetOf)
        ->sendToQml(QStringLiteral("MessageBox_setButtonleftText"), text);
}
