/*
 * Tests QuickWidget as made by QmlWidgetCreator::createQmlWidget, and the QmlEventManager bridge
 * carrying named events between a widget and its QML document. It also tests how the widget's
 * scene behaves while it is disabled. Documents are written into a temporary folder and loaded by
 * file URL; showDocument shows one and waits for its first frame before tests grab pictures. Each
 * test gets a fresh QmlWarningGuard in init, and cleanup fails the test if any QML warning
 * arrived, so a faulty document cannot pass silently. init also empties the style map, so the
 * probe key exists only when a test sets it.
 */
#include "dialogtestmain.h"
#include "globalstyle.h"
#include "qmleventmanager.h"
#include "qmlwarningguard.h"
#include "qmlwidgetcreator.h"
#include "quickwidget.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The host widget, its factory and the event bridge, with small documents written for the test.
class TestQmlHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchesCollectValues_data();
    void batchesCollectValues();
    void bridgeIsOnePerWidget();
    void bridgeCarriesEventsBothWays();

    void documentSeesTheContextProperties();
    void extraContextPropertyReplacesAStandardOne();
    void everyEngineGetsTheImageProvider();
    void warningGuardSeesDocumentWarnings();

    void disablingFreezesTheLastPicture();
    void enablingResizesTheSceneToTheLastSize();
    void parentDisablingLeavesTheSceneAlone();

private:
    QString writeDocument(const QString& name, const QString& text);
    std::unique_ptr<QuickWidget> showDocument(const QString& url, const QSize& size = QSize(200, 100));
    static QColor centreColour(const QImage& image);

    // Folder for the written documents; widgets load from it, so it must stay valid for the whole
    // run.
    QTemporaryDir documents;
    // Created in init and deleted in cleanup, so each guard watches exactly one test function.
    QmlWarningGuard* guard = nullptr;
};

// A coloured rectangle that takes its colour from the widget side and reports what it sees of
// the published objects.
static const char* colourDocument = R"(
import QtQuick 2.12
Rectangle {
    id: root
    anchors.fill: quickRoot
    color: "red"
    Connections {
        target: eventManager
        function onEmitQmlEvent(eventName, value) {
            if (eventName === "setColour")
                root.color = value
            else if (eventName === "report")
                eventManager.sendToWidget("seen", [quickRoot === null, quickWidget !== null,
                                                   globalStyle.getVariant("probe", "default")])
        }
    }
}
)";

// Registers the dialog types before any document is created and checks the folder could be made.
void TestQmlHost::initTestCase()
{
    registerDialogTypes();
    QVERIFY(documents.isValid());
}

void TestQmlHost::init()
{
    GlobalStyle::instance()->setVariants({});
    guard = new QmlWarningGuard;
}

// The warnings are copied before the guard is deleted, and the pointer is cleared before QVERIFY2.
// A failing check then returns early without leaving a dangling guard.
void TestQmlHost::cleanup()
{
    const QStringList warnings = guard->warnings();
    delete guard;
    guard = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Returns the file URL of the written document, or an empty string if opening or writing fails.
// The QFile closes on return, so the text is on disk before any widget loads it.
QString TestQmlHost::writeDocument(const QString& name, const QString& text)
{
    QFile file(documents.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return QString();
    return QUrl::fromLocalFile(file.fileName()).toString();
}

// Returns the widget only once its window is exposed and at least one afterRendering has fired
// within 5 seconds, otherwise null, which callers check with QVERIFY. The spy is attached before
// show so a frame rendered during show is not missed.
std::unique_ptr<QuickWidget> TestQmlHost::showDocument(const QString& url, const QSize& size)
{
    std::unique_ptr<QuickWidget> widget(QmlWidgetCreator::createQmlWidget(url, nullptr));
    widget->resize(size);
    QSignalSpy rendered(widget->quickWindow(), &QQuickWindow::afterRendering);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()) || (rendered.isEmpty() && !rendered.wait(5000)))
        return nullptr;
    return widget;
}

// Samples the middle pixel, away from edges and borders.
QColor TestQmlHost::centreColour(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Calls and emitted batches are coded as short strings so each row reads as the sequence it
// replays.
void TestQmlHost::batchesCollectValues_data()
{
    QTest::addColumn<QStringList>("calls");   // "start:name", "add:name:value", "end:name"
    QTest::addColumn<QStringList>("emitted"); // "name=v1,v2"

    QTest::newRow("values in the order added")
        << QStringList{"start:a", "add:a:1", "add:a:2", "add:a:3", "end:a"} << QStringList{"a=1,2,3"};
    QTest::newRow("end without start or values gives an empty list")
        << QStringList{"end:never"} << QStringList{"never="};
    // An add with no prior start still opens a list for that name.
    QTest::newRow("add without start creates the list")
        << QStringList{"add:x:7", "end:x"} << QStringList{"x=7"};
    QTest::newRow("start in the middle discards what was added")
        << QStringList{"start:a", "add:a:1", "add:a:2", "start:a", "add:a:3", "end:a"} << QStringList{"a=3"};
    // Lists are kept per name and each is emitted at its own end; b ends first, so its batch is
    // seen first.
    QTest::newRow("two names interleave without mixing")
        << QStringList{"start:a", "start:b", "add:a:1", "add:b:9", "add:a:2", "end:b", "end:a"}
        << QStringList{"b=9", "a=1,2"};
    // End leaves the list empty, so a further end with no adds emits "a=" with no values.
    QTest::newRow("end empties the list for the next batch")
        << QStringList{"add:a:1", "end:a", "add:a:2", "end:a", "end:a"} << QStringList{"a=1", "a=2", "a="};
}

// Replays the coded calls on the bridge of a plain QObject and records every emitWidgetEvent. Each
// event must carry a QVariantList, whose items are joined into the name=values form for
// comparison.
void TestQmlHost::batchesCollectValues()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, emitted);

    QObject widget;
    QmlEventManager* bridge = QmlEventManager::forWidget(&widget);
    QStringList seen;
    connect(bridge, &QmlEventManager::emitWidgetEvent, this,
            [&seen](const QString& name, const QVariant& value) {
                QCOMPARE(value.userType(), int(QMetaType::QVariantList));
                QStringList parts;
                for (const QVariant& v : value.toList())
                    parts << v.toString();
                seen << name + "=" + parts.join(',');
            });
    for (const QString& call : calls) {
        // Only add calls have a third part; its value is stored as an int and read back as text.
        const QStringList p = call.split(':');
        if (p[0] == "start")
            bridge->sendToWidgetStart(p[1]);
        else if (p[0] == "add")
            bridge->addValue(p[1], p[2].toInt());
        else
            bridge->sendToWidgetEnd(p[1]);
    }
    QCOMPARE(seen, emitted);
}

// forWidget returns one bridge per object, parented to it so it dies with it. The test then checks
// that a new object at a freed address gets a fresh bridge. It tries up to 64 allocations to land
// on that address and skips if the allocator never hands it out.
void TestQmlHost::bridgeIsOnePerWidget()
{
    auto first = std::make_unique<QObject>();
    QmlEventManager* bridge = QmlEventManager::forWidget(first.get());
    QCOMPARE(QmlEventManager::forWidget(first.get()), bridge);
    QCOMPARE(bridge->parent(), first.get());

    QObject other;
    QVERIFY(QmlEventManager::forWidget(&other) != bridge);

    // A widget made where a destroyed one lived must not inherit its dead bridge.
    QPointer<QmlEventManager> watch(bridge);
    QObject* const oldAddress = first.get();
    first.reset();
    // The bridge was a child of the destroyed object, so it was deleted along with it.
    QVERIFY(watch.isNull());
    std::unique_ptr<QObject> reused;
    for (int i = 0; i < 64 && !reused; ++i) {
        auto candidate = std::make_unique<QObject>();
        if (candidate.get() == oldAddress)
            reused = std::move(candidate);
    }
    if (!reused)
        QSKIP("the allocator did not hand out the old address again");
    QmlEventManager* fresh = QmlEventManager::forWidget(reused.get());
    QCOMPARE(fresh->parent(), reused.get());
    QVERIFY(fresh->metaObject()); // a dangling pointer would not survive this call under ASan
}

// sendToQml and sendToWidget each emit their own signal once, with the name first and the value
// second; no document is needed for this.
void TestQmlHost::bridgeCarriesEventsBothWays()
{
    QObject widget;
    QmlEventManager* bridge = QmlEventManager::forWidget(&widget);
    QSignalSpy toWidget(bridge, &QmlEventManager::emitWidgetEvent);
    QSignalSpy toQml(bridge, &QmlEventManager::emitQmlEvent);
    bridge->sendToQml("MessageBox_setContextText", QString("hello"));
    bridge->sendToWidget("buttonRight", QString("onClicked"));
    QCOMPARE(toQml.count(), 1);
    QCOMPARE(toQml.at(0), (QVariantList{"MessageBox_setContextText", "hello"}));
    QCOMPARE(toWidget.count(), 1);
    QCOMPARE(toWidget.at(0), (QVariantList{"buttonRight", "onClicked"}));
}

// The document answers "report" within sendToQml itself, so the spy already holds one answer with
// no wait. The list shows quickRoot as null, quickWidget as set, and globalStyle returning the
// probe stored before loading.
void TestQmlHost::documentSeesTheContextProperties()
{
    GlobalStyle::instance()->setVariant("probe", "from the dictionary");
    auto widget = showDocument(writeDocument("colour.qml", colourDocument));
    QVERIFY(widget);
    QmlEventManager* bridge = QmlEventManager::forWidget(widget.get());
    QCOMPARE(widget->rootContext()->contextProperty("eventManager").value<QObject*>(), bridge);

    QSignalSpy answers(bridge, &QmlEventManager::emitWidgetEvent);
    bridge->sendToQml("report", QVariant());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toString(), QString("seen"));
    const QVariantList seen = answers.at(0).at(1).toList();
    QCOMPARE(seen, (QVariantList{true, true, "from the dictionary"}));
    // Sized by the view, not by the (null) anchor.
    QCOMPARE(widget->rootObject()->size(), QSizeF(200, 100));
}

// An extra context property with a standard name replaces that one, while the other standard
// properties, such as quickWidget, are still set.
void TestQmlHost::extraContextPropertyReplacesAStandardOne()
{
    QObject replacement;
    std::unique_ptr<QuickWidget> widget(
        QmlWidgetCreator::createQmlWidget(writeDocument("plain.qml", "import QtQuick 2.12\nItem {}\n"),
                                          {{"globalStyle", &replacement}}, nullptr));
    QCOMPARE(widget->rootContext()->contextProperty("globalStyle").value<QObject*>(), &replacement);
    QCOMPARE(widget->rootContext()->contextProperty("quickWidget").value<QObject*>(), widget.get());
}

// Two widgets get separate engines, and each engine must have its own pixbox provider registered.
void TestQmlHost::everyEngineGetsTheImageProvider()
{
    const QString url = writeDocument("plain.qml", "import QtQuick 2.12\nItem {}\n");
    std::unique_ptr<QuickWidget> first(QmlWidgetCreator::createQmlWidget(url, nullptr));
    std::unique_ptr<QuickWidget> second(QmlWidgetCreator::createQmlWidget(url, nullptr));
    QVERIFY(first->engine() != second->engine());
    QVERIFY(first->engine()->imageProvider("pixbox"));
    QVERIFY(second->engine()->imageProvider("pixbox"));
}

void TestQmlHost::warningGuardSeesDocumentWarnings()
{
    // The other tests trust the guard to notice a faulty document; make sure it does.
    std::unique_ptr<QuickWidget> widget(QmlWidgetCreator::createQmlWidget(
        writeDocument("faulty.qml", "import QtQuick 2.12\nItem { width: undefinedName.width }\n"), nullptr));
    QVERIFY(!guard->warnings().isEmpty());
    // Clearing the guard keeps cleanup from failing on the warnings this test expects.
    guard->clear();
}

// While disabled the widget shows the picture taken at the first disable. The scene turns blue,
// yet grabs stay red until it is enabled again. QTRY waits wherever a new frame must be rendered
// first.
void TestQmlHost::disablingFreezesTheLastPicture()
{
    auto widget = showDocument(writeDocument("colour.qml", colourDocument));
    QVERIFY(widget);
    QmlEventManager* bridge = QmlEventManager::forWidget(widget.get());
    QTRY_COMPARE(centreColour(widget->grab().toImage()), QColor(Qt::red));

    widget->setEnabled(false);
    QVERIFY(!widget->isEnabled());
    // The colour change reaches the scene even though the widget is disabled; only what is painted
    // stays frozen.
    bridge->sendToQml("setColour", "blue");
    // A second disable must not take a new picture of the changed scene.
    widget->setEnabled(false);
    QCOMPARE(centreColour(widget->grab().toImage()), QColor(Qt::red));

    widget->setEnabled(true);
    QTRY_COMPARE(centreColour(widget->grab().toImage()), QColor(Qt::blue));
}

// Resizes while disabled do not reach the scene, which stays 200×100; on enabling, only the last
// size, 320×160, is applied.
void TestQmlHost::enablingResizesTheSceneToTheLastSize()
{
    auto widget = showDocument(writeDocument("colour.qml", colourDocument));
    QVERIFY(widget);
    QQuickItem* root = widget->rootObject();

    widget->setEnabled(false);
    widget->resize(300, 150);
    widget->resize(320, 160);
    QCOMPARE(root->size(), QSizeF(200, 100));

    widget->setEnabled(true);
    QCOMPARE(root->size(), QSizeF(320, 160));
}

// Here the widget is disabled through its parent rather than by its own setEnabled call. Resizes
// still do not reach the scene.
void TestQmlHost::parentDisablingLeavesTheSceneAlone()
{
    QWidget parent;
    // Owned by parent, so a raw pointer is enough and the widget is freed with it.
    QuickWidget* widget =
        QmlWidgetCreator::createQmlWidget(writeDocument("colour.qml", colourDocument), &parent);
    widget->resize(200, 100);
    parent.resize(300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(widget->rootObject()->size(), QSizeF(200, 100));

    parent.setEnabled(false);
    widget->resize(260, 120);
    QCOMPARE(widget->rootObject()->size(), QSizeF(200, 100));
    // No picture was ever taken, so the disabled widget paints nothing of the scene.
    QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Rendering into a transparent image shows whether the widget draws anything; a red centre
    // would mean the scene was painted.
    widget->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(centreColour(picture), QColor(Qt::transparent));
}

DIALOG_TEST_MAIN(QApplication, TestQmlHost)

#include "tst_qmlhost.moc"
