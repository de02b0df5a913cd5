#include "platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

namespace {
CrashReporter g_reporter = nullptr;
volatile sig_atomic_t g_reporting = 0;
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void onCrashSignal(int sig)
{
    if (!g_reporting) {
        g_reporting = 1;
        if (g_reporter)
            g_reporter(sig);
    }
    // Hand the signal back to the default action, which ends the process (with a core dump
    // where the system keeps them).
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}
} // namespace

ScreenWidths primaryScreenWidths()
{
    // These systems do not virtualise the DPI of a program: what it sees is the real width.
    ScreenWidths widths;
    widths.logical = widths.physical;
    return widths;
}

void installCrashHandler(CrashReporter reporter)
{
    g_reporter = reporter;
    struct sigaction action = {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kCrashSignals)
        sigaction(sig, &action, nullptr);
}

bool isExecutableRunning(const std::string& exePath)
{
    if (exePath.empty())
        return false;
    char wanted[PATH_MAX];
    if (!realpath(exePath.c_str(), wanted))
        return false;
    const std::string target(wanted);
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        char buffer[PATH_MAX];
        const ssize_t n = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        if (target == buffer) {
            found = true;
            break;
        }
        // A script runs under its interpreter, with its own path as the first argument.
        const std::string cmdline = std::string("/proc/") + entry->d_name + "/cmdline";
        if (FILE* f = fopen(cmdline.c_str(), "rb")) {
            char args[PATH_MAX * 2];
            const size_t len = fread(args, 1, sizeof(args) - 1, f);
            fclose(f);
            args[len] = '\0';
            const size_t first = std::string(args).size() + 1;
            char resolved[PATH_MAX];
            if (first < len && realpath(args + first, resolved) && target == resolved) {
                found = true;
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

void endWithParent()
{
#ifdef __linux__
    // SIGKILL, not SIGTERM: a stopped process does not act on SIGTERM until it is continued, and
    // nobody is left to continue it. Safe to call between fork and exec (one system call).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

namespace {

bool capIfTcp(int fd, int bytes)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage address = {};
    length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6))
        return false;
    return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

} // namespace

int capTcpReceiveBuffers(int bytes)
{
    // The network library keeps its sockets to itself; they are found among the open
    // descriptors. Linux lists those; elsewhere every descriptor number up to the limit is tried.
    int capped = 0;
#ifdef __linux__
    if (DIR* open = opendir("/proc/self/fd")) {
        const int own = dirfd(open);
        while (dirent* entry = readdir(open)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const int fd = atoi(entry->d_name);
            if (fd != own && capIfTcp(fd, bytes))
                ++capped;
        }
        closedir(open);
        return capped;
    }
#endif
    const long limit = sysconf(_SC_OPEN_MAX);
    const int last = int(limit > 0 && limit < 65536 ? limit : 65536);
    for (int fd = 0; fd < last; ++fd) {
        if (capIfTcp(fd, bytes))
            ++capped;
    }
    return capped;
}

bool setTcpNoDelay(std::intptr_t socket)
{
    const int on = 1;
    return setsockopt(int(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool endChildWithThisProcess(std::int64_t processId)
{
    // The child asks for a signal when its parent ends (endWithParent); nothing to do here.
    (void)processId;
    return false;
}

} // namespace platform
