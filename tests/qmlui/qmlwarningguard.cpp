/*
 * Collects QML warnings while a QmlWarningGuard lives: the constructor installs the static handler
 * and keeps the one it replaced, which the destructor restores. Matching messages go into a list
 * shared behind recordLock, and every message is passed on. Only clear() empties the list.
 */
#include "qmlwarningguard.h"

#include "imagemodule.h"
#include "rectangleitem.h"

#include <QMutexLocker>
#include <QtQml>

namespace {
QMutex recordLock;
QStringList recorded;
QmlWarningGuard* activeGuard = nullptr;
QtMessageHandler chained = nullptr;

bool comesFromQml(const QMessageLogContext& context, const QString& message)
{
    // A message without a category is judged by its text alone.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    return message.contains(QLatin1String("qrc:/")) ||
           message.contains(QLatin1String("qml"), Qt::CaseInsensitive) ||
           category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qml")) ||
           category.startsWith(QLatin1String("js"));
}
} // namespace

QmlWarningGuard::QmlWarningGuard()
{
    activeGuard = this;
    previous = qInstallMessageHandler(&QmlWarningGuard::handler);
    chained = previous;
}

QmlWarningGuard::~QmlWarningGuard()
{
    qInstallMessageHandler(previous);
    activeGuard = nullptr;
}

QStringList QmlWarningGuard::warnings() const
{
    QMutexLocker locker(&recordLock);
    return recorded;
}

void QmlWarningGuard::clear()
{
    QMutexLocker locker(&recordLock);
    recorded.clear();
}

void QmlWarningGuard::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages are never recorded, nor anything while no guard is active.
    if (type != QtDebugMsg && type != QtInfoMsg && activeGuard && comesFromQml(context, message)) {
        QMutexLocker locker(&recordLock);
        recorded.append(message);
    }
    // Recorded or not, each message still reaches the previously installed handler.
    if (chained)
        chained(type, context, message);
}

void registerDialogTypes()
{
    registerImageModule();
    qmlRegisterType<RectangleItem>("RectangleItem", 1, 0, "RectangleItem");
}
