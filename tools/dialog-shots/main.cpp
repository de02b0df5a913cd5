// dialog-shots: renders the busy box, the retry box (with the text of each kind of failure), the
// completion and check-failed message boxes, the latest-version tip, the progress box and the
// update box to PNG files.
//
//   dialog-shots [--lang <code>] [--style-map <map.json>] [--background <colour>] [--out <folder>]
//                [--prefix <name>] [--verbose]
//   dialog-shots --contrast [--style-map <map.json>] [--background <colour>]
//
// It runs on the offscreen platform and the software scene graph unless told otherwise, loads
// "://resources/languages/<code>.qm" when the program carries it, and applies the style map the
// way the updater applies the host's "setStyle" message. ("--style" would be taken by
// QApplication, hence "--style-map".) With --background the transparent parts of the window
// are laid over a colour, as on a desktop.
//
// With --contrast it renders nothing: it prints every text/background pair of the dialogs (and
// the focus ring's) for the style map, or for the built-in look without one, with its contrast
// ratio, marks those below WCAG 2.1 AA, and ends with 1 when there is one. Transparent parts
// are taken over --background, by default the dialogs' built-in background colour.

#include "contrastreport.h"
#include "dialogsetup.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "progressbox.h"
#include "quickwidget.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QTextStream>
#include <QTranslator>
#include <functional>
#include <memory>

namespace {

QString qobjectText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

bool applyStyleMap(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(fileName);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(fileName, parseError.errorString());
        return false;
    }
    // The same order as the updater's handling of the host's style message.
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants(document.object().toVariantMap());
    style->splitGradientColors();
    style->setVariant(QStringLiteral("font"), QApplication::font().family());
    return true;
}

// Shows the dialog, lets its scene render, types the keys (if any) where the keyboard focus is
// and writes the whole window, shadow margin included.
bool shoot(MessageTipBase* dialog, const QString& fileName, const QColor& background,
           const QList<Qt::Key>& keys)
{
    QuickWidget* host = dialog->findChild<QuickWidget*>();
    bool rendered = false;
    QObject::connect(host->quickWindow(), &QQuickWindow::afterRendering, dialog,
                     [&rendered] { rendered = true; });
    dialog->show();
    QElapsedTimer clock;
    clock.start();
    while (!rendered && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!keys.isEmpty()) {
        // The keys go where a person's would: the focus, once the dialog has taken it.
        clock.restart();
        while (!QApplication::focusWidget() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!QApplication::focusWidget())
            return false;
        for (Qt::Key key : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &release);
        }
        rendered = false;
        clock.restart();
        while (!rendered && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // One more round so the widget paints the scene it has just rendered.
    QCoreApplication::processEvents();
    QImage picture = dialog->grab().toImage();
    dialog->hide();
    if (background.isValid()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.setDevicePixelRatio(picture.devicePixelRatio());
        flat.fill(background);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = flat;
    }
    return rendered && picture.save(fileName);
}

// The traces of every operation would drown the list of files written, and the offscreen
// platform complains about every always-on-top window it cannot raise.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || message == QLatin1String("This plugin does not support raise()"))
        return;
    if (defaultHandler)
        defaultHandler(type, context, message);
}

QString longReleaseNote()
{
    QStringList lines;
    for (int i = 1; i <= 24; ++i)
        lines << QStringLiteral(
                     "%1. Improved start-up time and fixed a rare problem when opening large projects "
                     "from a network folder.")
                     .arg(i);
    return lines.join('\n');
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dialog-shots"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders every updater dialog to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption langOption(QStringLiteral("lang"), QStringLiteral("Language code."),
                                        QStringLiteral("code"), QStringLiteral("en"));
    const QCommandLineOption styleOption(QStringLiteral("style-map"), QStringLiteral("Style map JSON file."),
                                         QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
                                       QStringLiteral("folder"), QStringLiteral("."));
    const QCommandLineOption prefixOption(QStringLiteral("prefix"),
                                          QStringLiteral("File name prefix (default: the language code)."),
                                          QStringLiteral("name"));
    const QCommandLineOption backgroundOption(QStringLiteral("background"),
                                              QStringLiteral("Colour to lay the window over."),
                                              QStringLiteral("colour"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Keep the debug lines."));
    const QCommandLineOption contrastOption(
        QStringLiteral("contrast"),
        QStringLiteral("Print the contrast of every text and the focus ring instead."));
    parser.addOptions(
        {langOption, styleOption, outOption, prefixOption, backgroundOption, verboseOption, contrastOption});
    parser.process(app);
    if (!parser.isSet(verboseOption))
        defaultHandler = qInstallMessageHandler(quietHandler);
    const QColor background(parser.value(backgroundOption));
    if (parser.isSet(backgroundOption) && !background.isValid()) {
        QTextStream(stderr) << "not a colour: " << parser.value(backgroundOption) << '\n';
        return 2;
    }

    QTextStream err(stderr);
    const QString lang = parser.value(langOption);
    QTranslator translator;
    if (translator.load(QStringLiteral("://resources/languages/%1.qm").arg(lang)))
        QCoreApplication::installTranslator(&translator);
    else
        err << "no catalogue for \"" << lang << "\", showing the source texts\n";

    // As at the updater's start-up.
    prepareDialogs();

    if (parser.isSet(styleOption)) {
        QString error;
        if (!applyStyleMap(parser.value(styleOption), &error)) {
            err << error << '\n';
            return 2;
        }
    }

    if (parser.isSet(contrastOption)) {
        // The colour the documents fall back to for the dialog's background.
        const QColor backdrop = background.isValid() ? background : QColor(QStringLiteral("#2E2F30"));
        QTextStream report(stdout);
        report << "Contrast of "
               << (parser.isSet(styleOption) ? parser.value(styleOption)
                                             : QStringLiteral("the built-in look"))
               << ", transparent parts over " << backdrop.name().toUpper()
               << " (WCAG 2.1 AA: 4.5:1 for text, 3:1 for the focus ring)\n";
        return printContrastReport(report, backdrop) == 0 ? 0 : 1;
    }

    const QDir out(parser.value(outOption));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << '\n';
        return 2;
    }
    const QString prefix = parser.isSet(prefixOption) ? parser.value(prefixOption) : lang;

    struct Shot
    {
        QString name;
        std::function<std::unique_ptr<MessageTipBase>()> make;
        // Typed once the dialog is up, for a picture of the keyboard focus.
        QList<Qt::Key> keys = {};
    };
    const auto retryBox = [] {
        auto box = std::make_unique<MessageTipBox>();
        box->setContentSize(520, 200);
        box->setButtonLeftText(qobjectText("Retry"));
        box->setButtonRightText(qobjectText("Quit"));
        box->setContextText(qobjectText("Download failed!"));
        box->setContext2Text(
            qobjectText("Please make sure your network connection is working and try again."));
        box->setDefaultButton(MessageTipBase::ButtonLeft);
        return box;
    };
    // The retry box as a failure of each kind shows it: its own headline and sentence.
    const auto failureBox = [](const char* headline, const char* sentence) {
        return [headline, sentence] {
            auto box = std::make_unique<MessageTipBox>();
            box->setContentSize(520, 200);
            box->setButtonLeftText(qobjectText("Retry"));
            box->setButtonRightText(qobjectText("Quit"));
            box->setContextText(qobjectText(headline));
            box->setContext2Text(sentence[0] ? qobjectText(sentence) : QString());
            box->setDefaultButton(MessageTipBase::ButtonLeft);
            return std::unique_ptr<MessageTipBase>(std::move(box));
        };
    };
    const QList<Shot> shots = {
        {"busy",
         [] {
             auto box = std::make_unique<LoadingBox>();
             box->setContentSize(520, 200);
             return box;
         }},
        {"retry", retryBox},
        {"complete",
         [] {
             auto box = std::make_unique<MessageTipBox>();
             box->setContentSize(520, 200);
             box->setButtonLeftText(qobjectText("Later"));
             box->setButtonRightText(qobjectText("Continue"));
             box->setContextText(qobjectText("Download Complete!"));
             box->setContext2Text(
                 qobjectText("Installation requires a restart of the program, do you want to continue?"));
             return box;
         }},
        {"check-failed",
         [] {
             auto box = std::make_unique<MessageTipBox>();
             box->setContentSize(520, 200);
             box->setButtonRightText(qobjectText("OK"));
             box->setContextText(qobjectText("Update check failed!"));
             box->setContext2Text(
                 qobjectText("Please make sure your network connection is working and try again."));
             return box;
         }},
        {"latest",
         [] {
             auto box = std::make_unique<MessageTipBox>();
             box->setContentSize(520, 200);
             box->setButtonRightText(qobjectText("OK"));
             box->setContextText(qobjectText("Already the latest version"));
             box->setContext2Text(qobjectText("Current version") + " : " + "1.2.3");
             return box;
         }},
        {"progress",
         [] {
             auto box = std::make_unique<ProgressBox>();
             box->setContentSize(520, 200);
             box->setProgressValue(0.37);
             box->setTimeRemaining(QCoreApplication::translate("VersionUpdate", "%1 minutes").arg(3));
             return box;
         }},
        {"update",
         [] {
             auto box = std::make_unique<UpdateInfoBox>();
             box->setContentSize(660, 420);
             box->setUpdateInfo(
                 {{"Version", "2.4.0"}, {"Release Date", "2024-03-18"}, {"What's News", longReleaseNote()}});
             return box;
         }},
        {"failed-refused", failureBox("Download failed!", "The update package could not be verified.")},
        {"failed-disk", failureBox("Download failed!", "There is not enough free disk space.")},
        {"failed-busy", failureBox("Download failed!", "Another update of this product is already running.")},
        {"failed-installer", failureBox("The installer could not be started.", "")},
        {"check-failed-description",
         [] {
             auto box = std::make_unique<MessageTipBox>();
             box->setContentSize(520, 200);
             box->setButtonRightText(qobjectText("OK"));
             box->setContextText(qobjectText("Update check failed!"));
             box->setContext2Text(qobjectText("The update server did not describe the update completely."));
             return box;
         }},
        // The keyboard on "Quit", one Tab from "Retry": the focus ring. Last, as after a key
        // every dialog that opens shows the ring on its default button.
        {"retry-keyboard", retryBox, {Qt::Key_Tab}},
    };

    int failures = 0;
    for (const Shot& shot : shots) {
        const QString fileName = out.filePath(prefix + "-" + shot.name + ".png");
        std::unique_ptr<MessageTipBase> dialog = shot.make();
        if (shoot(dialog.get(), fileName, background, shot.keys)) {
            QTextStream(stdout) << fileName << '\n';
        } else {
            err << "could not render " << fileName << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
