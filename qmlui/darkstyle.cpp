/*
 * A proxy style over one shared base style that fills any palette it polishes with fixed dark
 * colours, while application polishing does nothing. styleBase keeps the base in a function-local
 * static, so whichever call runs first fixes it for good. The constructor calls it with no
 * argument, which gives Fusion unless an earlier call passed a style.
 */
#include "darkstyle.h"

#include <QColor>
#include <QPalette>
#include <QStyleFactory>

DarkStyle::DarkStyle() : QProxyStyle(styleBase()) {}

DarkStyle::~DarkStyle() = default;

QStyle* DarkStyle::styleBase(QStyle* style)
{
    // Initialised once, on the first call only; later arguments are ignored. For example,
    // styleBase(s) after DarkStyle() still returns the Fusion style.
    static QStyle* base = style ? style : QStyleFactory::create(QStringLiteral("Fusion"));
    return base;
}

void DarkStyle::polish(QPalette& palette)
{
    // One grey serves every disabled text role, so disabled window, button, plain and highlighted
    // text all look the same.
    const QColor disabledText(127, 127, 127);
    palette.setBrush(QPalette::All, QPalette::Window, QColor(53, 53, 53));
    palette.setBrush(QPalette::All, QPalette::WindowText, QColor(Qt::white));
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setBrush(QPalette::All, QPalette::Base, QColor(42, 42, 42));
    palette.setBrush(QPalette::All, QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setBrush(QPalette::All, QPalette::ToolTipBase, QColor(Qt::white));
    palette.setBrush(QPalette::All, QPalette::ToolTipText, QColor(53, 53, 53));
    palette.setBrush(QPalette::All, QPalette::Text, QColor(Qt::white));
    palette.setBrush(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setBrush(QPalette::All, QPalette::Dark, QColor(35, 35, 35));
    palette.setBrush(QPalette::All, QPalette::Shadow, QColor("#2E2F30"));
    palette.setBrush(QPalette::All, QPalette::Button, QColor(53, 53, 53));
    palette.setBrush(QPalette::All, QPalette::ButtonText, QColor(Qt::white));
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setBrush(QPalette::All, QPalette::BrightText, QColor(Qt::red));
    palette.setBrush(QPalette::All, QPalette::Link, QColor(42, 130, 218));
    // Alpha 12 of 255 leaves a selection as a faint tint over what lies beneath it; a disabled
    // highlight is opaque grey instead.
    palette.setBrush(QPalette::All, QPalette::Highlight, QColor(42, 42, 42, 12));
    palette.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setBrush(QPalette::All, QPalette::HighlightedText, QColor(Qt::white));
    palette.setBrush(QPalette::Disabled, QPalette::HighlightedText, disabledText);
}

void DarkStyle::polish(QApplication*)
{
    // Deliberately empty: the application keeps its own font and no style sheet is loaded.
}
