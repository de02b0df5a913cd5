#pragma once

// How the dialogs are drawn, chosen before the application object exists: always with the
// software scene graph (no OpenGL context is ever needed), and off screen when the system has no
// display to draw on, so that the program runs rather than aborts there.
void selectDialogRendering();

// Everything the dialogs need from the application before the first one opens, in the updater's
// start-up order: the image module's QML types, the software scene graph, the application font,
// the dark widget style and the rectangle item the buttons are drawn with. Needs the
// QApplication; call it once.
void prepareDialogs();
