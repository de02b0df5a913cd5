#pragma once

#include <QQuickPaintedItem>
#include <QString>

// A rounded rectangle with a border and a flat or two-colour linear fill, every colour given
// as text as the style dictionary holds it. The body of the dialog buttons.
class RectangleItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QString color1 READ color1 WRITE setColor1 NOTIFY color1Changed)
    Q_PROPERTY(QString color2 READ color2 WRITE setColor2 NOTIFY color2Changed)
    Q_PROPERTY(QString gradientType READ gradientType WRITE setGradientType NOTIFY gradientTypeChanged)

public:
    explicit RectangleItem(QQuickItem* parent = nullptr);
    ~RectangleItem() override;

    void paint(QPainter* painter) override;

    QString source() const { return m_source; }
    QString color() const { return m_color; }
    int borderWidth() const { return m_borderWidth; }
    QString borderColor() const { return m_borderColor; }
    int radius() const { return m_radius; }
    QString color1() const { return m_color1; }
    QString color2() const { return m_color2; }
    QString gradientType() const { return m_gradientType; }

    // Each setter reports a change even for an equal value and does not repaint by itself.
    void setSource(const QString& source);
    void setColor(const QString& color);
    void setBorderWidth(int width);
    void setBorderColor(const QString& color);
    void setRadius(int radius);
    void setColor1(const QString& color);
    void setColor2(const QString& color);
    void setGradientType(const QString& type);

signals:
    void sourceChanged();
    void colorChanged();
    void borderWidthChanged();
    void borderColorChanged();
    void radiusChanged();
    void color1Changed();
    void color2Changed();
    void gradientTypeChanged();

private:
    QString m_source;
    QString m_color = QStringLiteral("transparent");
    int m_borderWidth = 1;
    QString m_borderColor = QStringLiteral("transparent");
    int m_radius = 0;
    QString m_color1 = QStringLiteral("transparent");
    QString m_color2 = QStringLiteral("transparent");
    QString m_gradientType = QStringLiteral("vertical");
};
