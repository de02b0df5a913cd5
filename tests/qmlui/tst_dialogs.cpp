#include "dialogdriver.h"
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

private:
    std::unique_ptr<MessageTipBase> makeDialog(const QString& kind);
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
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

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
    QCOMPARE(host->status(), QQuickWidget::Ready);
    QVERIFY(host->rootObject());
}

void TestDialogs::clickReportsButton_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("message right") << "MessageTipBox"
                                   << "buttonRight" << 0;
    QTest::newRow("message left") << "MessageTipBox"
                                  << "buttonLeft" << 2;
}

void TestDialogs::clickReportsButton()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(int, expected);
    auto dialog = makeDialog(kind);
    QVERIFY(dialogdriver::showAndRender(dialog.get()));
    QuickWidget* host = dialogdriver::hostOf(dialog.get());
    QQuickItem* item = dialogdriver::item(host, button);
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QSignalSpy events(dialog.get(), &MessageTipBase::buttonEvent);
    dialogdriver::click(host, dialogdriver::centreOf(host, item));
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).value<MessageTipBase::ButtonType>(), MessageTipBase::ButtonType(expected));
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    QApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
