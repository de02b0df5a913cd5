#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// The message bridge between one hosted QML document and the widget side. Both directions
// carry an event name and one value; there is exactly one bridge per host widget.
class QmlEventManager : public QObject
{
    Q_OBJECT

public:
    ~QmlEventManager() override;

    // The bridge of widget, made on first use as a child of widget.
    static QmlEventManager* forWidget(QObject* widget);

signals:
    void emitWidgetEvent(QString eventName, QVariant value);
    void emitQmlEvent(QString eventName, QVariant value);

public:
    Q_INVOKABLE void sendToWidget(QString eventName, QVariant value);
    Q_INVOKABLE void sendToQml(QString eventName, QVariant value);
    Q_INVOKABLE void sendToWidgetStart(QString eventName);
    Q_INVOKABLE void addValue(QString eventName, QVariant value);
    Q_INVOKABLE void sendToWidgetEnd(QString eventName);

private:
    explicit QmlEventManager(QObject* widget);

    QHash<QString, QList<QVariant>> pendingValues;
};
