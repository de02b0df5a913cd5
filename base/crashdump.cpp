/*
 * Writes the list of active scopes when the process crashes. It uses only stack buffers and plain
 * write calls: to the open logger's raw descriptor, or to standard error when no log is open.
 * installCrashDump registers reportCrash with the platform layer, and reportCrash calls
 * writeCrashDump.
 */
#include "crashdump.h"

#include "logmanager.h"
#include "platform.h"
#include "scopetrace.h"

#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
void writeBytes(const char* data, long long size)
{
    if (Logger* logger = loggerInstance()) {
        logger->writeRaw(data, size);
        return;
    }
#ifdef _WIN32
    ::_write(2, data, static_cast<unsigned>(size));
#else
    if (::write(2, data, static_cast<size_t>(size)) < 0)
        return;
#endif
}

void writeText(const char* text)
{
    writeBytes(text, static_cast<long long>(std::strlen(text)));
}

void reportCrash(int)
{
    writeCrashDump();
}
} // namespace

void writeCrashDump()
{
    // A copy of an implicitly shared list only takes a reference: nothing is allocated here.
    const QList<ScopeTrace*> scopes = activeScopes;

    // The count is formatted by hand because the crash path must not allocate. Digits go right to
    // left in front of the terminator: 12 puts '2' at count[22] and '1' at count[21].
    char count[24];
    int n = scopes.size();
    int pos = sizeof(count) - 1;
    count[pos] = '\0';
    do {
        count[--pos] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && pos > 0);

    writeText("\n");
    writeText(count + pos);
    writeText("-------------------------------------errStart\n");
    for (ScopeTrace* scope : scopes) {
        if (scope) {
            writeBytes(scope->utf8Name.constData(), scope->utf8Name.size());
            writeText("\n");
        } else {
            // A null entry prints a fixed marker instead of being dereferenced.
            writeText("plogOut is null\n");
        }
    }
    writeText("-------------------------------------errEnd\n");
}

void installCrashDump()
{
    platform::installCrashHandler(reportCrash);
}
