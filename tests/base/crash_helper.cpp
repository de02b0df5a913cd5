// Sets up the log like the updater, opens three traced scopes and dies of the signal named on
// its command line, so that a test can read the crash dump from the log file.
#include "crashdump.h"
#include "logfiles.h"
#include "logmanager.h"
#include "scopetrace.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void crash(const QByteArray& how)
{
    if (how == "segv") {
        // Not null, so that a sanitizer's null check does not stop the program before the fault;
        // read from a volatile, so that the compiler does not see (and warn of) a fixed address.
        volatile std::uintptr_t address = 16;
        volatile int* nowhere = reinterpret_cast<volatile int*>(address);
        *nowhere = 1;
    } else if (how == "abort") {
        std::abort();
    } else if (how == "fpe") {
        std::raise(SIGFPE);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    installCrashDump();
    LogManager logManager;
    logManager.InitLog(getLogPath() + "/Update", "Update_Log_crash", true);

    ScopeTrace outer("Outer::run()");
    ScopeTrace middle("Middle::step()");
    {
        ScopeTrace finished("Finished::alreadyLeft()");
    }
    ScopeTrace inner("Inner::fault()");
    crash(argc > 1 ? QByteArray(argv[1]) : QByteArray("segv"));
    return 0;
}
