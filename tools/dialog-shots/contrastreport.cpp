/*
 * Finds, for the look now in GlobalStyle, the worst contrast of each dialog text and of the focus
 * ring against every colour its background can show. It prints one line per pair and returns how
 * many fall short. A background is a bottom-to-top list of Layers. along samples each gradient
 * into colours, shownColours lays every sample of each layer over every colour beneath it,
 * starting from the backdrop, and ratio compares each result with the foreground laid over it. The
 * minimum over all those combinations is checked against 4.5 for text or 3.0 for the ring.
 */
#include "contrastreport.h"

#include "globalstyle.h"

#include <QList>
#include <QStringList>
#include <QtMath>
#include <algorithm>
#include <functional>

namespace {

// A painted layer: the colours it takes along its length (one for a flat fill), with alpha.
struct Layer
{
    QList<QColor> colours;
    QString label;
};

QString style(const QString& key, const QString& fallback)
{
    return GlobalStyle::instance()->getVariant(key, fallback).toString();
}

// Colours along a gradient, in steps fine enough for the worst point between the stops.
QList<QColor> along(const QColor& first, const QColor& second)
{
    // Equal ends give a single colour, so flat fills add no combinations. Otherwise steps 0..10
    // give 11 samples that include both stops, interpolated per sRGB channel and alpha; from
    // #000000 to #FFFFFF they are greys 0.1 apart.
    if (first == second)
        return {first};
    QList<QColor> colours;
    const int steps = 10;
    for (int step = 0; step <= steps; ++step) {
        const qreal t = qreal(step) / steps;
        const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
        colours << QColor::fromRgbF(mix(first.redF(), second.redF()), mix(first.greenF(), second.greenF()),
                                    mix(first.blueF(), second.blueF()), mix(first.alphaF(), second.alphaF()));
    }
    return colours;
}

QString describe(const QString& key, const QString& value)
{
    return QStringLiteral("%1 %2").arg(key, value);
}

// A QML Rectangle of the documents: always painted with the gradient of the key's companions.
Layer documentFill(const QString& key)
{
    // A missing companion falls back to "transparent" (alpha 0), so the layer shows whatever lies
    // beneath it.
    const QString first = style(key + "_gradientColor1", "transparent");
    const QString second = style(key + "_gradientColor2", "transparent");
    return {along(QColor(first), QColor(second)),
            describe(key, first == second ? first : first + ".." + second)};
}

// A RectangleItem: a gradient for "vertical" or "horizontal", else its flat colour.
Layer buttonFill(const QString& key, const QString& colourFallback, const QString& companionsKey)
{
    // companionsKey can differ from key, because the highlighted body takes the normal button's
    // gradient keys but the highlight's flat colour. Any orientation other than "vertical" or
    // "horizontal", the empty fallback included, means the flat colour.
    const QString type = style(companionsKey + "_orientation", "");
    if (type == QLatin1String("vertical") || type == QLatin1String("horizontal")) {
        const QString first = style(companionsKey + "_gradientColor1", "transparent");
        const QString second = style(companionsKey + "_gradientColor2", "transparent");
        return {along(QColor(first), QColor(second)),
                describe(companionsKey, first == second ? first : first + ".." + second)};
    }
    const QString flat = style(key, colourFallback);
    return {{QColor(flat)}, describe(key, flat)};
}

QColor over(const QColor& top, const QColor& bottom)
{
    // Source-over with the top's alpha, and the result is opaque; the bottom's alpha is not used.
    // For example, #33000000 (alpha 0.2) over white gives 0.8 per channel, #CCCCCC.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Every colour the stack can show, its layers' gradients taken in every combination.
QList<QColor> shownColours(const QColor& backdrop, const QList<Layer>& layers)
{
    // The count multiplies per layer: two 11-sample gradients give 121 colours, and five gradient
    // layers give 11^5 = 161051.
    QList<QColor> colours{backdrop};
    for (const Layer& layer : layers) {
        QList<QColor> next;
        for (const QColor& beneath : qAsConst(colours))
            for (const QColor& colour : layer.colours)
                next << over(colour, beneath);
        colours = next;
    }
    return colours;
}

qreal luminance(const QColor& colour)
{
    // sRGB channels are made linear, then weighted into relative luminance: white gives 1, black
    // 0.
    const auto linear = [](qreal channel) {
        return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

qreal ratio(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // The 0.05 offsets bound the result between 1 and 21; white against black is 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A state's text colour, where "transparent" means the resting one (as the buttons do).
QString stateText(const QString& key, const QString& resting)
{
    // A key that is absent gives #E3E3E3, not the resting colour; only "transparent" gives the
    // resting colour.
    const QString value = style(key, "#E3E3E3");
    return value == QLatin1String("transparent") ? resting : value;
}

} // namespace

int printContrastReport(QTextStream& out, const QColor& backdrop)
{
    // Each layer is read from the style once here and shared by every pair that lies on it.
    const Layer dialog = documentFill("对话框背景颜色");
    const Layer titleBar = documentFill("标题栏颜色");
    const Layer notesBox = documentFill("文本框背景颜色");

    const QString normalText = style("按钮普通-文字颜色", "#E3E3E3");
    const QString highlightText = style("按钮高亮-文字颜色", "#E3E3E3");
    const Layer normalBody = buttonFill("按钮普通-背景颜色", "transparent", "按钮普通-背景颜色");
    // A highlighted button's body takes the highlight colour, its gradient stays the normal one's;
    // the highlight layer lies over it.
    const Layer highlightBody = buttonFill("按钮高亮-背景颜色", "#8372FF", "按钮普通-背景颜色");
    const Layer highlightLayer = buttonFill("按钮高亮-背景颜色", "transparent", "按钮高亮-背景颜色");
    const Layer hoverLayer = buttonFill("按钮悬浮-背景颜色", "transparent", "按钮悬浮-背景颜色");
    // The pressed layer's fallback is translucent black, so by default it darkens the stack
    // beneath it by 20%.
    const Layer pressedLayer = buttonFill("按钮选中-背景颜色", "#33000000", "按钮选中-背景颜色");

    struct Pair
    {
        QString what;
        QString foregroundKey;
        QString foreground;
        QList<Layer> layers; // bottom to top, over the backdrop
        qreal needs;
    };
    const qreal text = 4.5;
    const qreal ring = 3.0;
    const QString ringColour = style("焦点框颜色", "#FFFFFF");
    const QString hoverNormal = stateText("按钮悬浮-文字颜色", normalText);
    const QString hoverHighlight = stateText("按钮悬浮-文字颜色", highlightText);
    // foregroundKey only labels the line; foreground is the colour already looked up. The pressed
    // stacks keep the hover layer under the pressed one.
    const QList<Pair> pairs = {
        {"title on the title bar", "标题颜色", style("标题颜色", "#8372FF"), {dialog, titleBar}, text},
        {"message and progress text on the dialog", "内容颜色", style("内容颜色", "#E3E3E3"), {dialog}, text},
        {"subtitle on the dialog", "副标题颜色", style("副标题颜色", "#E3E3E3"), {dialog}, text},
        {"version line on the dialog", "文本内容颜色", style("文本内容颜色", "#E3E3E3"), {dialog}, text},
        {"release notes in their box",
         "文本内容颜色",
         style("文本内容颜色", "#E3E3E3"),
         {dialog, notesBox},
         text},
        {"button caption", "按钮普通-文字颜色", normalText, {dialog, normalBody}, text},
        {"button caption under the pointer",
         "按钮悬浮-文字颜色",
         hoverNormal,
         {dialog, normalBody, hoverLayer},
         text},
        {"button caption pressed",
         "按钮选中-文字颜色",
         stateText("按钮选中-文字颜色", normalText),
         {dialog, normalBody, hoverLayer, pressedLayer},
         text},
        {"highlighted button caption",
         "按钮高亮-文字颜色",
         highlightText,
         {dialog, highlightBody, highlightLayer},
         text},
        {"highlighted button caption under the pointer",
         "按钮悬浮-文字颜色",
         hoverHighlight,
         {dialog, highlightBody, highlightLayer, hoverLayer},
         text},
        {"highlighted button caption pressed",
         "按钮选中-文字颜色",
         stateText("按钮选中-文字颜色", highlightText),
         {dialog, highlightBody, highlightLayer, hoverLayer, pressedLayer},
         text},
        {"focus ring on a button", "焦点框颜色", ringColour, {dialog, normalBody}, ring},
        {"focus ring on a highlighted button",
         "焦点框颜色",
         ringColour,
         {dialog, highlightBody, highlightLayer},
         ring},
        {"focus ring against the dialog", "焦点框颜色", ringColour, {dialog}, ring},
        {"focus ring in the release notes", "焦点框颜色", ringColour, {dialog, notesBox}, ring},
    };

    out << QStringLiteral("ratio  needs  result  pair: foreground on background\n");
    int below = 0;
    for (const Pair& pair : pairs) {
        const QColor foreground(pair.foreground);
        // Named from the top layer down.
        QStringList beneath;
        for (const Layer& layer : pair.layers)
            beneath.prepend(layer.label);
        const QString line = QStringLiteral("%1 (%2) on %3")
                                 .arg(pair.what, describe(pair.foregroundKey, pair.foreground),
                                      beneath.join(QStringLiteral(" over ")));
        // A foreground that QColor cannot parse counts as below with no ratio, shown as "-".
        if (!foreground.isValid()) {
            ++below;
            out << QStringLiteral("    -  %1  below   %2: not a colour\n")
                       .arg(pair.needs, 4, 'f', 1)
                       .arg(line);
            continue;
        }
        // Starting at 21, the highest ratio there is, lets any measured combination lower it. The
        // foreground is laid over each background first, so a translucent text is judged as it
        // shows.
        qreal worst = 21;
        for (const QColor& background : shownColours(backdrop, pair.layers))
            worst = qMin(worst, ratio(over(foreground, background), background));
        // Rounded down, so a pair never shows a passing figure it does not reach.
        const qreal shown = qFloor(worst * 100) / 100.0;
        // The test uses the unrounded value: 4.4999 prints as 4.49 and is below, while exactly 4.5
        // passes.
        const bool passes = worst >= pair.needs;
        below += passes ? 0 : 1;
        out << QStringLiteral("%1  %2  %3   %4\n")
                   .arg(shown, 5, 'f', 2)
                   .arg(pair.needs, 4, 'f', 1)
                   .arg(passes ? QStringLiteral("ok   ") : QStringLiteral("below"))
                   .arg(line);
    }
    // The count returned is what main turns into exit code 1 when it is not zero.
    out << (below == 0
                ? QStringLiteral("All %1 pairs pass.\n").arg(pairs.size())
                : QStringLiteral("%1 of %2 pairs are below what they need.\n").arg(below).arg(pairs.size()));
    return below;
}
