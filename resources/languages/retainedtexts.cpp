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

// Qt's own switch for the writing direction: the Arabic catalogue answers "RTL", which turns the
// application's layout direction, and with it the alignment of every dialog line, right to left.
// The other catalogues leave it untranslated and stay left to right.
static const struct
{
    const char* source;
    const char* comment;
} directionText[] = {
    QT_TRANSLATE_NOOP3("QGuiApplication", "QT_LAYOUT_DIRECTION",
                       "Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in "
                       "right-to-left languages (such as Hebrew and Arabic) to get proper widget layout."),
};
