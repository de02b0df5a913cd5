#pragma once

#include <QStringList>

class MessageTipBase;

// Why the dialog's document, or a module it imports, could not be loaded: one line per error, or
// none when the dialog can be shown. A dialog that did not load is an empty window nobody can
// answer, so the run must not show it.
QStringList dialogLoadErrors(MessageTipBase& dialog);
