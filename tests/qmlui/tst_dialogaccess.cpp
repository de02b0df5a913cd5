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

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QElapsedTimer>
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
    void notesCaretMovesWithTheKeys();
    void escapeStillLeavesTheDialogOpen();
    void screenReaderFindsTheDialog_data();
    void screenReaderFindsTheDialog();
    void screenReaderPressIsAClick();
    void progressIsReadAsAProgressBar();
    void dialogIsModalAndSaysWhatItIs_data();
    void dialogIsModalAndSaysWhatItIs();
    void itemsArePlacedOnTheScreen();
    void unaskedDialogIgnoresKeysAtFirst_data();
    void unaskedDialogIgnoresKeysAtFirst();
    void appearingUnaskedLeavesClicksAlone();

private:
    struct Node
    {
        QAccessible::Role role;
        QString name;
        bool invisible;
        // Whether the node names the one it was found under as its parent: the way back up that
        // a reader takes from the item with the focus to its window.
        bool leadsBackUp;
        QStringList actions;
        // The host widget, the unnamed filler that holds the document.
        bool isHost;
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
            box->setAlert(true);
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

// The notes are text a reader follows with a caret: the keys move it, the view follows it, and
// the notes' interface says where it is.
void TestDialogAccess::notesCaretMovesWithTheKeys()
{
    auto dialog = makeDialog("update");
    QStringList lines;
    for (int line = 1; line <= 120; ++line)
        lines << QString("Line %1 of the release notes.").arg(line);
    const QString notesText = lines.join('\n');
    static_cast<UpdateInfoBox*>(dialog.get())->setUpdateInfo({{"What's News", notesText}});
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(dialog.get()), QString("notesText"));

    QQuickItem* notes = item(dialog.get(), "notesText");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(notes);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    QCOMPARE(reader->text(QAccessible::Name), QString("Release notes"));
    QVERIFY(reader->state().readOnly);
    QVERIFY(!reader->state().editable);
    QVERIFY(reader->state().multiLine);
    QAccessibleTextInterface* text = reader->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), notesText.size());

    QQuickItem* view = item(dialog.get(), "notesView");
    const auto contentY = [view] { return view->property("contentY").toReal(); };
    const auto caret = [notes] { return notes->property("cursorPosition").toInt(); };
    // The caret line lies inside the view.
    const auto caretShown = [notes, view, contentY] {
        const QRectF line = notes->property("cursorRectangle").toRectF();
        return line.top() >= contentY() - 0.5 && line.bottom() <= contentY() + view->height() + 0.5;
    };
    const qreal bottom = view->property("contentHeight").toReal() - view->height();
    QVERIFY(bottom > 1000);
    QWidget* host = QApplication::focusWidget();

    QCOMPARE(caret(), 0);
    QTest::keyClick(host, Qt::Key_Up);
    QCOMPARE(caret(), 0);
    QCOMPARE(contentY(), 0.0);
    QTest::keyClick(host, Qt::Key_Down);
    // The start of the second line, as the reader's interface reports it.
    QCOMPARE(caret(), lines.first().size() + 1);
    QCOMPARE(text->cursorPosition(), caret());
    QTest::keyClick(host, Qt::Key_Right);
    QCOMPARE(text->cursorPosition(), lines.first().size() + 2);
    QTest::keyClick(host, Qt::Key_End);
    QCOMPARE(text->cursorPosition(), 2 * lines.first().size() + 1);

    // A page down moves the caret by a view's worth of lines, and the view follows it.
    const int beforePage = caret();
    QTest::keyClick(host, Qt::Key_PageDown);
    QVERIFY2(caret() > beforePage + 5 * lines.first().size(), qPrintable(QString::number(caret())));
    QVERIFY(contentY() > 0);
    QVERIFY(caretShown());
    QTest::keyClick(host, Qt::Key_PageUp);
    QVERIFY(caret() < beforePage + lines.first().size());
    QVERIFY(caretShown());

    QTest::keyClick(host, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(caret(), notesText.size());
    QCOMPARE(contentY(), bottom);
    QTest::keyClick(host, Qt::Key_Down);
    QCOMPARE(contentY(), bottom);
    QTest::keyClick(host, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(caret(), 0);
    QCOMPARE(contentY(), 0.0);
    // The keys move the caret: the focus stays in the notes, and nothing was changed.
    QCOMPARE(focusedName(dialog.get()), QString("notesText"));
    QCOMPARE(text->text(0, text->characterCount()).replace(QChar::ParagraphSeparator, '\n'), notesText);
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
        QAccessibleActionInterface* actions = child->actionInterface();
        nodes->append({child->role(), child->text(QAccessible::Name), bool(child->state().invisible),
                       child->parent() == iface, actions ? actions->actionNames() : QStringList(),
                       qobject_cast<QuickWidget*>(child->object()) != nullptr});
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

    // The busy box is named by what it does; its line reads as the catalogue words it.
    QTest::newRow("en busy") << "en"
                             << "busy"
                             << "Checking for updates" << QStringList{"Check for Updates"}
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
                             << "Suche nach Updates" << QStringList{"Suche nach Updates..."}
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
    // Dialog or alert: dialogIsModalAndSaysWhatItIs.
    QVERIFY(window->role() == QAccessible::Dialog || window->role() == QAccessible::AlertMessage);
    QCOMPARE(window->text(QAccessible::Name), title);
    QCOMPARE(dialog->windowTitle(), title);

    QList<Node> nodes;
    collect(window, &nodes);
    QStringList shownTexts;
    QStringList shownButtons;
    for (const Node& node : qAsConst(nodes)) {
        QVERIFY2(node.leadsBackUp, qPrintable(node.name));
        // Hidden buttons, empty titles, the slider under the progress bar and the unnamed items
        // that only hold others are not in the tree, so every node is shown and has a name.
        QVERIFY2(!node.invisible, qPrintable(node.name));
        QVERIFY2(node.isHost || !node.name.isEmpty(), qPrintable(QString::number(node.role, 16)));
        QStringList distinct = node.actions;
        distinct.removeDuplicates();
        QCOMPARE(node.actions, distinct);
        if (node.role == QAccessible::StaticText)
            shownTexts << node.name;
        else if (node.role == QAccessible::Button)
            shownButtons << node.name;
        // The bar under the percentage is read as progress, never as something to adjust.
        QVERIFY(node.role != QAccessible::Slider);
    }
    for (const QString& text : qAsConst(texts))
        QVERIFY2(shownTexts.contains(text), qPrintable(shownTexts.join(" | ")));
    // From the application down, the dialog is the one window, and its items are found only in it.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application);
    QCOMPARE(application->childCount(), 1);
    QCOMPARE(application->child(0), window);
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
    // It shows progress: a reader is offered nothing that would change it, and setting it does not.
    QAccessibleActionInterface* actions = bar->actionInterface();
    const QStringList offered = actions ? actions->actionNames() : QStringList();
    QVERIFY2(!offered.contains(QAccessibleActionInterface::increaseAction()), qPrintable(offered.join(',')));
    QVERIFY2(!offered.contains(QAccessibleActionInterface::decreaseAction()), qPrintable(offered.join(',')));
    value->setCurrentValue(80);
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

void TestDialogAccess::dialogIsModalAndSaysWhatItIs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("busy");
    QTest::newRow("busy box: busy") << "busy" << int(QAccessible::Dialog) << true;
    QTest::newRow("update box") << "update" << int(QAccessible::Dialog) << false;
    QTest::newRow("progress box") << "progress" << int(QAccessible::Dialog) << false;
    QTest::newRow("latest version") << "latest" << int(QAccessible::Dialog) << false;
    QTest::newRow("download failed: an alert") << "retry" << int(QAccessible::AlertMessage) << false;
}

void TestDialogAccess::dialogIsModalAndSaysWhatItIs()
{
    QFETCH(QString, kind);
    QFETCH(int, role);
    QFETCH(bool, busy);
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());
    QVERIFY(window);
    QCOMPARE(int(window->role()), role);
    QVERIFY(window->state().modal);
    QCOMPARE(bool(window->state().busy), busy);
    if (busy) {
        // The spinner is a busy indicator, named by what the box does.
        QAccessibleInterface* spinner = QAccessible::queryAccessibleInterface(item(dialog.get(), "busyIcon"));
        QVERIFY(spinner);
        QCOMPARE(spinner->role(), QAccessible::Animation);
        QVERIFY(spinner->state().busy);
        QCOMPARE(spinner->text(QAccessible::Name), window->text(QAccessible::Name));
    }
}

// Rectangles are on the screen, where the items are drawn, and a point of the screen finds the
// item drawn there: what a magnifier follows and where a reader clicks.
void TestDialogAccess::itemsArePlacedOnTheScreen()
{
    auto dialog = makeDialog("retry");
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    dialog->move(300, 200);
    QTRY_COMPARE(dialog->pos(), QPoint(300, 200));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());

    for (const QString& name : {QString("buttonLeft"), QString("buttonRight")}) {
        QQuickItem* button = item(dialog.get(), name);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        const QPoint centre = host->mapToGlobal(dialogdriver::centreOf(host, button));
        QCOMPARE(reader->rect(), QRect(host->mapToGlobal(button->mapToScene(QPointF(0, 0)).toPoint()),
                                       QSize(int(button->width()), int(button->height()))));
        QVERIFY(reader->rect().contains(centre));
        QVERIFY(!reader->state().offscreen);
        // A reader's hit test goes down from the window, one level at a time.
        QAccessibleInterface* hit = window;
        for (QAccessibleInterface* deeper = hit->childAt(centre.x(), centre.y()); deeper;
             deeper = deeper->childAt(centre.x(), centre.y()))
            hit = deeper;
        QCOMPARE(hit, reader);
    }
    // The hidden middle button is found nowhere.
    QQuickItem* middle = item(dialog.get(), "buttonMiddle");
    const QPoint middleCentre = host->mapToGlobal(dialogdriver::centreOf(host, middle));
    QAccessibleInterface* hit = window->childAt(middleCentre.x(), middleCentre.y());
    QVERIFY(!hit || hit->object() != middle);
}

void TestDialogAccess::unaskedDialogIgnoresKeysAtFirst_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// A dialog that appears unasked takes the keyboard, but an activating key does nothing until it
// has been on screen for its guard time; Tab moves as ever, and afterwards the key acts.
void TestDialogAccess::unaskedDialogIgnoresKeysAtFirst()
{
    QFETCH(int, key);
    const int guardMs = 400;
    auto dialog = makeDialog("update");
    dialog->setUnsolicited(true, guardMs);
    // The guard runs from the showing, which lies between these two.
    QElapsedTimer beforeShown;
    beforeShown.start();
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QElapsedTimer afterShown;
    afterShown.start();
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY2(beforeShown.elapsed() < guardMs, "the machine was too slow to press within the guard");
    QCOMPARE(events.count(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(dialog.get()), QString("notesText"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QCOMPARE(events.count(), 0);

    QVERIFY(QTest::qWaitFor([&] { return afterShown.elapsed() > guardMs; }, guardMs + kTimingSlackMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonRight);

    // Shown again, the dialog guards its first moments again.
    dialog->hide();
    beforeShown.restart();
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(beforeShown.elapsed() < guardMs);
    QCOMPARE(events.count(), 1);
}

void TestDialogAccess::appearingUnaskedLeavesClicksAlone()
{
    auto dialog = makeDialog("update");
    dialog->setUnsolicited(true, 60 * 1000);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QTRY_COMPARE(focusedName(dialog.get()), QString("buttonRight"));
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(events.count(), 0);
    QVERIFY(dialogdriver::clickItem(dialog.get(), "buttonLeft"));
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonLeft);
    // A screen reader's press is a person's deliberate act, like a click.
    QAccessibleInterface* update = QAccessible::queryAccessibleInterface(item(dialog.get(), "buttonRight"));
    update->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(events.count(), 2);

    // Marked back as asked for, it takes the keys at once.
    dialog->setUnsolicited(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(events.count(), 3);
}

DIALOG_TEST_MAIN(QApplication, TestDialogAccess)

#include "tst_dialogaccess.moc"
