#pragma once

#include <QObject>
#include <QSet>

class MessageTipBase;

// Keeps the set of dialogs alive in the process; each dialog enters in its constructor and
// leaves in its destructor.
class DialogManager : public QObject
{
    Q_OBJECT

public:
    static DialogManager* instance();

    void addDialog(MessageTipBase* dialog);
    void removeDialog(MessageTipBase* dialog);
    QSet<MessageTipBase*> liveDialogs() const { return dialogs; }

private:
    DialogManager() = default;

    QSet<MessageTipBase*> dialogs;
};
