// The product's tray menu shares its captions with the updater's catalogues, although no code
// of the updater shows them. This file is lupdate input only, never compiled: naming the texts
// here keeps lupdate from dropping their entries from every catalogue.
#include <QtGlobal>

static const char *const trayWidgetTexts[] = {
    QT_TRANSLATE_NOOP("TrayWidget", "Home"),
    QT_TRANSLATE_NOOP("TrayWidget", "Quit"),
};
