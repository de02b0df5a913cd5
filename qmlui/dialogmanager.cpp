/*
 * One function-local instance for the whole process; adding a dialog twice keeps one entry, and
 * removing an absent one does nothing.
 */
#include "dialogmanager.h"

DialogManager* DialogManager::instance()
{
    static DialogManager manager;
    return &manager;
}

void DialogManager::addDialog(MessageTipBase* dialog)
{
    dialogs.insert(dialog);
}

void DialogManager::removeDialog(MessageTipBase* dialog)
{
    dialogs.remove(dialog);
}
