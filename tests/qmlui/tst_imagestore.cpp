#include "dialogtestmain.h"
#include "qheronimageprovider.h"
#include "qheronimagesbackend.h"
#include "qmlwarningguard.h"
#include "qmlwidgetcreator.h"
#include "quickwidget.h"

#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The process-wide image store: ids, serials, refused ids, scaled requests, and its use from a
// document through the QtImages singleton and the "pixbox" provider.
class TestImageStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstLoadGetsSerialOneAndIsReused();
    void releaseThenLoadGetsSerialThree();
    void refusedIdsWarnOnce_data();
    void refusedIdsWarnOnce();
    void unreadableFileGivesNothing();
    void requestsScaleOnlyWhenAsked_data();
    void requestsScaleOnlyWhenAsked();
    void idsMayHoldASlash();
    void documentShowsAStoredPicture();

private:
    QString writePicture(const QString& name, const QSize& size, const QColor& colour);

    // Holds every picture and document the tests write; pictures with the same name overwrite each
    // other.
    QTemporaryDir folder;
    // The backend and provider are separate objects, yet a picture loaded through one is served by
    // the other, since both reach the same store.
    QHeronImagesBackend backend;
    QHeronImageProvider provider;
};

namespace {
// Warnings of the store's logging category in arrival order; tests clear it before the calls whose
// warnings they count.
QStringList storeWarnings;
// The handler in place before recordStoreWarnings, so that every message is still passed on.
QtMessageHandler previousHandler = nullptr;

// Keeps only QtWarningMsg messages of the QtHeron.Images category and forwards every message to
// the previous handler, so normal test output is unchanged.
void recordStoreWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "QtHeron.Images") == 0)
        storeWarnings << message;
    previousHandler(type, context, message);
}
} // namespace

// Registers the dialog types the QML test needs and installs the warning recorder once for the
// whole run.
void TestImageStore::initTestCase()
{
    registerDialogTypes();
    QVERIFY(folder.isValid());
    previousHandler = qInstallMessageHandler(recordStoreWarnings);
}

// Writes a solid-colour ARGB32 picture of the given size and returns its path, or an empty string
// if saving fails.
QString TestImageStore::writePicture(const QString& name, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = folder.filePath(name);
    return image.save(path) ? path : QString();
}

// The first load of an id gets serial 1. The provider reports the stored 40×20 size through its
// size out-parameter, and a pixel reads back red.
void TestImageStore::firstLoadGetsSerialOneAndIsReused()
{
    const QString red = writePicture("red.png", QSize(40, 20), Qt::red);
    const QString blue = writePicture("blue.png", QSize(10, 10), Qt::blue);
    QCOMPARE(backend.load("logo", red), QString("image://pixbox/logo/1"));
    // Stored already: the other file is not read.
    QCOMPARE(backend.load("logo", blue), QString("image://pixbox/logo/1"));
    QSize size;
    const QImage served = provider.requestImage("logo/1", &size, QSize());
    QCOMPARE(size, QSize(40, 20));
    QCOMPARE(served.pixelColor(5, 5), QColor(Qt::red));
}

// After a load gives serial 1 and a release, serial 2 has no picture and the next load gets 3, so
// a URL handed out before the release never names the new picture.
void TestImageStore::releaseThenLoadGetsSerialThree()
{
    const QString red = writePicture("red.png", QSize(40, 20), Qt::red);
    const QString blue = writePicture("blue.png", QSize(10, 10), Qt::blue);
    QCOMPARE(backend.load("badge", red), QString("image://pixbox/badge/1"));
    backend.release("badge");
    QVERIFY(provider.requestImage("badge/2", nullptr, QSize()).isNull());
    QCOMPARE(backend.load("badge", blue), QString("image://pixbox/badge/3"));
    QCOMPARE(provider.requestImage("badge/3", nullptr, QSize()).size(), QSize(10, 10));
    // Releasing what is not stored changes nothing.
    backend.release("never-stored");
    backend.release("never-stored");
    // Two releases of an unknown id leave its counter untouched, so its first load still gets
    // serial 1.
    QCOMPARE(backend.load("never-stored", red), QString("image://pixbox/never-stored/1"));
}

// An id starting or ending with a slash is refused; each row gives the start of the warning
// expected for it.
void TestImageStore::refusedIdsWarnOnce_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("warning");
    QTest::newRow("leading slash") << "/logo"
                                   << "Unexpected prefix '/' in";
    QTest::newRow("trailing slash") << "logo/"
                                    << "Unexpected suffix '/' in";
}

void TestImageStore::refusedIdsWarnOnce()
{
    QFETCH(QString, id);
    QFETCH(QString, warning);
    const QString red = writePicture("red.png", QSize(4, 4), Qt::red);
    storeWarnings.clear();
    // A refused id gives an empty URL and exactly one warning, which must name the id.
    QCOMPARE(backend.load(id, red), QString());
    QCOMPARE(storeWarnings.size(), 1);
    QVERIFY2(storeWarnings.first().startsWith(warning) && storeWarnings.first().contains(id),
             qPrintable(storeWarnings.first()));

    // Without a readable file the id is never looked at.
    storeWarnings.clear();
    QCOMPARE(backend.load(id, folder.filePath("missing.png")), QString());
    QCOMPARE(storeWarnings.size(), 0);
}

// A file that exists but holds no image gives an empty URL, and no picture is served under the id.
void TestImageStore::unreadableFileGivesNothing()
{
    QFile notAPicture(folder.filePath("notes.png"));
    QVERIFY(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("plain text");
    notAPicture.close();
    QCOMPARE(backend.load("broken", notAPicture.fileName()), QString());
    QVERIFY(provider.requestImage("broken/0", nullptr, QSize()).isNull());
    // The store was left alone: a good file later still starts at serial 1.
    QCOMPARE(backend.load("broken", writePicture("ok.png", QSize(2, 2), Qt::green)),
             QString("image://pixbox/broken/1"));
}

// A valid requested size is served exactly, with no aspect ratio kept, while the reported size
// stays the stored 40×20. E.g. 32×32 requested from 40×20 gives 32×32, not 32×16.
void TestImageStore::requestsScaleOnlyWhenAsked_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("served");
    QTest::newRow("invalid size: own size") << QSize() << QSize(40, 20);
    QTest::newRow("same size") << QSize(40, 20) << QSize(40, 20);
    QTest::newRow("square, aspect ignored") << QSize(32, 32) << QSize(32, 32);
    QTest::newRow("larger") << QSize(80, 10) << QSize(80, 10);
}

void TestImageStore::requestsScaleOnlyWhenAsked()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, served);
    // Every row loads the same id. Once stored, it is reused, so the serial stays 1 and "scaled/1"
    // is valid in each row.
    backend.load("scaled", writePicture("wide.png", QSize(40, 20), Qt::red));
    QSize size;
    const QImage image = provider.requestImage("scaled/1", &size, requested);
    QCOMPARE(image.size(), served);
    QCOMPARE(size, QSize(40, 20));
}

void TestImageStore::idsMayHoldASlash()
{
    const QString url = backend.load("a/b", writePicture("inner.png", QSize(6, 3), Qt::blue));
    QCOMPARE(url, QString("image://pixbox/a/b/1"));
    QCOMPARE(provider.requestImage("a/b/1", nullptr, QSize()).size(), QSize(6, 3));
    // Only the last part is cut: "a/b" is not "a".
    QVERIFY(provider.requestImage("a/7", nullptr, QSize()).isNull());
    // A request without a serial is taken whole.
    backend.load("solo", writePicture("solo.png", QSize(3, 3), Qt::blue));
    QCOMPARE(provider.requestImage("solo", nullptr, QSize()).size(), QSize(3, 3));
}

// Loads a picture from QML through the QtImages singleton and shows it in an Image through the
// pixbox provider. The status is polled with QTRY because loading may finish after creation. The
// guard fails the test on any QML warning.
void TestImageStore::documentShowsAStoredPicture()
{
    QmlWarningGuard guard;
    const QString picture = writePicture("doc.png", QSize(24, 12), Qt::green);
    QFile document(folder.filePath("pictures.qml"));
    QVERIFY(document.open(QIODevice::WriteOnly));
    // The picture path is put in with arg, so it lands inside a quoted QML string literal.
    document.write(QString(R"(
import QtQuick 2.12
import QtHeron.Images 1.0
Item {
    property string url: QtImages.load("document-picture", "%1")
    Image { objectName: "picture"; source: parent.url }
}
)")
                       .arg(picture)
                       .toUtf8());
    document.close();

    std::unique_ptr<QuickWidget> widget(
        QmlWidgetCreator::createQmlWidget(QUrl::fromLocalFile(document.fileName()).toString(), nullptr));
    QQuickItem* root = widget->rootObject();
    QVERIFY(root);
    QCOMPARE(root->property("url").toString(), QString("image://pixbox/document-picture/1"));
    QQuickItem* image = root->findChild<QQuickItem*>("picture");
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->property("sourceSize").toSize(), QSize(24, 12));
    QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
}

DIALOG_TEST_MAIN(QApplication, TestImageStore)

#include "tst_imagestore.moc"
