#pragma once

// Everything the dialogs need from the application before the first one opens, in the updater's
// start-up order: the image module's QML types, the software scene graph, the application font,
// the dark widget style and the rectangle item the buttons are drawn with. Needs the
// QApplication; call it once.
void prepareDialogs();
