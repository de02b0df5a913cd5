#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records every warning that comes from a QML document or the QML engine while it lives, so a
// test can fail on a document that loads with a complaint. Other messages go on to the handler
// that was installed before.
class QmlWarningGuard
{
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard&) = delete;
    QmlWarningGuard& operator=(const QmlWarningGuard&) = delete;

    QStringList warnings() const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler previous = nullptr;
};

// Registers the QML types the dialogs need, as the program's start-up does.
void registerDialogTypes();
