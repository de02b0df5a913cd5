/*
 * Reports a MessageTipBase dialog to assistive tools, reading its alert and busy flags on every
 * query, so role and state follow the dialog as it changes; modal is always set.
 */
#include "dialogaccessible.h"

#include "messagetipbase.h"

DialogAccessible::DialogAccessible(MessageTipBase* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

QAccessible::Role DialogAccessible::role() const
{
    return static_cast<MessageTipBase*>(widget())->isAlert() ? QAccessible::AlertMessage
                                                             : QAccessible::Dialog;
}

QAccessible::State DialogAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const auto* dialog = static_cast<MessageTipBase*>(widget());
    state.modal = true;
    state.busy = dialog->isBusy();
    return state;
}
