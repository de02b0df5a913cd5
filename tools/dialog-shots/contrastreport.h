#pragma once

#include <QColor>
#include <QString>
#include <QTextStream>

// The contrast of every text of the dialogs against what lies behind it, and of the focus ring
// against the button and the background it is drawn on, for the look now in GlobalStyle (the
// built-in defaults where a key is absent), as the documents paint it: layer over layer, every
// gradient taken along its length. Parts that are transparent show `backdrop`. A text needs
// 4.5:1 and the focus ring 3:1 (WCAG 2.1 AA; the dialogs' texts are 12 and 20 pixels, not
// large text). Prints one line per pair and returns how many pairs are below their threshold.
int printContrastReport(QTextStream& out, const QColor& backdrop);
