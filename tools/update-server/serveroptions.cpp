/*
 * Turns the command line into a ServerOptions, and exits with status 2 and a message on stderr for
 * any bad value. The options are declared with their help text and processed, and positional
 * arguments are refused. Each value is then read in turn: numbers are range-checked through
 * `number`, and the redirect and TLS options are checked against each other. Options that are not
 * given leave the ServerOptions defaults in place, or yield empty strings for text values.
 */
#include "serveroptions.h"

#include <QCommandLineParser>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Exiting here means no caller ever receives a half-parsed ServerOptions; [[noreturn]] lets
// `number` return its value without an else branch.
[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "update-server: %s\n", qPrintable(message));
    std::exit(2);
}

// toLongLong fails on empty or non-numeric text, and both bounds are inclusive; for example
// "--port 70000" exits with "--port needs a whole number from 0 to 65535".
qint64 number(const QCommandLineParser& parser, const QString& name, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < minimum || value > maximum)
        fail(QString("--%1 needs a whole number from %2 to %3").arg(name).arg(minimum).arg(maximum));
    return value;
}

} // namespace

ServerOptions ServerOptions::fromArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // This text is what --help prints.
    parser.setApplicationDescription(
        "Reference update server for the updater's tests and demo. Listens on 127.0.0.1 unless told "
        "otherwise.\n"
        "\n"
        "GET /update (and the --redirect-to path) answers with the update description after\n"
        "checking the query's \"verify\" signature; a missing or wrong one gets 403 and a one-line\n"
        "reason. GET /packages/NAME serves the file NAME of the packages folder, with single byte\n"
        "ranges (206 and Content-Range; 416 when the range starts past the end).\n"
        "\n"
        "The first line on stdout is \"listening on ADDRESS:PORT\". Then one line per request:\n"
        "  METHOD TARGET range=RANGE status=STATUS bytes=BYTES[ fault=FAULT]\n"
        "RANGE is the Range header as received or \"-\", BYTES the body bytes sent, FAULT one of\n"
        "delay, ignore-range, stall, drop. A stalled response is reported when it stalls.\n"
        "SIGTERM or SIGINT stops the server; it then exits with 0.");
    parser.addHelpOption();
    // An entry with a value name takes a value, and a fourth string is what value() returns when
    // the option is absent, as with port "0" and redirect-to "/update/moved"; entries without one
    // are flags read with isSet.
    parser.addOptions({
        {"port", "Port to listen on; 0 picks a free one (the default).", "port", "0"},
        {"signed-description",
         "A signed description (the envelope, or a reply that carries one under SignedDescription) that "
         "\"NeedUpdate\" 0 answers carry too, so that up-to-date users still see a fresh signature.",
         "FILE"},
        {"description",
         "JSON file answered to /update, read again for every request. \"{{server}}\" in it becomes "
         "http://127.0.0.1:PORT and \"{{md5:NAME}}\" the MD5 digest of package NAME. Without it /update "
         "answers {\"NeedUpdate\":0}.",
         "file"},
        {"packages", "Folder whose files are served under /packages/.", "dir"},
        {"redirect",
         "Answer /update with this status (301 or 302) and a Location of http://127.0.0.1:PORT plus the "
         "--redirect-to path and the original query.",
         "status"},
        {"redirect-to",
         "Path the redirect points to; it serves the description too. Default /update/moved. An "
         "absolute http:// or https:// address instead sends the client to another server (for "
         "example from https down to plain http); the original query is added to it.",
         "path", "/update/moved"},
        {"delay", "Fault: hold every answer back for MS milliseconds before sending it.", "ms"},
        {"stall-after",
         "Fault: stop sending a package body once it has reached byte N of the file and keep the "
         "connection open and silent until the server stops. Requests whose range starts at or "
         "past N are served whole, so a client that resumes gets past the stall.",
         "N"},
        {"drop-after",
         "Fault: close the connection once a package body has reached byte N of the file. Requests "
         "whose range starts at or past N are served whole.",
         "N"},
        {"ignore-range", "Fault: answer package requests with 200 and the whole file, whatever the Range."},
        {"rate",
         "Send every package body at no more than this many bytes a second, averaged from the start of "
         "the body, so that a download can be watched under way. Applies to every package request; "
         "--fault-path and --fault-times do not limit it.",
         "BYTES_PER_SECOND"},
        {"fault-path",
         "Limit the faults to requests for this exact path (for example /update or /packages/setup.exe); "
         "may be given several times. Without it the faults apply to every path.",
         "path"},
        {"exit-with-parent",
         "End with the process that started the server, even when that one dies without stopping "
         "it (for tests and scripts)."},
        {"listen", "Listen on this address of the machine instead of 127.0.0.1.", "ADDRESS"},
        {"tls-cert", "Serve https with this PEM certificate (chain); needs --tls-key.", "FILE"},
        {"tls-key", "The PEM private key of --tls-cert.", "FILE"},
        {"signing-key",
         "Check the query's signature with this key instead of the build's; its \"%N\" placeholder "
         "is filled with the organisation word.",
         "KEY"},
        {"organization-word", "The word that fills the signing key's placeholder, instead of the build's.",
         "WORD"},
        {"fault-times",
         "Let the faults hit only the first K requests they apply to; later requests are served "
         "normally. Without it there is no limit.",
         "K"},
    });
    // QCommandLineParser::process prints and exits on --help, on an unknown option or on a missing
    // value, before any check below runs.
    parser.process(arguments);
    if (!parser.positionalArguments().isEmpty())
        fail("unexpected argument " + parser.positionalArguments().first());

    ServerOptions options;
    // Because of the "0" default this check always runs, and the default itself passes.
    options.port = int(number(parser, "port", 0, 65535));
    options.descriptionFile = parser.value("description").toStdString();
    options.signedDescriptionFile = parser.value("signed-description").toStdString();
    options.packagesDir = parser.value("packages").toStdString();
    // Checked only when given; a non-numeric value reads as 0 and fails, and so does 303.
    if (parser.isSet("redirect")) {
        options.redirectStatus = parser.value("redirect").toInt();
        if (options.redirectStatus != 301 && options.redirectStatus != 302)
            fail("--redirect takes 301 or 302");
    }
    options.redirectTo = parser.value("redirect-to").toStdString();
    const QString redirectTo = parser.value("redirect-to");
    // This runs even without --redirect, since redirect-to has a default; "moved" and "/update"
    // fail here, while "/update/moved" passes.
    if (!options.redirectsElsewhere() &&
        (options.redirectTo.empty() || options.redirectTo[0] != '/' || options.redirectTo == "/update"))
        fail("--redirect-to needs a path other than /update, beginning with /, or an http(s):// address");
    // StrictMode rejects addresses that hold invalid characters.
    if (options.redirectsElsewhere() && !QUrl(redirectTo, QUrl::StrictMode).isValid())
        fail("--redirect-to " + redirectTo + " is not a valid address");
    // The upper bound is 3600000 ms, one hour.
    if (parser.isSet("delay"))
        options.delayMs = int(number(parser, "delay", 0, 3600000));
    // With the qint64 maximum as the upper bound, any non-negative offset passes.
    if (parser.isSet("stall-after"))
        options.stallAfter = number(parser, "stall-after", 0, std::numeric_limits<qint64>::max());
    if (parser.isSet("drop-after"))
        options.dropAfter = number(parser, "drop-after", 0, std::numeric_limits<qint64>::max());
    options.ignoreRange = parser.isSet("ignore-range");
    options.exitWithParent = parser.isSet("exit-with-parent");
    // values() returns every occurrence, so each repeated --fault-path is kept.
    for (const QString& path : parser.values("fault-path"))
        options.faultPaths.push_back(path.toStdString());
    // Zero is accepted.
    if (parser.isSet("fault-times"))
        options.faultTimes = number(parser, "fault-times", 0, std::numeric_limits<qint64>::max());
    // The rate must be at least 1 byte a second.
    if (parser.isSet("rate"))
        options.rateBytesPerSecond = number(parser, "rate", 1, std::numeric_limits<qint64>::max());
    // Comparing the two isSet results rejects either option without the other; giving both or
    // neither passes.
    if (parser.isSet("tls-cert") != parser.isSet("tls-key"))
        fail("--tls-cert and --tls-key go together");
    options.tlsCert = parser.value("tls-cert").toStdString();
    // The listen address is replaced only when --listen is given.
    if (parser.isSet("listen"))
        options.listenAddress = parser.value("listen").toStdString();
    options.tlsKey = parser.value("tls-key").toStdString();
    // The signing key and organisation word are empty strings when not given.
    options.signingKey = parser.value("signing-key").toStdString();
    options.organizationWord = parser.value("organization-word").toStdString();
    return options;
}
