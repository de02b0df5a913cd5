/*
 * Keeps one bridge per host widget in a GUI-thread map and relays named events. sendToQml and
 * sendToWidget only emit their signals. The Start, addValue and End calls let QML build a list
 * value piece by piece under one event name and hand it to the widget as a single event.
 */
#include "qmleventmanager.h"

#include "scopetrace.h"

namespace {
// GUI thread only, like the widgets it is keyed by.
QHash<QObject*, QmlEventManager*>& bridges()
{
    static QHash<QObject*, QmlEventManager*> map;
    return map;
}
} // namespace

QmlEventManager::QmlEventManager(QObject* widget) : QObject(widget) {}

QmlEventManager::~QmlEventManager()
{
    // Still set here: QObject clears the parent only after this body has run.
    bridges().remove(parent());
}

QmlEventManager* QmlEventManager::forWidget(QObject* widget)
{
    auto it = bridges().find(widget);
    if (it == bridges().end())
        it = bridges().insert(widget, new QmlEventManager(widget));
    return it.value();
}

void QmlEventManager::sendToWidget(QString eventName, QVariant value)
{
    ScopeTrace trace("QmlEventManager::sendToWidget");
    emit emitWidgetEvent(eventName, value);
}

void QmlEventManager::sendToQml(QString eventName, QVariant value)
{
    ScopeTrace trace("QmlEventManager::sendToQml");
    emit emitQmlEvent(eventName, value);
}

void QmlEventManager::sendToWidgetStart(QString eventName)
{
    ScopeTrace trace("QmlEventManager::sendToWidgetStart");
    pendingValues[eventName] = QList<QVariant>();
}

void QmlEventManager::addValue(QString eventName, QVariant value)
{
    ScopeTrace trace("QmlEventManager::addValue");
    pendingValues[eventName].append(value);
}

void QmlEventManager::sendToWidgetEnd(QString eventName)
{
    ScopeTrace trace("QmlEventManager::sendToWidgetEnd");
    const QVariantList values = pendingValues.value(eventName);
    sendToWidget(eventName, values);
    // Emptied after sending, so a later batch under the same name starts empty even without
    // sendToWidgetStart.
    pendingValues[eventName] = QList<QVariant>();
}
