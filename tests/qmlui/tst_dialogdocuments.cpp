#include "dialogdriver.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "progressbox.h"
#include "qmleventmanager.h"
#include "qmlwarningguard.h"
#include "quickwidget.h"
#include "testenv.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>

// What the dialog documents show and how they react to their events and to the style map.
class TestDialogDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDialogTypes(); }
    void init();
    void cleanup();

    void captionsShowAndHideButtons_data();
    void captionsShowAndHideButtons();
    void progressTextFollowsTheValue_data();
    void progressTextFollowsTheValue();
    void progressFillCoversItsShareOfTheGroove();
    void settingTheProgressTextEndsTheBinding();
    void releaseDateIsReformatted_data();
    void releaseDateIsReformatted();
    void longNotesScrollShortOnesShowNoBar();
    void busyIconTurnsInTwentyDegreeSteps();
    void busyIconStandsStillWhenSwitchedOff();
    void emptyDictionaryLeavesFillsTransparent();
    void plainColourFromTheStyleMapFills();
    void buttonHoverAndPressLayers();

private:
    static QImage sceneOf(QuickWidget* host);
    static QQuickItem* item(QuickWidget* host, const QString& name) { return dialogdriver::item(host, name); }

    QmlWarningGuard* guard = nullptr;
};

void TestDialogDocuments::init()
{
    GlobalStyle::instance()->setVariants({});
    guard = new QmlWarningGuard;
}

void TestDialogDocuments::cleanup()
{
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QImage TestDialogDocuments::sceneOf(QuickWidget* host)
{
    return host->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
}

void TestDialogDocuments::captionsShowAndHideButtons_data()
{
    QTest::addColumn<QString>("captionEvent");
    QTest::addColumn<QString>("button");
    QTest::newRow("right") << "MessageBox_setButtonRightText"
                           << "buttonRight";
    QTest::newRow("middle") << "MessageBox_setButtonmiddleText"
                            << "buttonMiddle";
    QTest::newRow("left") << "MessageBox_setButtonleftText"
                          << "buttonLeft";
}

void TestDialogDocuments::captionsShowAndHideButtons()
{
    QFETCH(QString, captionEvent);
    QFETCH(QString, button);

    MessageTipBox box;
    QuickWidget* host = dialogdriver::hostOf(&box);
    for (const char* name : {"buttonRight", "buttonMiddle", "buttonLeft"})
        QVERIFY2(!item(host, name)->isVisible(), name);

    QmlEventManager* bridge = QmlEventManager::forWidget(host);
    bridge->sendToQml(captionEvent, "OK");
    QVERIFY(item(host, button)->isVisible());
    QCOMPARE(item(host, button)->property("buttonText").toString(), QString("OK"));
    bridge->sendToQml(captionEvent, "");
    QVERIFY(!item(host, button)->isVisible());
}

void TestDialogDocuments::progressTextFollowsTheValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("ending");
    QTest::newRow("half") << 0.5 << "       50% ";
    QTest::newRow("nothing") << 0.0 << "       0% ";
    QTest::newRow("integer part, not rounded") << 0.999 << "       99% ";
    QTest::newRow("done") << 1.0 << "       100% ";
}

void TestDialogDocuments::progressTextFollowsTheValue()
{
    QFETCH(double, value);
    QFETCH(QString, ending);
    ProgressBox box;
    box.setProgressValue(value);
    box.setTimeRemaining("3 minutes");
    QuickWidget* host = dialogdriver::hostOf(&box);
    const QString text = item(host, "progressText")->property("text").toString();
    QVERIFY2(text.startsWith(" Downloading...") && text.endsWith(ending), qPrintable(text));
}

void TestDialogDocuments::progressFillCoversItsShareOfTheGroove()
{
    const QString groove = QStringLiteral("进度条背景颜色");
    const QString fill = QStringLiteral("进度条填充块颜色");
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{groove, "#0000FF"}, {fill, "#FF0000"}});
    style->splitGradientColors();

    ProgressBox box;
    box.setContentSize(520, 200);
    box.setProgressValue(0.5);
    QVERIFY(dialogdriver::showAndRender(&box));
    QuickWidget* host = dialogdriver::hostOf(&box);
    QQuickItem* bar = item(host, "progressBar");
    const QRect barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).toRect();
    QCOMPARE(barRect.width(), 460);

    QImage scene;
    int red = 0;
    int blue = 0;
    // The scene may need a frame or two to show the value sent before it was shown.
    QTRY_VERIFY_WITH_TIMEOUT((
                                 scene = sceneOf(host), red = 0, blue = 0,
                                 [&] {
                                     const int y = barRect.center().y();
                                     for (int x = barRect.left(); x <= barRect.right(); ++x) {
                                         const QColor c = scene.pixelColor(x, y);
                                         if (c.red() > 200 && c.blue() < 60)
                                             ++red;
                                         else if (c.blue() > 200 && c.red() < 60)
                                             ++blue;
                                     }
                                 }(),
                                 red > 0),
                             3000);
    // Half of the 460-pixel groove, give or take the rounded ends.
    QVERIFY2(qAbs(red - 230) <= 4, qPrintable(QString("fill %1 px, groove rest %2 px").arg(red).arg(blue)));
    QVERIFY2(qAbs(blue - 230) <= 6, qPrintable(QString("fill %1 px, groove rest %2 px").arg(red).arg(blue)));
}

void TestDialogDocuments::settingTheProgressTextEndsTheBinding()
{
    ProgressBox box;
    QuickWidget* host = dialogdriver::hostOf(&box);
    QmlEventManager::forWidget(host)->sendToQml("ProgressBox_setContextText", "Verifying");
    box.setProgressValue(0.7);
    QCOMPARE(item(host, "progressText")->property("text").toString(), QString("Verifying"));
}

void TestDialogDocuments::releaseDateIsReformatted_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date and time") << "2024-03-18T12:00:00"
                                   << "2024-03-18";
    QTest::newRow("unparsable") << "the eighteenth of March"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDialogDocuments::releaseDateIsReformatted()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    UpdateInfoBox box;
    box.setUpdateInfo({{"Version", "2.4.0"}, {"Release Date", sent}});
    QuickWidget* host = dialogdriver::hostOf(&box);
    QCOMPARE(host->rootObject()->property("strReleasedDate").toString(), shown);
    const QString line = item(host, "versionLine")->property("text").toString();
    QVERIFY2(line.endsWith(" : " + shown), qPrintable(line));
    QVERIFY2(line.startsWith("Version : 2.4.0       "), qPrintable(line));
}

void TestDialogDocuments::longNotesScrollShortOnesShowNoBar()
{
    UpdateInfoBox box;
    box.setContentSize(660, 420);
    box.setUpdateInfo({{"What's News", "One line of news."}});
    QVERIFY(dialogdriver::showAndRender(&box));
    QuickWidget* host = dialogdriver::hostOf(&box);
    QQuickItem* view = item(host, "notesView");
    QQuickItem* bar = item(host, "notesScrollBar");
    QCOMPARE(view->size(), QSizeF(560, 200));
    QVERIFY(!bar->isVisible());

    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QString("Line %1 of the release notes.").arg(i);
    box.setUpdateInfo({{"What's News", lines.join('\n')}});
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(view->property("contentHeight").toReal() > 200);
    QCOMPARE(bar->width(), 8.0);

    // A turn of the wheel over the notes scrolls them.
    const QPoint over = dialogdriver::centreOf(host, view);
    QWheelEvent wheel(over, host->mapToGlobal(over), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(host, &wheel);
    QTRY_VERIFY(view->property("contentY").toReal() > 0);
}

void TestDialogDocuments::busyIconTurnsInTwentyDegreeSteps()
{
    LoadingBox box;
    QQuickItem* icon = item(dialogdriver::hostOf(&box), "busyIcon");
    QVERIFY(icon);
    QCOMPARE(icon->rotation(), 0.0);
    QSet<int> angles;
    // A whole turn is 18 ticks of 100 ms; watch a little more than that.
    QSignalSpy turned(icon, &QQuickItem::rotationChanged);
    while (angles.size() < 18 && (turned.wait(1000) || !turned.isEmpty())) {
        for (int i = 0; i < turned.size(); ++i)
            angles.insert(qRound(icon->rotation()));
        turned.clear();
    }
    QCOMPARE(angles.size(), 18);
    for (int angle : qAsConst(angles))
        QVERIFY2(angle % 20 == 0 && angle >= 0 && angle < 360, qPrintable(QString::number(angle)));
}

void TestDialogDocuments::busyIconStandsStillWhenSwitchedOff()
{
    GlobalStyle::instance()->setVariant(QStringLiteral("是否开启旋转动画"), false);
    LoadingBox box;
    QQuickItem* icon = item(dialogdriver::hostOf(&box), "busyIcon");
    QSignalSpy turned(icon, &QQuickItem::rotationChanged);
    QVERIFY(!turned.wait(350));
    QCOMPARE(icon->rotation(), 0.0);
}

void TestDialogDocuments::emptyDictionaryLeavesFillsTransparent()
{
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setContextText("Download failed!");
    QVERIFY(dialogdriver::showAndRender(&box));
    const QImage scene = sceneOf(dialogdriver::hostOf(&box));
    // Body and title bar are see-through; the border is drawn.
    QCOMPARE(scene.pixelColor(260, 150).alpha(), 0);
    QCOMPARE(scene.pixelColor(260, 10).alpha(), 0);
    QCOMPARE(scene.pixelColor(260, 0), QColor("#8372FF"));
}

void TestDialogDocuments::plainColourFromTheStyleMapFills()
{
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{QStringLiteral("对话框背景颜色"), "#204060"},
                        {QStringLiteral("标题栏颜色"), "#102030,#405060,vertical"},
                        {QStringLiteral("对话框边框圆角"), 0}});
    style->splitGradientColors();
    MessageTipBox box;
    box.setContentSize(520, 200);
    QVERIFY(dialogdriver::showAndRender(&box));
    QImage scene;
    QTRY_COMPARE((scene = sceneOf(dialogdriver::hostOf(&box))).pixelColor(260, 150), QColor("#204060"));
    // The title bar shows the upper half of its gradient: darkest at the top.
    const QColor top = scene.pixelColor(260, 2);
    const QColor bottom = scene.pixelColor(260, 28);
    QVERIFY2(top.red() < bottom.red() && bottom.red() < 0x30, qPrintable(top.name() + " " + bottom.name()));
}

void TestDialogDocuments::buttonHoverAndPressLayers()
{
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants({{QStringLiteral("按钮悬浮-文字颜色"), "transparent"},
                        {QStringLiteral("按钮选中-文字颜色"), "#00FF00"},
                        {QStringLiteral("按钮高亮-文字颜色"), "#FFFFFF"},
                        {QStringLiteral("按钮悬浮-边框圆角"), 7}});
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setButtonRightText("OK");
    QVERIFY(dialogdriver::showAndRender(&box));
    QuickWidget* host = dialogdriver::hostOf(&box);
    QQuickItem* button = item(host, "buttonRight");
    QQuickItem* label = nullptr;
    for (QQuickItem* child : button->childItems())
        if (child->property("text").toString() == "OK")
            label = child;
    QVERIFY(label);
    QCOMPARE(label->property("color").value<QColor>(), QColor("#FFFFFF"));
    QCOMPARE(button->property("color").toString(), QString("#8372FF"));

    const QPoint centre = dialogdriver::centreOf(host, button);
    QTest::mouseMove(host, centre);
    QTRY_COMPARE(button->property("radius").toInt(), 7);
    // "transparent" keeps the highlighted text colour while hovered.
    QCOMPARE(label->property("color").value<QColor>(), QColor("#FFFFFF"));

    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(label->property("color").value<QColor>(), QColor("#00FF00"));
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, centre);
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    QApplication app(argc, argv);
    TestDialogDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogdocuments.moc"
