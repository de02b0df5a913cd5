#pragma once

#include <QAccessibleWidget>

class MessageTipBase;

// A dialog of the updater as a screen reader meets it: modal, as every one of them stands alone
// on screen and waits for an answer; an alert when it reports a failure
// (MessageTipBase::setAlert); busy while its document says so (the busy box).
class DialogAccessible : public QAccessibleWidget
{
public:
    explicit DialogAccessible(MessageTipBase* dialog);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
};
