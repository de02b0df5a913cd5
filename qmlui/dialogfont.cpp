#include "dialogfont.h"

#include <QFontDatabase>
#include <QStringList>

QFont dialogFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"), 12, -1, false);
    font.setWeight(QFont::Normal);
    // Without a list, a missing family falls through to the first family that covers the
    // script, which on a Windows machine without it is the alphabetically first face (a serif
    // one under Wine).
    QStringList families{font.family(), QStringLiteral("Segoe UI")};
    const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!systemFamily.isEmpty() && !families.contains(systemFamily))
        families << systemFamily;
    font.setFamilies(families);
    return font;
}
