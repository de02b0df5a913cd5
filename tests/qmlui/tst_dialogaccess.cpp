#include "dialogdriver.h"
#include "dialogtestmain.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "progressbox.h"
#include "qmleventmanager.h"
#include "qmlwarningguard.h"
#include "quickwidget.h"
#include "updateinfobox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <memory>

// The dialogs without a mouse: the keyboard reaches and activates every button, and a screen
// reader finds the dialog's name, its lines, its buttons and its progress.
class TestDialogAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDialogTypes(); }
    void init();
    void cleanup();

    void defaultButtonHasTheFocus_data();
    void defaultButtonHasTheFocus();
    void keysActivateLikeAClick_data();
    void keysActivateLikeAClick();
    void spaceActivatesOnRelease();
    void tabFollowsTheReadingOrder_data();
    void tabFollowsTheReadingOrder();
    void ringShowsOnlyForKeyboardFocus();
    void ringOpensWithTheDialogAfterAKey();
    void ringColourComesFromTheStyle();
    void notesScrollWithTheKeys();
    void escapeStillLeavesTheDialogOpen();
    void screenReaderFindsTheDialog_data();
    void screenReaderFindsTheDialog();
    void screenReaderPressIsAClick();
    void progressIsReadAsAProgressBar();

private:
    struct Node
    {
        QAccessible::Role role;
        QString name;
        bool invisible;
        // Whether the node names the one it was found under as its parent: the way back up that
        // a reader takes from the item with the focus to its window.
        bool leadsBackUp;
    };

    std::unique_ptr<MessageTipBase> makeDialog(const QString& kind);
    static QQuickItem* item(MessageTipBase* dialog, const QString& name);
    static QString focusedName(MessageTipBase* dialog);
    static bool ringShown(MessageTipBase* dialog, const QString& name);
    // A press and release that a person makes with the mouse somewhere else first, so that the
    // dialog opens as after a click.
    static void pressTheMouseElsewhere();
    static void collect(QAccessibleInterface* iface, QList<Node>* nodes);
    static bool installLanguage(QTranslator* translator, const QString& language);

    QmlWarningGuard* guard = nullptr;
    std::unique_ptr<QTranslator> translator;
};

void TestDialogAccess::init()
{
    GlobalStyle::instance()->setVariants({});
    guard = new QmlWarningGuard;
}

void TestDialogAccess::cleanup()
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

bool TestDialogAccess::installLanguage(QTranslator* translator, const QString& language)
{
    return translator->load(QString("://resources/languages/%1.qm").arg(language)) &&
           QCoreApplication::installTranslator(translator);
}

// The dialogs as the controller fills them. "retry" is the message box that has its left button
// as the default; "choice" has a middle button too.
std::unique_ptr<MessageTipBase> TestDialogAccess::makeDialog(const QString& kind)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("QObject", text); };
    std::unique_ptr<MessageTipBase> dialog;
    if (kind == "busy") {
        dialog = std::make_unique<LoadingBox>();
    } else if (kind == "progress") {
        auto box = std::make_unique<ProgressBox>();
        box->setProgressValue(0.375);
        box->setTimeRemaining(QCoreApplication::translate("VersionUpdate", "%1 seconds").arg(40));
        dialog = std::move(box);
    } else if (kind == "update") {
        auto box = std::make_unique<UpdateInfoBox>();
        box->setUpdateInfo(
            {{"Version", "2.4.0"}, {"Release Date", "2024-03-18"}, {"What's News", "Faster."}});
        box->setContentSize(660, 420);
        return box;
    } else {
        auto box = std::make_unique<MessageTipBox>();
        if (kind == "latest") {
            box->setButtonRightText(tr("OK"));
            box->setContextText(tr("Already the latest version"));
            box->setContext2Text(tr("Current version") + " : 1.2.3");
        } else {
            box->setButtonLeftText(tr("Retry"));
            box->setButtonRightText(tr("Quit"));
            box->setContextText(tr("Download failed!"));
            box->setContext2Text(tr("Please make sure your network connection is working and try again."));
            box->setDefaultButton(MessageTipBase::ButtonLeft);
            if (kind == "choice")
                QmlEventManager::forWidget(dialogdriver::hostOf(box.get()))
                    ->sendToQml("MessageBox_setButtonmiddleText", tr("Later"));
        }
        dialog = std::move(box);
    }
    dialog->setContentSize(520, 200);
    return dialog;
}

QQuickItem* TestDialogAccess::item(MessageTipBase* dialog, const QString& name)
{
    return dialogdriver::item(dialogdriver::hostOf(dialog), name);
}

QString TestDialogAccess::focusedName(MessageTipBase* dialog)
{
    QQuickItem* focused = dialogdriver::hostOf(dialog)->quickWindow()->activeFocusItem();
    return focused ? focused->objectName() : QString();
}

bool TestDialogAccess::ringShown(MessageTipBase* dialog, const QString& name)
{
    QQuickItem* part = item(dialog, name);
    if (!part)
        return false;
    const QString ringName = name == "notesText" ? "notesFocusRing" : "focusRing";
    QQuickItem* ring = part->findChild<QQuickItem*>(ringName);
    if (!ring) // the notes' ring is drawn by their box
        ring = item(dialog, ringName);
    return ring && ring->isVisible();
}

void TestDialogAccess::pressTheMouseElsewhere()
{
    QWidget elsewhere;
    elsewhere.resize(40, 40);
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
}

void TestDialogAccess::defaultButtonHasTheFocus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("focused");
    QTest::newRow("busy: Cancel") << "busy"
                                  << "buttonRight";
    QTest::newRow("progress: Cancel") << "progress"
                                      << "buttonRight";
    QTest::newRow("update: Update") << "update"
                                    << "buttonRight";
    QTest::newRow("latest: OK") << "latest"
                                << "buttonRight";
    QTest::newRow("retry: Retry") << "retry"
                                  << "buttonLeft";
}

void TestDialogAccess::defaultButtonHasTheFocus()
{
    QFETCH(QString, kind);
    QFETCH(QString, focused);
    auto dialog = makeDialog(kind);
    pressTheMouseElsewhere();
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialogdriver::hostOf(dialog.get())));
    QTRY_COMPARE(focusedName(dialog.get()), focused);
    // After a click the dialog looks as it always has: no ring until the keyboard moves the focus.
    QVERIFY(!ringShown(dialog.get(), focused));
}

void TestDialogAccess::keysActivateLikeAClick_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("update, Return: Update") << "update" << int(Qt::Key_Return) << 0;
    QTest::newRow("update, Enter: Update") << "update" << int(Qt::Key_Enter) << 0;
    QTest::newRow("update, Space: Update") << "update" << int(Qt::Key_Space) << 0;
    QTest::newRow("busy, Return: Cancel") << "busy" << int(Qt::Key_Return) << 0;
    QTest::newRow("progress, Space: Cancel") << "progress" << int(Qt::Key_Space) << 0;
    QTest::newRow("retry, Return: Retry") << "retry" << int(Qt::Key_Return) << 2;
    QTest::newRow("retry, Space: Retry") << "retry" << int(Qt::Key_Space) << 2;
}

void TestDialogAccess::keysActivateLikeAClick()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, expected);
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_VERIFY(!focusedName(dialog.get()).isEmpty());

    // The event comes out of the bridge exactly as a click's does.
    QSignalSpy fromDocument(QmlEventManager::forWidget(dialogdriver::hostOf(dialog.get())),
                            &QmlEventManager::emitWidgetEvent);
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    // Where a person's key goes: the application's focus widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonType(expected));
    QCOMPARE(fromDocument.count(), 1);
    QCOMPARE(fromDocument.at(0).at(1).toString(), QString("onClicked"));
    QVERIFY(dialog->isVisible());
}

void TestDialogAccess::spaceActivatesOnRelease()
{
    auto dialog = makeDialog("update");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    QWidget* host = QApplication::focusWidget();

    QTest::keyPress(host, Qt::Key_Space);
    QCOMPARE(events.count(), 0);
    // Held down, the button shows its pressed layer as under the mouse.
    QQuickItem* button = item(dialog.get(), "buttonRight");
    QList<QQuickItem*> shownLayers;
    for (QQuickItem* child : button->childItems())
        if (child->isVisible())
            shownLayers << child;
    QTest::keyRelease(host, Qt::Key_Space);
    QCOMPARE(events.count(), 1);

    // A release whose press went elsewhere (the key that opened this dialog) does nothing.
    QTest::keyRelease(host, Qt::Key_Space);
    QCOMPARE(events.count(), 1);
    int visibleAfter = 0;
    for (QQuickItem* child : button->childItems())
        visibleAfter += child->isVisible();
    QVERIFY(shownLayers.size() > visibleAfter);
}

void TestDialogAccess::tabFollowsTheReadingOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    // The key to press before each step ("tab" or "backtab") and the part focused after it.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("focused");

    const QStringList fourTabs{"tab", "tab", "tab", "backtab"};
    QTest::newRow("update, English: notes, Close, Update")
        << "update"
        << "en" << fourTabs << QStringList{"notesText", "buttonLeft", "buttonRight", "buttonLeft"};
    QTest::newRow("update, Arabic: notes, Update, Close")
        << "update"
        << "ar" << fourTabs << QStringList{"buttonLeft", "notesText", "buttonRight", "notesText"};
    QTest::newRow("three buttons, English: left to right")
        << "choice"
        << "en" << fourTabs << QStringList{"buttonMiddle", "buttonRight", "buttonLeft", "buttonRight"};
    QTest::newRow("three buttons, Arabic: right to left")
        << "choice"
        << "ar" << fourTabs << QStringList{"buttonRight", "buttonMiddle", "buttonLeft", "buttonMiddle"};
    QTest::newRow("retry: Quit is one Tab away")
        << "retry"
        << "en" << QStringList{"tab", "backtab"} << QStringList{"buttonRight", "buttonLeft"};
    QTest::newRow("progress: hidden buttons are passed by")
        << "progress"
        << "en" << QStringList{"tab", "backtab"} << QStringList{"buttonRight", "buttonRight"};
}

void TestDialogAccess::tabFollowsTheReadingOrder()
{
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, focused);

    translator = std::make_unique<QTranslator>();
    QVERIFY(installLanguage(translator.get(), language));
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_VERIFY(!focusedName(dialog.get()).isEmpty());

    for (int step = 0; step < keys.size(); ++step) {
        // Shift+Tab arrives as Backtab from the window system.
        if (keys.at(step) == "tab")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(dialog.get()), focused.at(step));
        QVERIFY2(ringShown(dialog.get(), focused.at(step)), qPrintable(focused.at(step)));
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialogdriver::hostOf(dialog.get())));
}

void TestDialogAccess::ringShowsOnlyForKeyboardFocus()
{
    auto dialog = makeDialog("update");
    pressTheMouseElsewhere();
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QVERIFY(!ringShown(dialog.get(), "buttonRight"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(ringShown(dialog.get(), "notesText"));

    // A click into the notes gives them the focus as before, without a ring; neither button has one.
    QQuickItem* notes = item(dialog.get(), "notesText");
    dialogdriver::click(host, dialogdriver::centreOf(host, notes));
    QTRY_COMPARE(focusedName(dialog.get()), QString("notesText"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(notes->hasActiveFocus());
    QVERIFY(!ringShown(dialog.get(), "notesText"));
    QVERIFY(!ringShown(dialog.get(), "buttonLeft"));
    QVERIFY(!ringShown(dialog.get(), "buttonRight"));

    // Tab from there: the ring is back, on the next part.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(dialog.get()), QString("buttonLeft"));
    QVERIFY(ringShown(dialog.get(), "buttonLeft"));

    // Clicked, the button does what it does and its ring goes.
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    dialogdriver::click(host, dialogdriver::centreOf(host, item(dialog.get(), "buttonLeft")));
    QCOMPARE(events.count(), 1);
    QVERIFY(!ringShown(dialog.get(), "buttonLeft"));
}

// On a road taken with the keyboard, the next dialog shows where the focus is at once.
void TestDialogAccess::ringOpensWithTheDialogAfterAKey()
{
    auto first = makeDialog("update");
    QVERIFY(dialogdriver::showAndRender(first.get()));
    QTRY_COMPARE(focusedName(first.get()), QString("buttonRight"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    first->hide();

    auto next = makeDialog("progress");
    QVERIFY(dialogdriver::showAndRender(next.get()));
    QTRY_COMPARE(focusedName(next.get()), QString("buttonRight"));
    QVERIFY(ringShown(next.get(), "buttonRight"));
}

void TestDialogAccess::ringColourComesFromTheStyle()
{
    GlobalStyle::instance()->setVariant("焦点框颜色", "#00FF00");
    auto dialog = makeDialog("retry");
    pressTheMouseElsewhere();
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonLeft"));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QQuickItem* quit = item(dialog.get(), "buttonRight");
    // A point on the ring's 2-pixel line, 4 pixels inside the button's top edge.
    const QPoint onTheRing = quit->mapToScene(QPointF(quit->width() / 2, 4)).toPoint();
    const QColor green(0, 255, 0);
    QVERIFY(host->grabFramebuffer().pixelColor(onTheRing) != green);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QTRY_COMPARE(host->grabFramebuffer().pixelColor(onTheRing), green);
}

void TestDialogAccess::notesScrollWithTheKeys()
{
    auto dialog = makeDialog("update");
    QStringList lines;
    for (int line = 1; line <= 120; ++line)
        lines << QString("Line %1 of the release notes.").arg(line);
    static_cast<UpdateInfoBox*>(dialog.get())->setUpdateInfo({{"What's News", lines.join('\n')}});
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(dialog.get()), QString("notesText"));

    QQuickItem* view = item(dialog.get(), "notesView");
    const auto contentY = [view] { return view->property("contentY").toReal(); };
    const qreal bottom = view->property("contentHeight").toReal() - view->height();
    QVERIFY(bottom > 1000);
    QWidget* host = QApplication::focusWidget();

    QTest::keyClick(host, Qt::Key_Up);
    QCOMPARE(contentY(), 0.0);
    QTest::keyClick(host, Qt::Key_Down);
    const qreal line = contentY();
    QVERIFY2(line > 10 && line < 30, qPrintable(QString::number(line)));
    QTest::keyClick(host, Qt::Key_PageDown);
    QVERIFY2(contentY() > line + view->height() / 2, qPrintable(QString::number(contentY())));
    QTest::keyClick(host, Qt::Key_PageUp);
    QCOMPARE(contentY(), line);
    QTest::keyClick(host, Qt::Key_End);
    QCOMPARE(contentY(), bottom);
    QTest::keyClick(host, Qt::Key_Down);
    QCOMPARE(contentY(), bottom);
    QTest::keyClick(host, Qt::Key_Home);
    QCOMPARE(contentY(), 0.0);
    // The keys scroll: the focus stays in the notes.
    QCOMPARE(focusedName(dialog.get()), QString("notesText"));
}

void TestDialogAccess::escapeStillLeavesTheDialogOpen()
{
    auto dialog = makeDialog("retry");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonLeft"));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(events.count(), 0);
    QCOMPARE(focusedName(dialog.get()), QString("buttonLeft"));
}

void TestDialogAccess::collect(QAccessibleInterface* iface, QList<Node>* nodes)
{
    for (int index = 0; index < iface->childCount(); ++index) {
        QAccessibleInterface* child = iface->child(index);
        if (!child)
            continue;
        nodes->append({child->role(), child->text(QAccessible::Name), bool(child->state().invisible),
                       child->parent() == iface});
        collect(child, nodes);
    }
}

void TestDialogAccess::screenReaderFindsTheDialog_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("en busy") << "en"
                             << "busy"
                             << "Check for Updates" << QStringList{"Check for Updates"}
                             << QStringList{"Cancel"};
    QTest::newRow("en update")
        << "en"
        << "update"
        << "Software Update"
        << QStringList{"Software Update", "A new version is available.",
                       "Version : \u20662.4.0\u2069       Release Date : \u20662024-03-18\u2069"}
        << QStringList{"Update", "Close"};
    QTest::newRow("en retry")
        << "en"
        << "retry"
        << "Download failed!"
        << QStringList{"Download failed!", "Network connection failed. Please check your network connection."}
        << QStringList{"Quit", "Try Again"};
    QTest::newRow("en progress") << "en"
                                 << "progress"
                                 << "Downloading..."
                                 << QStringList{"Downloading...       37%", "Time remaining : 40 second(s)"}
                                 << QStringList{"Cancel"};
    QTest::newRow("de update") << "de"
                               << "update"
                               << "Software-Update"
                               << QStringList{"Software-Update", "Eine neue Version ist verfügbar."}
                               << QStringList{"Aktualisieren", "Schließen"};
    QTest::newRow("de busy") << "de"
                             << "busy"
                             << "Suche nach Updates..." << QStringList{"Suche nach Updates..."}
                             << QStringList{"Abbrechen"};
    QTest::newRow("de retry") << "de"
                              << "retry"
                              << "Download fehlgeschlagen!" << QStringList{"Download fehlgeschlagen!"}
                              << QStringList{"Beenden", "Wiederholen"};
    QTest::newRow("de progress") << "de"
                                 << "progress"
                                 << "Wird heruntergeladen..."
                                 << QStringList{"Verbleibende Zeit : 40 Sekunden"}
                                 << QStringList{"Abbrechen"};
}

void TestDialogAccess::screenReaderFindsTheDialog()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, buttons);

    translator = std::make_unique<QTranslator>();
    QVERIFY(installLanguage(translator.get(), language));
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), title);
    QCOMPARE(dialog->windowTitle(), title);

    QList<Node> nodes;
    collect(window, &nodes);
    QStringList shownTexts;
    QStringList shownButtons;
    for (const Node& node : qAsConst(nodes)) {
        QVERIFY2(node.leadsBackUp, qPrintable(node.name));
        if (node.invisible)
            continue;
        if (node.role == QAccessible::StaticText)
            shownTexts << node.name;
        else if (node.role == QAccessible::Button)
            shownButtons << node.name;
        // The bar under the percentage is read as progress, never as something to adjust.
        QVERIFY(node.role != QAccessible::Slider);
    }
    for (const QString& text : qAsConst(texts))
        QVERIFY2(shownTexts.contains(text), qPrintable(shownTexts.join(" | ")));
    shownButtons.sort();
    buttons.sort();
    QCOMPARE(shownButtons, buttons);
    QVERIFY(!shownTexts.contains(QString()));
}

void TestDialogAccess::screenReaderPressIsAClick()
{
    auto dialog = makeDialog("retry");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QAccessibleInterface* quit = QAccessible::queryAccessibleInterface(item(dialog.get(), "buttonRight"));
    QVERIFY(quit);
    QAccessibleActionInterface* actions = quit->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonRight);
}

void TestDialogAccess::progressIsReadAsAProgressBar()
{
    auto dialog = makeDialog("progress");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(item(dialog.get(), "progressBar"));
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = bar->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->currentValue().toInt(), 37);

    // The interface reads the bar as it is now. (Change events cannot be watched here: on the
    // offscreen platform Qt has no accessibility bridge, so QAccessible::isActive() stays false
    // whatever setActive says, and Qt sends no events, not even to an update handler. The
    // interfaces themselves are made without activation, which is what these tests walk.)
    static_cast<ProgressBox*>(dialog.get())->setProgressValue(0.999);
    QCOMPARE(value->currentValue().toInt(), 99);
    static_cast<ProgressBox*>(dialog.get())->setProgressValue(1.0);
    QCOMPARE(value->currentValue().toInt(), 100);
}

DIALOG_TEST_MAIN(QApplication, TestDialogAccess)

#include "tst_dialogaccess.moc"
