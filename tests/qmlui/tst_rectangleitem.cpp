/*
 * Renders a RectangleItem into an ARGB image and checks its pixels, its border and its property
 * signals against fixed expectations. paintItem sizes the item, clears an image to transparent and
 * paints into it, so any pixel the item leaves alone reads alpha 0. paintsTheBox takes the
 * gradient type, the colours, the item size and the probe points from the data table, and compares
 * each probe within 4 steps per channel. The other two cases set properties directly.
 */
#include "dialogtestmain.h"
#include "rectangleitem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// One pixel to check: its position in the painted image and the colour expected there.
struct Probe
{
    QPoint at;
    QColor expected;
};
// Lets the data table and QFETCH carry a whole list of probes as one column.
Q_DECLARE_METATYPE(QVector<Probe>)

// The painted button body, painted straight into an image.
class TestRectangleItem : public QObject
{
    Q_OBJECT

private slots:
    void paintsTheBox_data();
    void paintsTheBox();
    void borderFollowsItsWidth();
    void settersReportEveryWrite();

private:
    static QImage paintItem(RectangleItem& item, const QSize& size);
};

// The transparent fill lets probes outside the box expect alpha 0.
QImage TestRectangleItem::paintItem(RectangleItem& item, const QSize& size)
{
    item.setSize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// True when each of the four channels, alpha included, differs by at most tolerance, so gradient
// probes need not hit the exact value.
static bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

void TestRectangleItem::paintsTheBox_data()
{
    QTest::addColumn<QString>("gradientType");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("color1");
    QTest::addColumn<QString>("color2");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<Probe>>("probes");

    const QColor violet("#8372FF");
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    const QColor none(Qt::transparent);

    // With every colour transparent, both the centre and the left edge read fully transparent.
    QTest::newRow("bare item: transparent gradient")
        << "vertical"
        << "transparent"
        << "transparent"
        << "transparent" << QSize(120, 30) << QVector<Probe>{{{60, 15}, none}, {{0, 15}, none}};
    // An empty gradient type makes color the fill and leaves color1 and color2 unused, near the
    // corners too (3,3 and 116,26).
    QTest::newRow("empty type: flat fill in color")
        << ""
        << "#8372FF"
        << "red"
        << "blue" << QSize(120, 30)
        << QVector<Probe>{{{60, 15}, violet}, {{3, 3}, violet}, {{116, 26}, violet}};
    // The type is matched case for case: "Vertical" gets the flat fill, not the gradient.
    QTest::newRow("capital Vertical is a flat fill")
        << "Vertical"
        << "#8372FF"
        << "red"
        << "blue" << QSize(120, 30) << QVector<Probe>{{{60, 2}, violet}, {{60, 27}, violet}};
    // The colour moves from color1 at the top to color2 at the bottom roughly in proportion to y:
    // at y 1 of 30 blue is about 9 of 255, and at y 15 the mix is about half (125, 0, 130).
    QTest::newRow("vertical gradient runs top to bottom")
        << "vertical"
        << "#8372FF"
        << "red"
        << "blue" << QSize(120, 30)
        << QVector<Probe>{
               {{60, 1}, QColor(246, 0, 9)}, {{60, 28}, QColor(9, 0, 246)}, {{5, 15}, QColor(125, 0, 130)}};
    // The same along x over 120 pixels: x 1 is almost pure red, x 118 almost pure blue, and x 60
    // about half way.
    QTest::newRow("horizontal gradient runs left to right")
        << "horizontal"
        << "#8372FF"
        << "red"
        << "blue" << QSize(120, 30)
        << QVector<Probe>{
               {{1, 15}, QColor(251, 0, 4)}, {{118, 15}, QColor(4, 0, 251)}, {{60, 3}, QColor(126, 0, 129)}};
    // The box stays 120 x 30 in a larger item, and the gradient ends at the item's bottom.
    QTest::newRow("box in the corner of a larger item") << "vertical"
                                                        << "#8372FF"
                                                        << "red"
                                                        << "blue" << QSize(200, 100)
                                                        << QVector<Probe>{{{60, 15}, QColor(216, 0, 39)},
                                                                          {{118, 28}, QColor(180, 0, 75)},
                                                                          {{125, 15}, none},
                                                                          {{60, 35}, none},
                                                                          {{190, 90}, none}};
}

void TestRectangleItem::paintsTheBox()
{
    QFETCH(QString, gradientType);
    QFETCH(QString, color);
    QFETCH(QString, color1);
    QFETCH(QString, color2);
    QFETCH(QSize, size);
    QFETCH(QVector<Probe>, probes);

    RectangleItem item;
    item.setGradientType(gradientType);
    item.setColor(color);
    item.setColor1(color1);
    item.setColor2(color2);
    // A transparent border keeps the border from tinting the probed pixels.
    item.setBorderColor("transparent");
    const QImage image = paintItem(item, size);
    for (const Probe& probe : probes) {
        const QColor actual = image.pixelColor(probe.at);
        // The failure message gives the position and both colours as #AARRGGBB, so a failing row
        // shows how far off it was.
        QVERIFY2(near(actual, probe.expected, 4),
                 qPrintable(QString("at %1,%2: %3, expected %4")
                                .arg(probe.at.x())
                                .arg(probe.at.y())
                                .arg(actual.name(QColor::HexArgb), probe.expected.name(QColor::HexArgb))));
    }
}

// Tests the border alone: the fill is flat and transparent, so every green pixel comes from the
// border. Width 0 gives a thin line on the edge, width 1 lies on the outermost pixels, width 3
// reaches further in, and a transparent border paints nothing.
void TestRectangleItem::borderFollowsItsWidth()
{
    RectangleItem item;
    item.setGradientType("");
    item.setColor("transparent");
    item.setBorderColor("#00FF00");

    item.setBorderWidth(0);
    QImage image = paintItem(item, QSize(120, 30));
    // A cosmetic line on the box edge at 0 and inside the box nothing.
    QVERIFY(image.pixelColor(0, 15).green() > 0);
    QVERIFY(image.pixelColor(60, 0).green() > 0);
    QCOMPARE(image.pixelColor(60, 15).alpha(), 0);
    // Without a border width the box is the full 120 x 30, so its right edge line touches x 120.
    image = paintItem(item, QSize(200, 100));
    QVERIFY(image.pixelColor(120, 15).green() > 0);

    // A one-pixel border sits on whole pixels along the box's outer edge.
    item.setBorderWidth(1);
    image = paintItem(item, QSize(200, 100));
    QCOMPARE(image.pixelColor(0, 15), QColor(Qt::green));
    QCOMPARE(image.pixelColor(119, 15), QColor(Qt::green));
    QCOMPARE(image.pixelColor(60, 29), QColor(Qt::green));
    // Column 120 lies just outside the 120-wide box, so at width 1 it stays empty, unlike the
    // width-0 line checked above.
    QCOMPARE(image.pixelColor(120, 15).alpha(), 0);

    item.setBorderWidth(3);
    image = paintItem(item, QSize(120, 30));
    // At width 3 the pixels one step in from the left edge and from the bottom edge are border
    // too.
    QCOMPARE(image.pixelColor(1, 15), QColor(Qt::green));
    QCOMPARE(image.pixelColor(60, 28), QColor(Qt::green));

    item.setBorderColor("transparent");
    item.setBorderWidth(0);
    image = paintItem(item, QSize(120, 30));
    // A transparent border at width 0 leaves the edge pixel empty as well.
    QCOMPARE(image.pixelColor(0, 15).alpha(), 0);
}

// Checks the defaults, and checks that each setter emits its signal on every call even when the
// value does not change. Two identical setRadius(15) calls give two signals, and setting color to
// its default "transparent" gives one.
void TestRectangleItem::settersReportEveryWrite()
{
    RectangleItem item;
    QCOMPARE(item.gradientType(), QString("vertical"));
    QCOMPARE(item.borderWidth(), 1);
    QCOMPARE(item.color(), QString("transparent"));

    QSignalSpy radius(&item, &RectangleItem::radiusChanged);
    QSignalSpy colour(&item, &RectangleItem::colorChanged);
    QSignalSpy source(&item, &RectangleItem::sourceChanged);
    item.setRadius(15);
    item.setRadius(15);
    item.setColor("transparent");
    item.setSource("unused");
    QCOMPARE(radius.count(), 2);
    QCOMPARE(colour.count(), 1);
    QCOMPARE(source.count(), 1);
    // The source setter stores the text it is given, as well as signalling.
    QCOMPARE(item.source(), QString("unused"));
}

DIALOG_TEST_MAIN(QGuiApplication, TestRectangleItem)

#include "tst_rectangleitem.moc"
