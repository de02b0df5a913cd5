// bench_dialog_startup: how long a fresh process takes to put the busy dialog's first frame on
// screen, and how much memory it holds at its peak, against a bare QQuickWidget showing a
// rectangle with one line of text, measured in the same run. Every dialog shows text, so the
// baseline pays for the font system as the dialog does, and what remains is the cost of the
// dialog framework itself. The program starts itself as a child in both modes several times,
// alternating, and reports the medians. The children share a QML cache folder of their own that
// an unmeasured first round fills.
//
//   bench_dialog_startup [rounds]                  run the comparison (default 7 rounds)
//   bench_dialog_startup --child busy|text <t0>    one measurement; t0 is the parent's
//                                                  steady-clock time just before the start

#include "dialogsetup.h"
#include "loadingbox.h"
#include "quickwidget.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

qint64 steadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Reports the first paint of the widget that follows a rendered scene.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QQuickWidget* widget, qint64 startedAt) : start(startedAt)
    {
        connect(
            widget->quickWindow(), &QQuickWindow::afterRendering, this, [this] { rendered = true; },
            Qt::DirectConnection);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && rendered && !done) {
            done = true;
            const double ms = (steadyMicroseconds() - start) / 1000.0;
            // Leave the paint first, so the frame is complete before the figures are read.
            QTimer::singleShot(0, [ms] {
                printf("FRAME_MS=%.3f PEAK_KIB=%lld\n", ms, peakResidentKiB());
                fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 start;
    bool rendered = false;
    bool done = false;
};

int runChild(int argc, char* argv[], const QString& mode, qint64 start)
{
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);

    std::unique_ptr<QWidget> shown;
    QQuickWidget* quick = nullptr;
    if (mode == QLatin1String("busy")) {
        // What the updater's start-up does before its first dialog.
        prepareDialogs();
        auto box = std::make_unique<LoadingBox>();
        box->setContentSize(520, 200);
        quick = box->findChild<QuickWidget*>();
        shown = std::move(box);
    } else {
        auto bare = std::make_unique<QQuickWidget>();
        bare->setResizeMode(QQuickWidget::SizeRootObjectToView);
        bare->setSource(QUrl(QStringLiteral("qrc:/bench/text.qml")));
        bare->resize(520, 200);
        quick = bare.get();
        shown = std::move(bare);
    }
    FirstFrameWatch watch(quick, start);
    shown->show();
    QTimer::singleShot(30000, &app, [] {
        fprintf(stderr, "no frame within 30 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

struct Sample
{
    double ms = 0;
    double kib = 0;
};

bool measure(const QString& mode, const QString& cacheFolder, Sample* sample)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = steadyMicroseconds();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, QString::number(start)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    const QString line = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
    bool okMs = false;
    bool okKib = false;
    for (const QString& part : line.split(' ')) {
        if (part.startsWith(QLatin1String("FRAME_MS=")))
            sample->ms = part.mid(9).toDouble(&okMs);
        else if (part.startsWith(QLatin1String("PEAK_KIB=")))
            sample->kib = part.mid(9).toDouble(&okKib);
    }
    return okMs && okKib;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printResult(const char* name, double value, const char* unit, double baseline)
{
    printf("RESULT name=%s;value=%.1f;unit=%s;baseline=%.1f;ratio=%.2f;target=<=1.3\n", name, value, unit,
           baseline, value / baseline);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLatin1(argv[2]), QByteArray(argv[3]).toLongLong());

    QCoreApplication app(argc, argv);
    const int rounds = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 7;
    QTemporaryDir cache;
    if (!cache.isValid()) {
        fprintf(stderr, "no temporary folder for the QML cache\n");
        return 1;
    }
    const QStringList modes{QStringLiteral("busy"), QStringLiteral("text")};
    QHash<QString, QVector<double>> ms;
    QHash<QString, QVector<double>> kib;
    // An unmeasured round fills the QML cache and the system's file cache for every mode.
    for (int i = -1; i < rounds; ++i) {
        for (const QString& mode : modes) {
            Sample sample;
            if (!measure(mode, cache.path(), &sample)) {
                fprintf(stderr, "the %s child failed\n", qPrintable(mode));
                return 1;
            }
            if (i < 0)
                continue;
            ms[mode] << sample.ms;
            kib[mode] << sample.kib;
            fprintf(stderr, "round %d %s: %.1f ms, %.0f KiB\n", i + 1, qPrintable(mode), sample.ms,
                    sample.kib);
        }
    }
    printResult("busy dialog start to first frame", median(ms["busy"]), "ms", median(ms["text"]));
    printResult("busy dialog peak memory", median(kib["busy"]), "KiB", median(kib["text"]));
    return 0;
}
