/*
 * Turns update-host's command line into what the host needs: how to start the updater, which port
 * to try, when to close, and the bodies of the "setStyle" and "setUpdate" messages. parse() must
 * run before any getter is read. It fills the members from the parser, falling back to the
 * built-in style and the option defaults, and stops at the first unusable value with error() set.
 * setStyleMessage() then wraps the stored style map, and the "setUpdate" body comes from the
 * SetUpdateMessage filled during parsing.
 */
#include "hostoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {
// Shown in the --port help and used as that option's default; parse() accepts any value from 1 to
// 59999.
const quint16 defaultPort = 5300;
// Both the --server default and part of that option's help line, so the two always show the same
// address.
const char* const defaultServer = "http://127.0.0.1:8080/update";

// Loads a style map from a JSON file. On success the whole of *style is replaced by the file's
// top-level object, so keys the file leaves out are not kept from the built-in style. On failure
// *style is left untouched, *error gets the reason and false is returned.
bool readStyleFile(const QString& path, QVariantMap* style, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QString("cannot read the style file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error and valid JSON that is an array or a bare value are refused alike, with the
    // same message; a file holding [1,2] is refused.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QString("the style file \"%1\" does not hold a JSON object").arg(path);
        return false;
    }
    *style = document.object().toVariantMap();
    return true;
}
} // namespace

// Keys are used exactly as the dialogs' style map names them. The accent and text colours are held
// once and repeated across several keys, so changing one of the two locals recolours every key
// that uses it.
QVariantMap HostOptions::builtInStyle()
{
    const QString accent = "#8372FF";
    const QString text = "#E3E3E3";
    return {
        {"对话框背景颜色", "#2E2F30"},
        {"对话框边框颜色", accent},
        {"对话框边框圆角", 4},
        {"对话框边框投影颜色", "#4C080019"},
        {"标题栏颜色", "#2E2F30"},
        {"标题颜色", accent},
        {"分割线颜色", "#0F0F10"},
        {"内容颜色", text},
        {"副标题颜色", text},
        {"文本内容颜色", text},
        {"文本框背景颜色", "#3B3C3D"},
        {"文本框边框颜色", accent},
        {"文本框边框圆角", 4},
        {"滚动条手柄颜色", accent},
        {"滚动条背景颜色", "transparent"},
        {"进度条背景颜色", "#454649"},
        {"进度条边框颜色", "transparent"},
        {"进度条边框圆角", 3},
        {"进度条填充块颜色", accent},
        {"进度条填充块圆角", 3},
        {"等待图标文件路径", "qrc:/img/loading@2x.png"},
        {"是否开启旋转动画", true},
        {"按钮普通-背景颜色", "transparent"},
        {"按钮普通-边框颜色", accent},
        {"按钮普通-文字颜色", text},
        {"按钮普通-边框圆角", 15},
        {"按钮高亮-背景颜色", accent},
        {"按钮高亮-边框颜色", "transparent"},
        {"按钮高亮-文字颜色", "#FFFFFF"},
        {"按钮高亮-边框圆角", 15},
        {"按钮悬浮-背景颜色", "#1AFFFFFF"},
        {"按钮悬浮-边框颜色", "transparent"},
        {"按钮悬浮-文字颜色", "transparent"},
        {"按钮悬浮-边框圆角", 15},
        {"按钮选中-背景颜色", "#33000000"},
        {"按钮选中-边框颜色", "transparent"},
        {"按钮选中-文字颜色", "transparent"},
        {"按钮选中-边框圆角", 15},
    };
}

// Builds a fresh QCommandLineParser on each call, so options never carry over from an earlier
// parse. The members are filled in order, and the first failing check returns false, leaving the
// members after it as they were.
bool HostOptions::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the product's main application so that the updater can be tried out: runs\n"
        "the messaging server on 127.0.0.1, starts the updater, sends it \"setStyle\" and\n"
        "\"setUpdate\" once it registers, and prints every report it sends back, one line each with\n"
        "the time; the updater's \"updateOutcome\" is also told as \"the run ended: OUTCOME (DETAIL)\".\n"
        "The connection is closed 500 ms after \"closeApp\", after --close-after seconds,\n"
        "or on Ctrl-C / SIGTERM. The exit code is the updater's (5: a dialog could not be loaded);\n"
        "when the updater does not end within 5 s after the connection closes it is killed and the\n"
        "exit code is 4 (2: bad options, 3: the server or the updater could not be started).");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption updater("updater", "The updater program (default: Update next to update-host).",
                                     "path");
    const QCommandLineOption clientName("client-name", "Name the updater registers under (default: Update).",
                                        "name", "Update");
    const QCommandLineOption language("language", "Language code given to the updater (default: en).", "code",
                                      "en");
    const QCommandLineOption organization("organization", "Organisation name given to the updater.", "name",
                                          "UpdateHost");
    const QCommandLineOption application("application", "Application name given to the updater.", "name",
                                         "UpdateHostDemo");
    const QCommandLineOption port("port", "First port the messaging server tries (default: 5300).", "port",
                                  QString::number(defaultPort));
    const QCommandLineOption closeAfter("close-after", "Close the connection this many seconds after start.",
                                        "seconds", "0");
    const QCommandLineOption style("style",
                                   "JSON file holding the style map for \"setStyle\" (default: a built-in "
                                   "dark look).",
                                   "file");
    const QCommandLineOption font("font", "\"font\" of \"setStyle\" (left out unless given).", "family");
    const QCommandLineOption server(
        "server", QString("\"strServerAddr\": the update query's address (default: %1).").arg(defaultServer),
        "url", defaultServer);
    const QCommandLineOption pid("pid", "\"strPid\": the product id (default: 2834).", "id", "2834");
    const QCommandLineOption platform("platform", "\"strPlatForm\" (default: win).", "name", "win");
    const QCommandLineOption installedVersion("installed-version", "\"strVersion\" (default: 1.0.0).",
                                              "version", "1.0.0");
    const QCommandLineOption packageType("package-type", "\"packageType\" (left out unless given).", "type");
    const QCommandLineOption updateLanguage("update-language", "\"strLang\" (default: the --language code).",
                                            "code");
    const QCommandLineOption mandatory("mandatory-check", "\"isMandatoryCheck\": true.");
    const QCommandLineOption direct("direct-installation", "\"isDirectInstallation\": true.");
    const QCommandLineOption visible("visible-check", "\"isCheck\": true, the check the user asked for.");
    const QCommandLineOption exePath("exe-path", "\"exePath\": the product's executable.", "path");
    const QCommandLineOption installTimeout("install-timeout",
                                            "\"installTimeout\" in ms (left out unless given).", "ms");
    const QCommandLineOption copyPath("copy-path", "\"copyInstallPath\": where the launcher is copied to.",
                                      "dir");
    const QCommandLineOption publicKey(
        "public-key",
        "\"publicKey\": base64 of the Ed25519 key packages must be signed with (left out unless given).",
        "base64");
    parser.addOptions({help,     updater,          clientName,     language,       organization, application,
                       port,     closeAfter,       style,          font,           server,       pid,
                       platform, installedVersion, packageType,    updateLanguage, mandatory,    direct,
                       visible,  exePath,          installTimeout, copyPath,       publicKey});

    // Taken before parsing, since the help text depends only on the options added, not on what was
    // typed.
    m_helpText = parser.helpText();
    // Unknown options and options missing their value fail here, with the parser's own wording in
    // error().
    if (!parser.parse(arguments)) {
        m_error = parser.errorText();
        return false;
    }
    // Checked before everything else, so --help wins over stray arguments and bad values: "--help
    // --port 0" still prints the help and succeeds.
    if (parser.isSet(help)) {
        m_helpRequested = true;
        return true;
    }
    // Nothing positional is accepted; only the first extra argument is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        m_error = "unexpected argument: " + parser.positionalArguments().first();
        return false;
    }

    // Without --updater, the program named Update in the host's own directory is used;
    // UpdateHost::start() checks later that it is executable.
    m_updaterPath =
        parser.isSet(updater) ? parser.value(updater) : QCoreApplication::applicationDirPath() + "/Update";
    m_clientName = parser.value(clientName);
    m_language = parser.value(language);
    m_organization = parser.value(organization);
    m_application = parser.value(application);

    // The value always exists because --port has a default. "abc" fails toUInt, while "0" and
    // "60000" fail the range check, so m_port ends up between 1 and 59999.
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue == 0 || portValue > 59999) {
        m_error = "--port wants a number from 1 to 59999";
        return false;
    }
    m_port = static_cast<quint16>(portValue);
    // Reuses ok from the port check, which toInt overwrites. 0, the default, means no timer is
    // set; "-5" or "ten" is refused.
    m_closeAfterSeconds = parser.value(closeAfter).toInt(&ok);
    if (!ok || m_closeAfterSeconds < 0) {
        m_error = "--close-after wants a number of seconds";
        return false;
    }

    // The built-in map is put in place first, so it is the one sent without --style; a given file
    // replaces it completely.
    m_style = builtInStyle();
    if (parser.isSet(style) && !readStyleFile(parser.value(style), &m_style, &m_error))
        return false;
    // m_hasFont records whether --font was given at all. "--font """ still adds an empty "font"
    // member, while leaving the option out adds none.
    m_hasFont = parser.isSet(font);
    m_font = parser.value(font);

    // Reset to a default-constructed message so each parse starts from the same state. Fields with
    // optional options keep that default unless the option is set.
    m_setUpdate = SetUpdateMessage();
    m_setUpdate.copyInstallPath = parser.value(copyPath);
    // --update-language falls back to --language, which itself defaults to "en".
    m_setUpdate.language = parser.isSet(updateLanguage) ? parser.value(updateLanguage) : m_language;
    m_setUpdate.productId = parser.value(pid);
    m_setUpdate.platform = parser.value(platform);
    m_setUpdate.installedVersion = parser.value(installedVersion);
    m_setUpdate.serverAddress = parser.value(server);
    m_setUpdate.mandatoryCheck = parser.isSet(mandatory);
    m_setUpdate.directInstallation = parser.isSet(direct);
    m_setUpdate.exePath = parser.value(exePath);
    m_setUpdate.visibleCheck = parser.isSet(visible);
    if (parser.isSet(packageType))
        m_setUpdate.packageType = parser.value(packageType);
    if (parser.isSet(publicKey))
        m_setUpdate.publicKey = parser.value(publicKey);
    // Parsed only when given. "--install-timeout 30000" stores 30000, while "-1" or "30s" makes
    // parse() fail.
    if (parser.isSet(installTimeout)) {
        const int timeout = parser.value(installTimeout).toInt(&ok);
        if (!ok || timeout < 0) {
            m_error = "--install-timeout wants a number of milliseconds";
            return false;
        }
        m_setUpdate.installTimeout = timeout;
    }
    return true;
}

// Holds "code" and "style", and adds "font" only when --font was given, following the m_hasFont
// rule set in parse().
QVariantMap HostOptions::setStyleMessage() const
{
    QVariantMap message{{"code", "setStyle"}, {"style", m_style}};
    if (m_hasFont)
        message.insert("font", m_font);
    return message;
}
