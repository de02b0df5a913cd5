/*
 * Checks the dialog's QQuickWidget and reports why it failed to load; an empty list means it can
 * be shown.
 */
#include "dialogloaderrors.h"

#include "messagetipbase.h"

#include <QQmlError>
#include <QQuickWidget>

QStringList dialogLoadErrors(MessageTipBase& dialog)
{
    QStringList errors;
    const auto* view = dialog.findChild<QQuickWidget*>();
    if (!view)
        return {"the dialog has no document"};
    // A view that loaded and has a root object yields the empty list.
    if (view->status() != QQuickWidget::Error && view->rootObject())
        return errors;
    for (const QQmlError& error : view->errors())
        errors << error.toString();
    // A failed view with no QML errors still gets one line, so callers never see an empty list for
    // a failure.
    if (errors.isEmpty())
        errors << QString("%1 did not load").arg(view->source().toString());
    return errors;
}
