/*
 * Four lookup tables, for colours, font sizes, picture paths and free variants, sit behind one
 * instance that is never freed. Each getter that takes a default returns that default for a
 * missing name, and each setter replaces any older value. splitGradientColors adds three derived
 * keys for each colour entry of the variant table, so it has to run after setVariants, which
 * replaces the whole table and would drop them.
 */
#include "globalstyle.h"

#include <QStringList>

GlobalStyle* GlobalStyle::instance()
{
    // Never destroyed: the progress and retry boxes live until the process ends, and their
    // documents would re-evaluate every style binding against a vanished dictionary at exit.
    static GlobalStyle* style = new GlobalStyle;
    return style;
}

QColor GlobalStyle::getColor(QString name, QColor color)
{
    return colors.value(name, color);
}

QColor GlobalStyle::getColor(QString name)
{
    // A missing name gives a default-constructed, invalid QColor.
    return colors.value(name);
}

void GlobalStyle::setColor(QString name, QColor color)
{
    colors.insert(name, color);
}

int GlobalStyle::getFontSize(QString name, int val)
{
    return fontSizes.value(name, val);
}

int GlobalStyle::getFontSize(QString name)
{
    // A missing name gives 0.
    return fontSizes.value(name, 0);
}

void GlobalStyle::setFontSize(QString name, int val)
{
    fontSizes.insert(name, val);
}

QString GlobalStyle::getImgPath(QString name, QString path)
{
    return imgPaths.value(name, path);
}

QString GlobalStyle::getImgPath(QString name)
{
    return imgPaths.value(name);
}

void GlobalStyle::setImgPath(QString name, QString path)
{
    imgPaths.insert(name, path);
}

QVariant GlobalStyle::getVariant(QString name, QVariant var)
{
    return variants.value(name, var);
}

void GlobalStyle::setVariant(QString name, QVariant var)
{
    variants.insert(name, var);
}

void GlobalStyle::setVariants(QVariantMap map)
{
    variants = map;
}

QVariantMap GlobalStyle::getVariants() const
{
    return variants;
}

void GlobalStyle::splitGradientColors()
{
    // The word for colour marks the keys whose value is a colour or a gradient triple.
    static const QString colourWord = QStringLiteral("颜色");
    // Derived entries are gathered apart and only merged once every colour key has been read.
    QMap<QString, QVariant> derived;
    const QStringList keys = variants.keys();
    for (const QString& key : keys) {
        if (!key.contains(colourWord))
            continue;
        const QString text = variants.value(key).toString();
        const QStringList parts = text.split(',', Qt::KeepEmptyParts);
        // For example, "#000000,#FFFFFF,horizontal" gives the two colours "#000000" and "#FFFFFF"
        // and the orientation "horizontal". "#123456", or "a,b,diagonal", puts the whole text in
        // both colour keys with the orientation "vertical".
        if (parts.size() == 3 && (parts[2] == "vertical" || parts[2] == "horizontal")) {
            derived.insert(key + "_gradientColor1", parts[0]);
            derived.insert(key + "_gradientColor2", parts[1]);
            derived.insert(key + "_orientation", parts[2]);
        } else {
            derived.insert(key + "_gradientColor1", text);
            derived.insert(key + "_gradientColor2", text);
            derived.insert(key + "_orientation", QStringLiteral("vertical"));
        }
    }
    for (auto it = derived.cbegin(); it != derived.cend(); ++it)
        variants.insert(it.key(), it.value());
}
