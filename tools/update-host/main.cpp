#include "hostoptions.h"
#include "hostoutput.h"
#include "terminationsignals.h"
#include "updatehost.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The messaging layer traces every connection on the debug channel; here that would only bury
    // the reports.
    QLoggingCategory::setFilterRules("default.debug=false");

    HostOptions options;
    if (!options.parse(app.arguments())) {
        std::fprintf(stderr, "update-host: %s\nTry update-host --help.\n", qPrintable(options.error()));
        return UpdateHost::BadOptions;
    }
    if (options.helpRequested()) {
        std::fprintf(stdout, "%s", qPrintable(options.helpText()));
        return 0;
    }

    UpdateHost host(options);
    TerminationSignals termination;
    int stopRequests = 0;
    QObject::connect(&termination, &TerminationSignals::received, &host, [&host, &stopRequests](int) {
        if (++stopRequests == 1)
            host.closeConnection("stopped by a signal");
        else
            host.abort();
    });
    // Queued, so that the event loop is running when it is told to end.
    QObject::connect(&host, &UpdateHost::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    if (!host.start())
        return UpdateHost::StartFailed;
    return app.exec();
}
