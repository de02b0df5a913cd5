/*
 * Checks the GlobalStyle singleton's string-keyed style map, the gradient companions that
 * splitGradientColors derives from it, and its separate typed tables for colours, font sizes and
 * image paths. It also checks the palette, base style and font behaviour that DarkStyle gives the
 * application. Every test shares one singleton, so init empties the style map first and no key can
 * leak from one test into the next. The splitting tests expect three companion keys per key
 * holding the colour word, with suffixes _gradientColor1, _gradientColor2 and _orientation. They
 * are filled from a comma triple or copied from a plain value.
 */
#include "darkstyle.h"
#include "dialogtestmain.h"
#include "globalstyle.h"

#include <QApplication>
#include <QCommonStyle>
#include <QPalette>
#include <QTest>

// The style dictionary with the host's style map and its gradient companions, and the dark
// widget palette.
class TestGlobalStyle : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function; an empty map passed to setVariants resets the shared style
    // map, so counts such as getVariants().size() see only what the test itself stored.
    void init() { GlobalStyle::instance()->setVariants({}); }

    void splitDerivesCompanions_data();
    void splitDerivesCompanions();
    void keysWithoutTheColourWordGetNoCompanions();
    void secondSplitExpandsTheCompanions();
    void presentKeyWinsOverDefault_data();
    void presentKeyWinsOverDefault();
    void setVariantsReplacesEverything();
    void typedTablesFallBack();

    void darkPalette();
    void darkStyleLeavesTheApplicationFont();

private:
    // The "absent" default makes a missing companion read as distinct text rather than an empty
    // string, which the "empty parts are kept" row needs so that a stored empty part can be told
    // apart from no key at all.
    QString companion(const QString& key, const char* suffix)
    {
        return GlobalStyle::instance()->getVariant(key + suffix, "absent").toString();
    }
};

// Each row gives a stored value and the three companions expected after splitting. Only an exact
// three-part comma split whose third part is lowercase vertical or horizontal counts as a
// gradient. Any other value is copied whole into both colour companions and gets the orientation
// vertical. E.g. "#111111,#222222,Vertical" fails on the capital V, so both colour companions hold
// the whole string.
void TestGlobalStyle::splitDerivesCompanions_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("orientation");

    QTest::newRow("vertical triple") << "#111111,#222222,vertical"
                                     << "#111111"
                                     << "#222222"
                                     << "vertical";
    QTest::newRow("horizontal triple") << "#111111,#222222,horizontal"
                                       << "#111111"
                                       << "#222222"
                                       << "horizontal";
    // The split is on bare commas with no trimming, so the third part is " horizontal" with a
    // leading blank; it matches neither word, and the row falls back to the plain-colour case.
    QTest::newRow("blanks after the commas do not match") << "#111111, #222222, horizontal"
                                                          << "#111111, #222222, horizontal"
                                                          << "#111111, #222222, horizontal"
                                                          << "vertical";
    QTest::newRow("orientation is case-sensitive") << "#111111,#222222,Vertical"
                                                   << "#111111,#222222,Vertical"
                                                   << "#111111,#222222,Vertical"
                                                   << "vertical";
    QTest::newRow("two parts are a plain colour") << "#111111,#222222"
                                                  << "#111111,#222222"
                                                  << "#111111,#222222"
                                                  << "vertical";
    QTest::newRow("four parts are a plain colour") << "#111111,#222222,vertical,x"
                                                   << "#111111,#222222,vertical,x"
                                                   << "#111111,#222222,vertical,x"
                                                   << "vertical";
    QTest::newRow("plain colour") << "#8372FF"
                                  << "#8372FF"
                                  << "#8372FF"
                                  << "vertical";
    // Empty first and second parts still form a valid triple, so the colour companions hold empty
    // strings instead of the whole value.
    QTest::newRow("empty parts are kept") << ",,vertical"
                                          << ""
                                          << ""
                                          << "vertical";
}

// Stores one key holding the colour word, splits it, and checks each companion. One key plus three
// companions must give exactly 4 entries, so splitting may add nothing else to the map.
void TestGlobalStyle::splitDerivesCompanions()
{
    QFETCH(QString, value);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, orientation);

    const QString key = QStringLiteral("对话框背景颜色");
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{key, value}});
    style->splitGradientColors();

    QCOMPARE(companion(key, "_gradientColor1"), first);
    QCOMPARE(companion(key, "_gradientColor2"), second);
    QCOMPARE(companion(key, "_orientation"), orientation);
    // The orientation companion must be stored as a QString itself, not as another type that only
    // converts to the same text.
    QCOMPARE(style->getVariant(key + "_orientation", QVariant()).userType(), int(QMetaType::QString));
    // The key itself keeps the whole value, triple or not.
    QCOMPARE(style->getVariant(key, QVariant()).toString(), value);
    QCOMPARE(style->getVariants().size(), 4);
}

// Only keys holding the colour word get companions, whatever their value. The integer and boolean
// entries stay alone, while the key valued "transparent" gains all three, filled as a plain
// colour.
void TestGlobalStyle::keysWithoutTheColourWordGetNoCompanions()
{
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{QStringLiteral("对话框边框圆角"), 4},
                        {QStringLiteral("是否开启旋转动画"), true},
                        {QStringLiteral("按钮悬浮-文字颜色"), "transparent"}});
    style->splitGradientColors();
    // Sorting both lists makes the comparison independent of the order in which the expected names
    // are written.
    QStringList keys = style->getVariants().keys();
    keys.sort();
    QStringList expected{QStringLiteral("对话框边框圆角"),
                         QStringLiteral("是否开启旋转动画"),
                         QStringLiteral("按钮悬浮-文字颜色"),
                         QStringLiteral("按钮悬浮-文字颜色_gradientColor1"),
                         QStringLiteral("按钮悬浮-文字颜色_gradientColor2"),
                         QStringLiteral("按钮悬浮-文字颜色_orientation")};
    expected.sort();
    QCOMPARE(keys, expected);
}

// A second split treats each first-run companion as a colour key of its own, because its name
// still holds the colour word, so each gains three more. Count: 1 key + 3 companions + 3 × 3
// second-level companions = 13.
void TestGlobalStyle::secondSplitExpandsTheCompanions()
{
    const QString key = QStringLiteral("标题栏颜色");
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{key, "#101010,#202020,horizontal"}});
    style->splitGradientColors();
    style->splitGradientColors();

    // Companions of the first run hold the word for colour too.
    QCOMPARE(companion(key, "_gradientColor1_gradientColor1"), QString("#101010"));
    // The first-run orientation "horizontal" is a plain value, so its own split copies it into
    // _gradientColor2 and gives it the default orientation vertical.
    QCOMPARE(companion(key, "_orientation_orientation"), QString("vertical"));
    QCOMPARE(companion(key, "_orientation_gradientColor2"), QString("horizontal"));
    // The first-level companions are derived again from the unchanged key, so they stay.
    QCOMPARE(companion(key, "_gradientColor2"), QString("#202020"));
    QCOMPARE(style->getVariants().size(), 1 + 3 + 3 * 3);
}

// Each stored value is empty, zero, false or of another type than the default. This shows the
// default is used only when the key is missing, never because the stored value is falsy.
void TestGlobalStyle::presentKeyWinsOverDefault_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("empty string") << QVariant(QString());
    QTest::newRow("value of another type") << QVariant(QStringLiteral("wide"));
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("false") << QVariant(false);
}

void TestGlobalStyle::presentKeyWinsOverDefault()
{
    QFETCH(QVariant, stored);
    const QString key = QStringLiteral("对话框边框圆角");
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariant(key, stored);
    QCOMPARE(style->getVariant(key, 4), stored);
    // Lookups are exact: a near miss falls back.
    QCOMPARE(style->getVariant(key + " ", 4), QVariant(4));
}

// setVariants replaces the map wholesale. Companions made by the earlier split and the key added
// by setVariant are both gone, and only the new entry remains.
void TestGlobalStyle::setVariantsReplacesEverything()
{
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{QStringLiteral("内容颜色"), "#E3E3E3"}});
    style->splitGradientColors();
    style->setVariant("font", "Noto Sans");
    style->setVariants({{QStringLiteral("标题颜色"), "#8372FF"}});
    QCOMPARE(style->getVariants(), (QVariantMap{{QStringLiteral("标题颜色"), "#8372FF"}}));
}

// Without a default, the typed getters return an invalid colour, 0 or an empty string for a
// missing name. With one, they return that default. A stored 0 or empty path still counts as
// present, so the default is then ignored.
void TestGlobalStyle::typedTablesFallBack()
{
    GlobalStyle* style = GlobalStyle::instance();
    QVERIFY(!style->getColor("never set").isValid());
    QCOMPARE(style->getColor("never set", Qt::red), QColor(Qt::red));
    QCOMPARE(style->getFontSize("never set"), 0);
    // This name is not stored by this test, so it is missing and the default 12 comes back.
    QCOMPARE(style->getFontSize("TextButton_textSize", 12), 12);
    QCOMPARE(style->getImgPath("never set"), QString());

    style->setColor("c", Qt::blue);
    style->setFontSize("f", 0);
    style->setImgPath("i", QString());
    QCOMPARE(style->getColor("c", Qt::red), QColor(Qt::blue));
    QCOMPARE(style->getFontSize("f", 12), 0);
    QCOMPARE(style->getImgPath("i", "qrc:/img/loading@2x.png"), QString());
    // The typed tables are apart from the style map.
    QCOMPARE(style->getVariant("c", "none"), QVariant("none"));
}

// Installs DarkStyle and reads the palette the application then holds. Disabled text roles are
// expected in the grey (127, 127, 127), and the active highlight carries an alpha of 12.
void TestGlobalStyle::darkPalette()
{
    QApplication::setStyle(new DarkStyle); // the application owns its style
    const QPalette palette = QApplication::palette();
    const QColor grey(127, 127, 127);

    QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
    QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), grey);
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Text), QColor(Qt::white));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), grey);
    QCOMPARE(palette.color(QPalette::Active, QPalette::Shadow), QColor("#2E2F30"));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), grey);
    QCOMPARE(palette.color(QPalette::Active, QPalette::Link), QColor(42, 130, 218));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(42, 42, 42, 12));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Highlight), QColor(80, 80, 80));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::HighlightedText), grey);
    QCOMPARE(palette.color(QPalette::Active, QPalette::ToolTipText), QColor(53, 53, 53));

    // The base is fixed by the first call; a later argument is ignored.
    QCommonStyle other;
    QStyle* base = DarkStyle::styleBase();
    QCOMPARE(DarkStyle::styleBase(&other), base);
    // The name is lowercased before comparing, so the check does not hang on the capitalisation
    // the base style reports.
    QCOMPARE(base->objectName().toLower(), QString("fusion"));
}

// Installing DarkStyle must keep the font set just before it and must not install a style sheet;
// the 17-point size is read back after the style change.
void TestGlobalStyle::darkStyleLeavesTheApplicationFont()
{
    QFont font("Noto Sans", 17);
    QApplication::setFont(font);
    QApplication::setStyle(new DarkStyle);
    QCOMPARE(QApplication::font().pointSize(), 17);
    QVERIFY(qApp->styleSheet().isEmpty());
}

DIALOG_TEST_MAIN(QApplication, TestGlobalStyle)

#include "tst_globalstyle.moc"
