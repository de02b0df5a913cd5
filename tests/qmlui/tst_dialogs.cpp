/*
 * Builds the four dialog kinds the way the controller does and checks their window behaviour. This
 * covers loading without QML warnings, clicks arriving as buttonEvent with a ButtonType, Escape
 * leaving the dialog open, the shadow margin around the content, window flags, dragging by the
 * title strip only, tracking in DialogManager, update info reaching the document, a rerun in a
 * bare environment and the font fallback chain. makeDialog is the factory most cases share, and it
 * gives each kind its texts and content size. As in the document tests, a QmlWarningGuard made in
 * init is checked in cleanup, so any warning fails the case.
 */
#include "dialogdriver.h"
#include "dialogfont.h"
#include "dialogmanager.h"
#include "dialogtestmain.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "progressbox.h"
#include "qmleventmanager.h"
#include "qmlwarningguard.h"
#include "quickwidget.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// The four dialogs as the controller uses them: their documents load cleanly, their buttons
// report clicks, Escape does not close them and they are dragged by their title strip.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void clickReportsButton_data();
    void clickReportsButton();
    void otherEventNamesReportNothing();
    void escapeLeavesTheDialogOpen_data();
    void escapeLeavesTheDialogOpen();
    void contentSizeAddsTheShadowMargin();
    void framelessOnTopTool();
    void dragsByTheTitleStripOnly();
    void noDragWhileMaximized();
    void dialogsAreTracked();
    void updateInfoReachesTheDocument();
    void startedByHandRendersAsUnderCTest();
    void fontFallsBackToTheSystemFace();

private:
    std::unique_ptr<MessageTipBase> makeDialog(const QString& kind);
    static void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons);
    QmlWarningGuard* guard = nullptr;
};

void TestDialogs::initTestCase()
{
    registerDialogTypes();
}

void TestDialogs::init()
{
    guard = new QmlWarningGuard;
}

void TestDialogs::cleanup()
{
    // The guard is deleted before the verdict, because a failing QVERIFY2 returns from cleanup.
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// MessageTipBox gets both texts and the right and left captions, so those buttons show.
// UpdateInfoBox is sized 660 by 420 and every other kind 520 by 200, and any kind not named here
// falls to the UpdateInfoBox branch.
std::unique_ptr<MessageTipBase> TestDialogs::makeDialog(const QString& kind)
{
    std::unique_ptr<MessageTipBase> dialog;
    if (kind == "LoadingBox") {
        dialog = std::make_unique<LoadingBox>();
    } else if (kind == "MessageTipBox") {
        auto box = std::make_unique<MessageTipBox>();
        box->setContextText("Download failed!");
        box->setContext2Text("Please make sure your network connection is working and try again.");
        box->setButtonRightText("Retry");
        box->setButtonLeftText("Quit");
        dialog = std::move(box);
    } else if (kind == "ProgressBox") {
        dialog = std::make_unique<ProgressBox>();
    } else {
        dialog = std::make_unique<UpdateInfoBox>();
        dialog->setContentSize(660, 420);
        return dialog;
    }
    dialog->setContentSize(520, 200);
    return dialog;
}

void TestDialogs::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("busy box") << "LoadingBox";
    QTest::newRow("message box") << "MessageTipBox";
    QTest::newRow("progress box") << "ProgressBox";
    QTest::newRow("update box") << "UpdateInfoBox";
}

void TestDialogs::loadsWithoutWarnings()
{
    QFETCH(QString, kind);
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    // Ready means the document loaded, and a root object means it built something to show.
    QCOMPARE(host->status(), QQuickWidget::Ready);
    QVERIFY(host->rootObject());
}

void TestDialogs::clickReportsButton_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    // The event that gives the button a caption, where the document has one.
    QTest::addColumn<QString>("captionEvent");
    // expected is the ButtonType as an int: 0 for the right, 1 for the middle and 2 for the left
    // button in these rows.
    QTest::addColumn<int>("expected");

    QTest::newRow("busy right") << "LoadingBox"
                                << "buttonRight"
                                << "" << 0;
    QTest::newRow("message right") << "MessageTipBox"
                                   << "buttonRight"
                                   << "" << 0;
    // makeDialog gives no middle caption, so this row sends one, which makes the button visible.
    QTest::newRow("message middle") << "MessageTipBox"
                                    << "buttonMiddle"
                                    << "MessageBox_setButtonmiddleText" << 1;
    QTest::newRow("message left") << "MessageTipBox"
                                  << "buttonLeft"
                                  << "" << 2;
    QTest::newRow("progress right") << "ProgressBox"
                                    << "buttonRight"
                                    << "" << 0;
    QTest::newRow("progress middle") << "ProgressBox"
                                     << "buttonMiddle"
                                     << "ProgressBox_setButtonmiddleText" << 1;
    QTest::newRow("update right") << "UpdateInfoBox"
                                  << "buttonRight"
                                  << "" << 0;
    QTest::newRow("update left") << "UpdateInfoBox"
                                 << "buttonLeft"
                                 << "" << 2;
}

void TestDialogs::clickReportsButton()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(QString, captionEvent);
    QFETCH(int, expected);

    auto dialog = makeDialog(kind);
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    // The caption is sent before showing, so the button is visible when it is rendered and
    // clicked.
    if (!captionEvent.isEmpty())
        QmlEventManager::forWidget(host)->sendToQml(captionEvent, "Later");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QQuickItem* item = dialogdriver::item(host, button);
    QVERIFY(item);
    QVERIFY(item->isVisible());
    // Every button in these rows is 120 by 30.
    QCOMPARE(item->size(), QSizeF(120, 30));

    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    dialogdriver::click(host, dialogdriver::centreOf(host, item));
    QCOMPARE(events.count(), 1);
    // The signal's first argument is the ButtonType of the clicked button.
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonType(expected));
    // A click only reports; it does not close the dialog.
    QVERIFY(dialog->isVisible());
}

void TestDialogs::otherEventNamesReportNothing()
{
    auto dialog = makeDialog("MessageTipBox");
    QmlEventManager* bridge = QmlEventManager::forWidget(dialogdriver::hostOf(dialog.get()));
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    // Names that differ in case, are cut short or lengthened, belong to no button, or are empty
    // must not match any button.
    for (const char* name : {"ButtonRight", "buttonright", "button", "buttonMiddle2", "onClicked", ""})
        bridge->sendToWidget(name, "onClicked");
    QCOMPARE(events.count(), 0);
    // The value is not looked at.
    bridge->sendToWidget("buttonLeft", QVariant());
    // Only the exact name "buttonLeft" reports, even with a null value.
    QCOMPARE(events.count(), 1);
}

void TestDialogs::escapeLeavesTheDialogOpen_data()
{
    // The same four dialog kinds as the loading case.
    loadsWithoutWarnings_data();
}

void TestDialogs::escapeLeavesTheDialogOpen()
{
    QFETCH(QString, kind);
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // Where a person's key press lands: the document's widget, which passes it on.
    QTest::keyClick(dialogdriver::hostOf(dialog.get()), Qt::Key_Escape);
    // Also sent to the dialog itself, where a QDialog would by default reject on Escape.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // Any accept or reject would emit finished, so a count of 0 shows neither happened.
    QCOMPARE(finished.count(), 0);
}

void TestDialogs::contentSizeAddsTheShadowMargin()
{
    auto dialog = makeDialog("MessageTipBox");
    dialog->setContentSize(520, 200);
    // 520 by 200 plus 5 on every side gives 530 by 210; minimum and maximum are equal, so the size
    // is fixed.
    QCOMPARE(dialog->minimumSize(), QSize(530, 210));
    QCOMPARE(dialog->maximumSize(), QSize(530, 210));
    dialog->setContentSize(660, 420);
    // A new content size moves the fixed size along: 660 by 420 becomes 670 by 430.
    QCOMPARE(dialog->maximumSize(), QSize(670, 430));
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QCOMPARE(dialog->size(), QSize(670, 430));
    // The document fills the window less the 5-pixel margin on every side.
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QCOMPARE(host->geometry(), QRect(5, 5, 660, 420));
    QCOMPARE(host->rootObject()->size(), QSizeF(660, 420));
}

void TestDialogs::framelessOnTopTool()
{
    auto dialog = makeDialog("LoadingBox");
    QCOMPARE(int(dialog->windowFlags()), 265227);
    QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QVERIFY(host->graphicsEffect());
    QCOMPARE(host->parentWidget(), dialog.get());
}

void TestDialogs::sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    // A move carries no button of its own; a press or release names the left button, and buttons
    // gives the held state after the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // Sent straight to the widget, so no window system is needed to deliver it.
    QApplication::sendEvent(target, &event);
}

void TestDialogs::dragsByTheTitleStripOnly()
{
    auto dialog = makeDialog("MessageTipBox");
    dialog->move(100, 100);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    const QPoint start = dialog->pos();

    // The title strip takes no press, so the dialog gets it and starts a drag.
    sendMouse(host, QEvent::MouseButtonPress, QPoint(100, 15), Qt::LeftButton);
    sendMouse(host, QEvent::MouseMove, QPoint(130, 35), Qt::LeftButton);
    // The dialog moves by the mouse's offset: 130 - 100 = 30 across and 35 - 15 = 20 down.
    QCOMPARE(dialog->pos(), start + QPoint(30, 20));
    sendMouse(host, QEvent::MouseButtonRelease, QPoint(130, 35), Qt::NoButton);

    // The body's mouse area takes its presses: no drag from there.
    const QPoint afterDrag = dialog->pos();
    sendMouse(host, QEvent::MouseButtonPress, QPoint(260, 100), Qt::LeftButton);
    sendMouse(host, QEvent::MouseMove, QPoint(300, 140), Qt::LeftButton);
    sendMouse(host, QEvent::MouseButtonRelease, QPoint(300, 140), Qt::NoButton);
    QCOMPARE(dialog->pos(), afterDrag);

    // After the release a move alone does nothing.
    sendMouse(dialog.get(), QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    QCOMPARE(dialog->pos(), afterDrag);
}

void TestDialogs::noDragWhileMaximized()
{
    auto dialog = makeDialog("MessageTipBox");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    // Maximized after showing, so the drag code sees a shown, maximized window.
    dialog->setWindowState(Qt::WindowMaximized);
    QVERIFY(dialog->isMaximized());
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    const QPoint start = dialog->pos();
    sendMouse(host, QEvent::MouseButtonPress, QPoint(100, 15), Qt::LeftButton);
    sendMouse(host, QEvent::MouseMove, QPoint(150, 45), Qt::LeftButton);
    sendMouse(host, QEvent::MouseButtonRelease, QPoint(150, 45), Qt::NoButton);
    // While maximized, a press and move on the title strip leaves the position unchanged.
    QCOMPARE(dialog->pos(), start);
}

void TestDialogs::dialogsAreTracked()
{
    // Counts are taken relative to the dialogs already alive, so leftovers from other cases do not
    // matter.
    const int before = DialogManager::instance()->liveDialogs().size();
    auto busy = makeDialog("LoadingBox");
    auto message = makeDialog("MessageTipBox");
    QVERIFY(DialogManager::instance()->liveDialogs().contains(busy.get()));
    QCOMPARE(DialogManager::instance()->liveDialogs().size(), before + 2);
    // Destroying a dialog removes it from the list at once.
    busy.reset();
    QCOMPARE(DialogManager::instance()->liveDialogs().size(), before + 1);
    QVERIFY(DialogManager::instance()->liveDialogs().contains(message.get()));
}

void TestDialogs::updateInfoReachesTheDocument()
{
    UpdateInfoBox box;
    QQuickItem* root = dialogdriver::hostOf(&box)->rootObject();
    // Spies on the bridge's outgoing events to see what setUpdateInfo sends to the document.
    QSignalSpy toQml(QmlEventManager::forWidget(dialogdriver::hostOf(&box)), &QmlEventManager::emitQmlEvent);

    // Without a version and a date the document shows none: no made-up values.
    box.setUpdateInfo({});
    QCOMPARE(toQml.count(), 1);
    // An empty map still sends exactly one event, whose value is a null string.
    QCOMPARE(toQml.at(0), (QVariantList{"UpdateInfoBox_setUpdateInfo", QString()}));
    QCOMPARE(root->property("strVersionText").toString(), QString());
    QCOMPARE(root->property("strReleasedDate").toString(), QString());

    box.setUpdateInfo(
        {{"Version", "2.4.0"}, {"Release Date", "2024-03-18T12:00:00"}, {"What's News", "Faster."}});
    QCOMPARE(root->property("strVersionText").toString(), QString("2.4.0"));
    QCOMPARE(root->property("strReleasedDate").toString(), QString("2024-03-18"));
    QCOMPARE(root->property("strUpdateInfo").toString(), QString("Faster."));
}

// Started from a shell, the test has none of the variables CTest sets, and perhaps no display:
// it must choose its drawing itself, as the program does. This program runs one of its own
// rendering cases again in such an environment.
void TestDialogs::startedByHandRendersAsUnderCTest()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removes the platform, scene backend and display variables, so the child must choose its
    // drawing itself.
    for (const char* name : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same binary with only the loadsWithoutWarnings case.
    child.start(QCoreApplication::applicationFilePath(), {"loadsWithoutWarnings"});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // Beside the exit code, the summary line must report no failures.
    QVERIFY2(output.contains(" 0 failed"), qPrintable(output));
}

// The dialogs ask for "Microsoft YaHei", 12 points, normal weight, then "Segoe UI", then the
// system's own UI face: a machine without the first two does not take whichever family comes first.
void TestDialogs::fontFallsBackToTheSystemFace()
{
    const QFont font = dialogFont();
    QCOMPARE(font.family(), QString("Microsoft YaHei"));
    QCOMPARE(font.pointSize(), 12);
    QCOMPARE(font.weight(), int(QFont::Normal));
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The chain ends with the system's general font, whatever family that is on this machine.
    QCOMPARE(font.families(), QStringList({"Microsoft YaHei", "Segoe UI", systemFont.family()}));

    const QStringList installed = QFontDatabase().families();
    // If either preferred family is installed, the fallback is never reached, so nothing is left
    // to check.
    if (installed.contains("Microsoft YaHei") || installed.contains("Segoe UI"))
        QSKIP("this machine has one of the two families the dialogs ask for first");
    // Where the system resolves a missing family itself (fontconfig) any face it picks will do;
    // what must not happen is the database's first family taken for want of a better one.
    const QString resolved = QFontInfo(font).family();
    // Passes when the resolved face is not the database's first family, or when that first family
    // is the system face itself.
    QVERIFY2(resolved != installed.value(0) || resolved == QFontInfo(systemFont).family(),
             qPrintable(resolved));
}

// A QApplication is used because the dialogs are widgets.
DIALOG_TEST_MAIN(QApplication, TestDialogs)

#include "tst_dialogs.moc"
