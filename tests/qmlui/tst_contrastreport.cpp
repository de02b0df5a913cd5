#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// dialog-shots --contrast: every text of the dialogs and the focus ring against what lies
// behind them, for a style map, marked where WCAG 2.1 AA is not met.
class TestContrastReport : public QObject
{
    Q_OBJECT

private slots:
    void reportOfAStyleMap_data();
    void reportOfAStyleMap();

private:
    // Runs the tool; the report's lines, its exit code in *exitCode.
    static QStringList report(const QStringList& arguments, int* exitCode);
    static QString writeMap(const QVariantMap& map);
};

QStringList TestContrastReport::report(const QStringList& arguments, int* exitCode)
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + "/dialog-shots",
               QStringList{"--contrast"} + arguments);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        *exitCode = -1;
        return {};
    }
    *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QString TestContrastReport::writeMap(const QVariantMap& map)
{
    static QTemporaryDir dir;
    static int serial = 0;
    QFile file(dir.filePath(QString("map%1.json").arg(++serial)));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson());
    return file.fileName();
}

void TestContrastReport::reportOfAStyleMap_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Lines that must be in the report, each a fragment of one line.
    QTest::addColumn<QStringList>("lines");

    const QString sample = QFINDTESTDATA("../../docs/style-map-sample.json");
    QTest::newRow("the sample map meets AA everywhere")
        << QStringList{"--style-map", sample} << 0 << QStringList{"All 15 pairs pass."};
    // The built-in look: light captions on the highlighted fill, the title straight on the
    // background (transparent without a map, here over the default colour).
    QTest::newRow("built-in look")
        << QStringList{} << 1
        << QStringList{" 2.81   4.5  below   highlighted button caption (按钮高亮-文字颜色 #E3E3E3) on",
                       " 3.71   4.5  below   title on the title bar",
                       "4 of 15 pairs are below what they need."};
    // A gradient is as good as its worst point, and a ring needs only 3:1.
    QTest::newRow("gradient and ring")
        << QStringList{"--style-map", writeMap({{"按钮高亮-背景颜色", "#000000,#FFFFFF,horizontal"},
                                                {"按钮高亮-文字颜色", "#000000"},
                                                {"对话框背景颜色", "#767676"},
                                                {"焦点框颜色", "#FFFFFF"}})}
        << 1
        << QStringList{" 1.00   4.5  below   highlighted button caption (按钮高亮-文字颜色 #000000)",
                       " 4.54   3.0  ok      focus ring against the dialog"};
    QTest::newRow("transparent parts over the background given")
        << QStringList{"--background", "#FFFFFF"} << 1
        << QStringList{" 1.28   4.5  below   message and progress text on the dialog"};
}

void TestContrastReport::reportOfAStyleMap()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    int code = 0;
    const QStringList shown = report(arguments, &code);
    QCOMPARE(code, exitCode);
    for (const QString& fragment : qAsConst(lines)) {
        bool found = false;
        for (const QString& line : shown)
            found = found || line.contains(fragment);
        QVERIFY2(found, qPrintable(fragment + "\n--- in ---\n" + shown.join('\n')));
    }
    // One line per pair, each passing or marked.
    QCOMPARE(shown.filter(QRegularExpression("^ *\\d+\\.\\d\\d +\\d\\.\\d  (ok   |below) ")).size(), 15);
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    TestContrastReport testCase;
    return QTest::qExec(&testCase, argc, argv);
}

#include "tst_contrastreport.moc"
