// The toolkit's frame name is carried by the full catalogues only, and no code of the updater
// shows it. This file is lupdate input for those catalogues, never compiled.
#include <QtGlobal>

static const char* const framelessWindowTexts[] = {
    QT_TRANSLATE_NOOP("FramelessWindow", "Lumora toolkit"),
};
