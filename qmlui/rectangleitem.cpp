/*
 * Paints a rounded rectangle from text-valued properties. The setters only store and announce
 * values, and paint turns each colour string into a QColor on every repaint. The gradient type
 * picks the fill: "vertical" and "horizontal" run from color1 to color2 across the item's height
 * or width, and any other value fills with color alone. The rectangle itself is always the fixed
 * 120 by 30 box, whatever the item's size.
 */
#include "rectangleitem.h"

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace {
// The button box the documents are laid out for; the item's size only places the gradient end.
constexpr qreal boxWidth = 120;
constexpr qreal boxHeight = 30;
} // namespace

RectangleItem::RectangleItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

RectangleItem::~RectangleItem() = default;

void RectangleItem::paint(QPainter* painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Start and end both sit at the origin until one of the branches below sets the final stop.
    QLinearGradient gradient(0, 0, 0, 0);
    if (m_gradientType == QLatin1String("vertical")) {
        gradient.setFinalStop(0, height());
        gradient.setColorAt(0.0, QColor(m_color1));
        gradient.setColorAt(1.0, QColor(m_color2));
    } else if (m_gradientType == QLatin1String("horizontal")) {
        gradient.setFinalStop(width(), 0);
        gradient.setColorAt(0.0, QColor(m_color1));
        gradient.setColorAt(1.0, QColor(m_color2));
    } else {
        // Both stops hold the same colour, so the fill is flat whatever the end point is.
        gradient.setFinalStop(boxWidth, boxHeight);
        gradient.setColorAt(0.0, QColor(m_color));
        gradient.setColorAt(1.0, QColor(m_color));
    }

    painter->setPen(QPen(QBrush(QColor(m_borderColor), Qt::SolidPattern), qreal(m_borderWidth), Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(gradient);

    // A half-pixel inset keeps a one-pixel border on whole pixels.
    const QRectF box = m_borderWidth == 0 ? QRectF(0, 0, boxWidth, boxHeight)
                                          : QRectF(0.5, 0.5, boxWidth - 1, boxHeight - 1);
    // With Qt::AbsoluteSize the radius is in pixels, so a radius of 15 turns the short sides of
    // the 30-high box into half circles.
    painter->drawRoundedRect(box, m_radius, m_radius, Qt::AbsoluteSize);
    painter->restore();
}

void RectangleItem::setSource(const QString& source)
{
    m_source = source;
    emit sourceChanged();
}

void RectangleItem::setColor(const QString& color)
{
    m_color = color;
    emit colorChanged();
}

void RectangleItem::setBorderWidth(int width)
{
    m_borderWidth = width;
    emit borderWidthChanged();
}

void RectangleItem::setBorderColor(const QString& color)
{
    m_borderColor = color;
    emit borderColorChanged();
}

void RectangleItem::setRadius(int radius)
{
    m_radius = radius;
    emit radiusChanged();
}

void RectangleItem::setColor1(const QString& color)
{
    m_color1 = color;
    emit color1Changed();
}

void RectangleItem::setColor2(const QString& color)
{
    m_color2 = color;
    emit color2Changed();
}

void RectangleItem::setGradientType(const QString& type)
{
    m_gradientType = type;
    emit gradientTypeChanged();
}
