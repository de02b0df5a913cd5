/*
 * Drives the four dialog documents through their widget setters, the event bridge and the global
 * style map, then reads item properties or grabs rendered frames to check what each document
 * shows. Every case starts from an empty style map and a new QmlWarningGuard made in init. cleanup
 * fails the case if that guard collected any QML warning, so each case also proves its documents
 * ran without warnings. Items are found by object name through dialogdriver, and pixel checks read
 * the framebuffer converted to ARGB32. Cases that change process-wide state, such as the TZ
 * variable or an installed translator, put it back before their verdicts.
 */
#include "dialogdriver.h"
#include "dialogtestmain.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "progressbox.h"
#include "qmleventmanager.h"
#include "qmlwarningguard.h"
#include "quickwidget.h"
#include "timingslack.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>
#include <memory>

#include <time.h>

// What the dialog documents show and how they react to their events and to the style map.
class TestDialogDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any case, so the types are registered before the first dialog document is
    // built.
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
    void dateOnlyIsTheSameDayInEveryZone_data();
    void dateOnlyIsTheSameDayInEveryZone();
    void serverMarkupShowsLiterally_data();
    void serverMarkupShowsLiterally();
    void hugeNotesOpenQuicklyAndEndInAnEllipsis_data();
    void hugeNotesOpenQuicklyAndEndInAnEllipsis();
    void linesFollowTheLanguageDirection_data();
    void linesFollowTheLanguageDirection();
    void longNotesScrollShortOnesShowNoBar();
    void busyIconTurnsInTwentyDegreeSteps();
    void busyIconStandsStillWhenSwitchedOff();
    void emptyDictionaryLeavesFillsTransparent();
    void plainColourFromTheStyleMapFills();
    void buttonHoverAndPressLayers();

private:
    static QImage sceneOf(QuickWidget* host);
    static QQuickItem* item(QuickWidget* host, const QString& name) { return dialogdriver::item(host, name); }

    // Made anew in init and deleted in cleanup, so it holds only the warnings raised during one
    // case.
    QmlWarningGuard* guard = nullptr;
};

void TestDialogDocuments::init()
{
    // Emptying the style map keeps colours, radii or a switched-off animation set by an earlier
    // case from reaching this one.
    GlobalStyle::instance()->setVariants({});
    guard = new QmlWarningGuard;
}

void TestDialogDocuments::cleanup()
{
    // The warnings are read and the guard is deleted before the verdict, because a failing
    // QVERIFY2 returns from cleanup and would otherwise leave the guard alive when the next init
    // replaces it.
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QImage TestDialogDocuments::sceneOf(QuickWidget* host)
{
    // Converting to ARGB32 gives the grab a format with an alpha channel, so the transparency
    // checks read real alpha values and every pixel check reads the same layout.
    return host->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
}

void TestDialogDocuments::captionsShowAndHideButtons_data()
{
    // Each row pairs the bridge event that sets one button's caption with that button's object
    // name; the event names differ in case ("Right" but "middle" and "left") and are sent exactly
    // as written.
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

    // A freshly built message box shows none of its three buttons until a caption arrives for one
    // of them.
    MessageTipBox box;
    QuickWidget* host = dialogdriver::hostOf(&box);
    for (const char* name : {"buttonRight", "buttonMiddle", "buttonLeft"})
        QVERIFY2(!item(host, name)->isVisible(), name);

    QmlEventManager* bridge = QmlEventManager::forWidget(host);
    // A non-empty caption makes the button visible and becomes its buttonText; sending an empty
    // caption afterwards hides it again, so visibility follows whether the caption is empty.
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
    // The expected ending is seven spaces, the whole percent, a percent sign and a space; only the
    // " Downloading..." start and this ending are checked, not what lies between them.
    QTest::newRow("half") << 0.5 << "       50% ";
    QTest::newRow("nothing") << 0.0 << "       0% ";
    // 0.999 is 99.9 percent, and the integer part is taken, so the row expects 99 and not 100.
    QTest::newRow("integer part, not rounded") << 0.999 << "       99% ";
    QTest::newRow("done") << 1.0 << "       100% ";
    // Written in exponent notation as text, which read the "3" of 3e-7 as three percent.
    QTest::newRow("3 bytes of 1 GB") << 3.0 / 1e9 << "       0% ";
    // A millionth is 0.0001 percent, whose integer part is 0.
    QTest::newRow("a millionth") << 1e-6 << "       0% ";
    // 0.29 x 100 is 28.999999999999996 in double arithmetic.
    QTest::newRow("29 of 100") << 0.29 << "       29% ";
    // 0.57 x 100 also comes out a hair below 57 in double arithmetic, yet must show 57, while
    // 0.999 must still show 99: a tiny arithmetic error is absorbed, but a real fraction of a
    // percent is dropped.
    QTest::newRow("57 of 100") << 0.57 << "       57% ";
    // The fraction as the download control makes it, in single precision and then widened.
    QTest::newRow("29 of 100 in single precision") << double(29.0f / 100.0f) << "       29% ";
    // 0.0099 is 0.99 percent, below one whole percent, so 0 even after any allowance for
    // arithmetic error.
    QTest::newRow("just short of a percent") << 0.0099 << "       0% ";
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
    // The whole text goes into the failure message, so a failing row shows what was built.
    QVERIFY2(text.startsWith(" Downloading...") && text.endsWith(ending), qPrintable(text));
}

void TestDialogDocuments::progressFillCoversItsShareOfTheGroove()
{
    const QString groove = QStringLiteral("进度条背景颜色");
    const QString fill = QStringLiteral("进度条填充块颜色");
    GlobalStyle* style = GlobalStyle::instance();
    // Plain blue for the groove and plain red for the fill, so the pixel scan below can tell the
    // two apart.
    style->setVariants({{groove, "#0000FF"}, {fill, "#FF0000"}});
    // Called after the variants are set and before the document is built, as in the other cases
    // that fill from the style map.
    style->splitGradientColors();

    ProgressBox box;
    // With a content width of 520 the bar is expected to be 460 pixels wide, the width the counts
    // below are halved from.
    box.setContentSize(520, 200);
    box.setProgressValue(0.5);
    QVERIFY(dialogdriver::showAndRender(&box));
    QuickWidget* host = dialogdriver::hostOf(&box);
    QQuickItem* bar = item(host, "progressBar");
    // The bar's own rectangle is mapped into scene coordinates so its row and columns can index
    // the grabbed image.
    const QRect barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).toRect();
    QCOMPARE(barRect.width(), 460);

    QImage scene;
    int red = 0;
    int blue = 0;
    // The scene may need a frame or two to show the value sent before it was shown.
    QTRY_VERIFY_WITH_TIMEOUT((
                                 scene = sceneOf(host), red = 0, blue = 0,
                                 [&] {
                                     // Scans the one row through the bar's middle; a pixel counts
                                     // as fill when clearly red, as groove when clearly blue, and
                                     // antialiased pixels between the two count as neither.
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
    // Example: 0.5 of 460 is 230 pixels on each side; the fill may be off by 4 and the rest of the
    // groove by 6.
    QVERIFY2(qAbs(blue - 230) <= 6, qPrintable(QString("fill %1 px, groove rest %2 px").arg(red).arg(blue)));
}

void TestDialogDocuments::settingTheProgressTextEndsTheBinding()
{
    ProgressBox box;
    QuickWidget* host = dialogdriver::hostOf(&box);
    // The event puts a fixed text in place of the bound percentage; the later progress value must
    // not bring the percentage back, which shows the binding ends rather than being overwritten
    // once.
    QmlEventManager::forWidget(host)->sendToQml("ProgressBox_setContextText", "Verifying");
    box.setProgressValue(0.7);
    QCOMPARE(item(host, "progressText")->property("text").toString(), QString("Verifying"));
}

void TestDialogDocuments::releaseDateIsReformatted_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    // Only the date part of a date-time is kept; text that does not parse, and the empty string,
    // give an empty date rather than the raw text.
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
    // strReleasedDate on the root holds the reformatted date that the version line is built from.
    QCOMPARE(host->rootObject()->property("strReleasedDate").toString(), shown);
    // Version and date each in a left-to-right isolate, so that a right-to-left line keeps
    // their digits in order.
    const QChar isolate(0x2066);
    // U+2066 opens a left-to-right isolate and U+2069 closes it.
    const QChar popIsolate(0x2069);
    const QString line = item(host, "versionLine")->property("text").toString();
    // A date that is not there, or not a date, leaves the line without one.
    const QString version = QString("Version : ") + isolate + QString("2.4.0") + popIsolate;
    // Example, first row: "Version : ", isolate, "2.4.0", pop, then seven spaces, "Released Date :
    // ", isolate, the date, pop.
    QCOMPARE(line, shown.isEmpty()
                       ? version
                       : version + QString("       Released Date : ") + isolate + shown + popIsolate);
}

void TestDialogDocuments::dateOnlyIsTheSameDayInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");

    // West and east of Greenwich, and one zone without summer time.
    for (const char* zone : {"America/New_York", "America/Sao_Paulo", "Asia/Tokyo", "UTC"}) {
        // A bare date is a calendar day, not a moment, so no zone offset may move it to a
        // neighbouring day.
        QTest::addRow("%s, date only", zone) << QByteArray(zone) << "2024-03-18"
                                             << "2024-03-18";
        QTest::addRow("%s, first day of the year", zone) << QByteArray(zone) << "2024-01-01"
                                                         << "2024-01-01";
        QTest::addRow("%s, date with a local time", zone) << QByteArray(zone) << "2024-03-18T12:00:00"
                                                          << "2024-03-18";
        // February has no 30th day, so the date does not parse and nothing is shown.
        QTest::addRow("%s, no such day", zone) << QByteArray(zone) << "2024-02-30"
                                               << "";
    }
    // A moment in UTC is shown on the local calendar, as before: these rows show that the zone
    // really changed for the document.
    QTest::newRow("America/New_York, UTC moment after local midnight")
        << QByteArray("America/New_York") << "2024-03-18T02:00:00Z"
        << "2024-03-17";
    // 20:00 UTC is 05:00 the next morning at UTC+9; in the New York row, 02:00 UTC is 22:00 of the
    // evening before at the summer offset of UTC-4.
    QTest::newRow("Asia/Tokyo, UTC moment before local midnight")
        << QByteArray("Asia/Tokyo") << "2024-03-18T20:00:00Z"
        << "2024-03-19";
}

void TestDialogDocuments::dateOnlyIsTheSameDayInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, sent);
    QFETCH(QString, shown);

    // qgetenv returns a null array when TZ is unset, which the restore below tells apart from an
    // empty value.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // tzset makes the C library read the new TZ before the document turns the date into local
    // time.
    tzset();
    UpdateInfoBox box;
    box.setUpdateInfo({{"Release Date", sent}});
    const QString text = dialogdriver::hostOf(&box)->rootObject()->property("strReleasedDate").toString();
    // The zone is put back before QCOMPARE, since a failing compare returns at once and would
    // leave later cases in the changed zone.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
    QCOMPARE(text, shown);
}

void TestDialogDocuments::serverMarkupShowsLiterally_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // itemName is the document item that should show the value.
    QTest::addColumn<QString>("itemName");

    // "{{server}}" becomes the address of a server that must never be asked for anything.
    QTest::newRow("banner in the version") << "Version"
                                           << "<h1><font color=\"red\">PAY HERE</font></h1>"
                                           << "versionLine";
    // The picture points at the local listener: if the document rendered the markup it would fetch
    // the image, and the listener would see a connection.
    QTest::newRow("picture in the version") << "Version"
                                            << "2.0<img src=\"{{server}}/v.png\" width=400 height=300>"
                                            << "versionLine";
    QTest::newRow("picture in the notes") << "What's News"
                                          << "<img src=\"{{server}}/n.png\"><b>bold</b>"
                                          << "notesText";
}

void TestDialogDocuments::serverMarkupShowsLiterally()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, itemName);

    QTcpServer server;
    // Listens on a free loopback port; the port goes into the row's value in place of the
    // placeholder.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    value.replace("{{server}}", QString("http://127.0.0.1:%1").arg(server.serverPort()));

    UpdateInfoBox box;
    box.setContentSize(660, 420);
    // The markup goes into one field beside a plain version and date, so only the field under test
    // carries it.
    box.setUpdateInfo({{"Version", "2.4.0"}, {"Release Date", "2024-03-18"}, {key, value}});
    QVERIFY(dialogdriver::showAndRender(&box));
    QuickWidget* host = dialogdriver::hostOf(&box);
    QQuickItem* shown = item(host, itemName);
    QVERIFY(shown);
    // Every character is there to read, tags included, in one line of the 12-pixel text.
    QVERIFY2(shown->property("text").toString().contains(value),
             qPrintable(shown->property("text").toString()));
    // A heading, or an image 300 pixels high, would push the content height well past 20 if it
    // were rendered.
    QVERIFY2(shown->property("contentHeight").toReal() < 20,
             qPrintable(QString::number(shown->property("contentHeight").toReal())));
    // Waits the full second and expects no connection; qWaitFor returning true would mean the
    // document asked the server for the picture.
    QVERIFY(!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 1000));
}

void TestDialogDocuments::hugeNotesOpenQuicklyAndEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("keptBytes");

    // Without a single break point, the hardest text to lay out.
    QTest::newRow("1 MiB, one word") << QString(1024 * 1024, 'x') << 64 * 1024;
    // Each line is 29 bytes, so 36000 lines make 1,044,000 bytes: just under 1 MiB, but far over
    // the 64 KiB limit.
    QTest::newRow("1 MiB of lines") << QString("A line of the release notes.\n").repeated(36000) << 64 * 1024;
    // Two bytes a character: the cut falls between characters, never inside one.
    QTest::newRow("two-byte characters, odd cut") << " " + QString(300000, QChar(0x00E9)) << 64 * 1024 - 1;
    // Exactly 65536 one-byte characters fits the limit, so the text comes back whole and without
    // an ellipsis.
    QTest::newRow("exactly the limit") << QString(64 * 1024, 'y') << 64 * 1024;
}

void TestDialogDocuments::hugeNotesOpenQuicklyAndEndInAnEllipsis()
{
    QFETCH(QString, notes);
    QFETCH(int, keptBytes);

    QElapsedTimer elapsed;
    elapsed.start();
    UpdateInfoBox box;
    box.setContentSize(660, 420);
    box.setUpdateInfo({{"Version", "2.4.0"}, {"What's News", notes}});
    QVERIFY(dialogdriver::showAndRender(&box));
    const qint64 openedIn = elapsed.elapsed();
    // The limit runs from construction to first render and is widened by kTimingSlackMs.
    QVERIFY2(openedIn < 2000 + kTimingSlackMs, qPrintable(QString::number(openedIn)));

    const QString shown = dialogdriver::hostOf(&box)->rootObject()->property("strUpdateInfo").toString();
    // The limit is counted in UTF-8 bytes, not characters; text within it must come back
    // unchanged.
    if (notes.toUtf8().size() <= 64 * 1024) {
        QCOMPARE(shown, notes);
        return;
    }
    // Longer text is cut and ends in U+2026, the horizontal ellipsis.
    QVERIFY(shown.endsWith(QChar(0x2026)));
    const QString kept = shown.chopped(1);
    // Without the ellipsis, the kept part has exactly the row's byte count and is a prefix of the
    // notes that were sent.
    QCOMPARE(kept.toUtf8().size(), keptBytes);
    QVERIFY(notes.startsWith(kept));
}

void TestDialogDocuments::linesFollowTheLanguageDirection_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("alignment");

    for (const char* kind : {"LoadingBox", "MessageTipBox", "ProgressBox", "UpdateInfoBox"}) {
        // Arabic lines are expected to align right and English lines left, for each of the four
        // dialog kinds.
        QTest::addRow("ar %s", kind) << "ar" << kind << int(Qt::AlignRight);
        QTest::addRow("en %s", kind) << "en" << kind << int(Qt::AlignLeft);
    }
}

// Every text that is not centred, titles and button captions being the centred ones.
void TestDialogDocuments::linesFollowTheLanguageDirection()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    QFETCH(int, alignment);

    QTranslator translator;
    QVERIFY(translator.load(QString("://resources/languages/%1.qm").arg(language)));
    // Installing the translation is expected to switch the application's layout direction;
    // checking that before any dialog is built puts a wrong direction down to the translation, not
    // to a document.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(QGuiApplication::layoutDirection(),
             alignment == Qt::AlignRight ? Qt::RightToLeft : Qt::LeftToRight);

    // The texts go through translate, so each dialog shows the loaded language, whose direction
    // the alignment follows.
    std::unique_ptr<MessageTipBase> dialog;
    if (kind == "LoadingBox") {
        dialog = std::make_unique<LoadingBox>();
    } else if (kind == "MessageTipBox") {
        auto* box = new MessageTipBox;
        box->setContextText(QCoreApplication::translate("QObject", "Download failed!"));
        box->setContext2Text(QCoreApplication::translate(
            "QObject", "Please make sure your network connection is working and try again."));
        box->setButtonRightText(QCoreApplication::translate("QObject", "Quit"));
        dialog.reset(box);
    } else if (kind == "ProgressBox") {
        auto* box = new ProgressBox;
        box->setProgressValue(0.3);
        box->setTimeRemaining(QCoreApplication::translate("VersionUpdate", "%1 minutes").arg(3));
        dialog.reset(box);
    } else {
        auto* box = new UpdateInfoBox;
        box->setUpdateInfo(
            {{"Version", "2.4.0"}, {"Release Date", "2024-03-18"}, {"What's News", "Faster."}});
        dialog.reset(box);
    }
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QStringList checked;
    QStringList wrong;
    // findChildren searches recursively, so every descendant item of the root is examined.
    const QList<QQuickItem*> items = host->rootObject()->findChildren<QQuickItem*>();
    for (QQuickItem* text : items) {
        const QByteArray className = text->metaObject()->className();
        // The class-name test keeps Text items and classes whose names begin the same way, such as
        // TextEdit, and drops TextInput.
        if (!className.startsWith("QQuickText") || className.startsWith("QQuickTextInput"))
            continue;
        // Hidden or blank texts are skipped, as their alignment shows nothing.
        if (!text->isVisible() || text->property("text").toString().trimmed().isEmpty())
            continue;
        const int effective = text->property("effectiveHorizontalAlignment").toInt();
        // Centred texts stay centred in either direction and are left out of the check.
        if (effective == Qt::AlignHCenter)
            continue;
        checked << text->property("text").toString();
        if (effective != alignment)
            wrong << text->property("text").toString();
    }
    // The translator is removed before the verdicts, because QVERIFY2 returns on failure and would
    // leave this language installed for the next row.
    QCoreApplication::removeTranslator(&translator);
    // Without this check the case would pass if the filter had dropped every text.
    QVERIFY2(!checked.isEmpty(), "no text line found");
    QVERIFY2(wrong.isEmpty(), qPrintable("misaligned: " + wrong.join(" | ")));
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
    // One short line fits the 560 by 200 viewport, so the scroll bar stays hidden.
    QCOMPARE(view->size(), QSizeF(560, 200));
    QVERIFY(!bar->isVisible());

    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QString("Line %1 of the release notes.").arg(i);
    box.setUpdateInfo({{"What's News", lines.join('\n')}});
    // Sixty lines overflow the 200-pixel view, so the bar appears; QTRY waits for the new layout.
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(view->property("contentHeight").toReal() > 200);
    QCOMPARE(bar->width(), 8.0);

    // A turn of the wheel over the notes scrolls them.
    const QPoint over = dialogdriver::centreOf(host, view);
    // An angle delta of -240 is two 120-unit wheel notches towards the user, which should scroll
    // down and raise contentY.
    QWheelEvent wheel(over, host->mapToGlobal(over), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The wheel goes to the host widget, which passes it to the item under the point.
    QApplication::sendEvent(host, &wheel);
    QTRY_VERIFY(view->property("contentY").toReal() > 0);
}

void TestDialogDocuments::busyIconTurnsInTwentyDegreeSteps()
{
    LoadingBox box;
    QQuickItem* icon = item(dialogdriver::hostOf(&box), "busyIcon");
    QVERIFY(icon);
    // Before the first tick the icon is unturned.
    QCOMPARE(icon->rotation(), 0.0);
    QSet<int> angles;
    // A whole turn is 18 ticks of 100 ms; watch a little more than that.
    QSignalSpy turned(icon, &QQuickItem::rotationChanged);
    // The loop stops once 18 distinct angles are seen; each wait allows up to a second for the
    // next change, and signals already in the spy keep it going without waiting.
    while (angles.size() < 18 && (turned.wait(1000) || !turned.isEmpty())) {
        for (int i = 0; i < turned.size(); ++i)
            angles.insert(qRound(icon->rotation()));
        turned.clear();
    }
    // Eighteen distinct multiples of 20 from 0 to 340 make the whole turn; a step other than 20,
    // or an angle of 360, fails the check below.
    QCOMPARE(angles.size(), 18);
    for (int angle : qAsConst(angles))
        QVERIFY2(angle % 20 == 0 && angle >= 0 && angle < 360, qPrintable(QString::number(angle)));
}

void TestDialogDocuments::busyIconStandsStillWhenSwitchedOff()
{
    // The style key switches the animation off, and it is set before the box is built.
    GlobalStyle::instance()->setVariant(QStringLiteral("是否开启旋转动画"), false);
    LoadingBox box;
    QQuickItem* icon = item(dialogdriver::hostOf(&box), "busyIcon");
    QSignalSpy turned(icon, &QQuickItem::rotationChanged);
    // 350 ms spans more than three 100 ms ticks, so a running animation would change the rotation
    // at least once.
    QVERIFY(!turned.wait(350));
    QCOMPARE(icon->rotation(), 0.0);
}

void TestDialogDocuments::emptyDictionaryLeavesFillsTransparent()
{
    // init emptied the style map, so no fill colour is given to this box.
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setContextText("Download failed!");
    QVERIFY(dialogdriver::showAndRender(&box));
    const QImage scene = sceneOf(dialogdriver::hostOf(&box));
    // Body and title bar are see-through; the border is drawn.
    QCOMPARE(scene.pixelColor(260, 150).alpha(), 0);
    QCOMPARE(scene.pixelColor(260, 10).alpha(), 0);
    // With an empty map the border keeps the colour the document falls back to.
    QCOMPARE(scene.pixelColor(260, 0), QColor("#8372FF"));
}

void TestDialogDocuments::plainColourFromTheStyleMapFills()
{
    GlobalStyle* style = GlobalStyle::instance();
    // A plain colour for the body, a two-colour vertical gradient for the title bar, and a corner
    // radius of 0.
    style->setVariants({{QStringLiteral("对话框背景颜色"), "#204060"},
                        {QStringLiteral("标题栏颜色"), "#102030,#405060,vertical"},
                        {QStringLiteral("对话框边框圆角"), 0}});
    style->splitGradientColors();
    MessageTipBox box;
    box.setContentSize(520, 200);
    QVERIFY(dialogdriver::showAndRender(&box));
    QImage scene;
    // Grabs again until the body pixel shows the plain colour, as the first frames may come before
    // the style reaches them.
    QTRY_COMPARE((scene = sceneOf(dialogdriver::hostOf(&box))).pixelColor(260, 150), QColor("#204060"));
    // The title bar shows the upper half of its gradient: darkest at the top.
    const QColor top = scene.pixelColor(260, 2);
    const QColor bottom = scene.pixelColor(260, 28);
    // Red runs from 0x10 to 0x40 across the whole gradient; the upper half stays below its middle
    // of 0x28, hence the bound of 0x30, and rises from y 2 to y 28.
    QVERIFY2(top.red() < bottom.red() && bottom.red() < 0x30, qPrintable(top.name() + " " + bottom.name()));
}

void TestDialogDocuments::buttonHoverAndPressLayers()
{
    GlobalStyle* style = GlobalStyle::instance();
    // A "transparent" hover text colour, a press text colour, a highlight text colour and a hover
    // corner radius of 7.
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
    // The caption child is picked out by its text, "OK".
    for (QQuickItem* child : button->childItems())
        if (child->property("text").toString() == "OK")
            label = child;
    QVERIFY(label);
    QCOMPARE(label->property("color").value<QColor>(), QColor("#FFFFFF"));
    // Read as a string, the colour comes back in "#RRGGBB" form.
    QCOMPARE(button->property("color").toString(), QString("#8372FF"));

    const QPoint centre = dialogdriver::centreOf(host, button);
    QTest::mouseMove(host, centre);
    // Hovering gives the button the hover radius; QTRY allows for the hover to reach the item.
    QTRY_COMPARE(button->property("radius").toInt(), 7);
    // "transparent" keeps the highlighted text colour while hovered.
    QCOMPARE(label->property("color").value<QColor>(), QColor("#FFFFFF"));

    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, centre);
    // Pressing turns the label to the press colour at once.
    QCOMPARE(label->property("color").value<QColor>(), QColor("#00FF00"));
    // Released so that no button stays held after the case.
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, centre);
}

// A QApplication is used because the dialogs are widgets.
DIALOG_TEST_MAIN(QApplication, TestDialogDocuments)

#include "tst_dialogdocuments.moc"
