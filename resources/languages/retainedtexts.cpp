// Texts every catalogue keeps although no code of the updater shows them: the product's tray
// menu shares its captions with these catalogues, and the remaining-time rules never count a
// single hour. This file is lupdate input only, never compiled: naming the texts here keeps
// lupdate from dropping their entries.
#include <QtGlobal>

static const char* const retainedTexts[] = {
    QT_TRANSLATE_NOOP("TrayWidget", "Home"),
    QT_TRANSLATE_NOOP("TrayWidget", "Quit"),
    QT_TRANSLATE_NOOP("VersionUpdate", "about one hour"),
};
