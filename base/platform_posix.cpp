#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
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

namespace {
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Why a file (or a folder) with this status must not be trusted, or an empty text.
std::string untrustedStatusReason(const struct stat& status, bool folder = false)
{
    if (S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    if (folder && !S_ISDIR(status.st_mode))
        return "it is not a folder";
    if (!folder && !S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (status.st_uid != geteuid())
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to this user";
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return "others can write it";
    return std::string();
}
} // namespace

std::string makePrivateFolder(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        // Only a file of the user's own can have been left here by the user; another user's
        // stays, and so does the refusal, which names him.
        if (status.st_uid != geteuid())
            return path + " is not a folder and belongs to user " + std::to_string(status.st_uid);
        if (unlink(path.c_str()) != 0)
            return systemError("cannot remove the non-folder " + path);
    }
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return systemError("cannot create " + path);
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return systemError("cannot open " + path);
    std::string refusal;
    if (fstat(folder, &status) != 0)
        refusal = systemError("cannot read the status of " + path);
    else if (status.st_uid != geteuid())
        refusal = path + " belongs to user " + std::to_string(status.st_uid) + ", not to this user";
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) && fchmod(folder, S_IRWXU) != 0)
        refusal = systemError("cannot close " + path + " to other users");
    close(folder);
    return refusal;
}

namespace {
// Why the open folder on the way to ours must not be trusted, or an empty text. The system's
// folders belong to root; a folder others may write is safe only with the sticky bit, where
// nobody renames or removes what is not his own, or on a disk mounted read-only.
std::string untrustedWayReason(int folder)
{
    struct stat status;
    if (fstat(folder, &status) != 0)
        return systemError("cannot read its status");
    if (status.st_uid != geteuid() && status.st_uid != 0)
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to this user";
    struct statvfs disk;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX) &&
        !(fstatvfs(folder, &disk) == 0 && (disk.f_flag & ST_RDONLY)))
        return "others can write it";
    return std::string();
}

std::deque<std::string> pathParts(const std::string& path)
{
    std::deque<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        at = slash + 1;
    }
    return parts;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The open folders from the root to where the walk stands, closed when it ends.
struct FolderWay
{
    std::vector<int> folders;
    std::vector<std::string> paths;
    ~FolderWay()
    {
        for (int folder : folders)
            close(folder);
    }
    void push(int folder, const std::string& path)
    {
        folders.push_back(folder);
        paths.push_back(path);
    }
    void pop()
    {
        close(folders.back());
        folders.pop_back();
        paths.pop_back();
    }
};

int openFolderAt(int parent, const std::string& name)
{
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
} // namespace

std::string makeTrustedFolder(const std::string& base, const std::string& own, std::string* where,
                              std::string* movedAside)
{
    where->clear();
    movedAside->clear();
    if (base.empty() || base[0] != '/')
        return base + " is not an absolute path";
    // Walked one open folder at a time from the root: what was checked is what the next step
    // stands in, whatever anyone renames meanwhile.
    FolderWay way;
    const int root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return systemError("cannot open /");
    way.push(root, "/");
    std::string reason = untrustedWayReason(root);
    if (!reason.empty()) {
        *where = "/";
        return "/: " + reason;
    }
    std::deque<std::string> rest = pathParts(base);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == "..") {
            if (way.folders.size() > 1)
                way.pop();
            continue;
        }
        const std::string path = joinPath(way.paths.back(), part);
        int next = openFolderAt(way.folders.back(), part);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(way.folders.back(), part.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
                return systemError("cannot create " + path);
            }
            next = openFolderAt(way.folders.back(), part);
        }
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            // A link on the way is followed: the folder that holds it was found trusted, so
            // nobody else can have put it there or change it.
            char target[PATH_MAX];
            const ssize_t n = readlinkat(way.folders.back(), part.c_str(), target, sizeof target - 1);
            if (n > 0) {
                if (++links > 40) {
                    *where = path;
                    return path + ": too many links on the way";
                }
                target[n] = '\0';
                const std::deque<std::string> targetParts = pathParts(target);
                rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
                if (target[0] == '/') {
                    while (way.folders.size() > 1)
                        way.pop();
                }
                continue;
            }
            errno = ENOTDIR;
        }
        if (next < 0) {
            return systemError("cannot open " + path);
        }
        way.push(next, path);
        reason = untrustedWayReason(next);
        if (!reason.empty()) {
            *where = path;
            return path + ": " + reason;
        }
    }

    struct stat status;
    const std::deque<std::string> ownParts = pathParts(own);
    for (size_t i = 0; i < ownParts.size(); ++i) {
        const std::string& part = ownParts.at(i);
        if (part == "..")
            return own + " holds a \"..\" component";
        const int parent = way.folders.back();
        const std::string path = joinPath(way.paths.back(), part);
        if (fstatat(parent, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISDIR(status.st_mode) || status.st_uid != geteuid())) {
            // Ours to make, and not ours or not a folder: its folder is checked and the user's,
            // so it can be put out of the way instead of blocking every update for good. A
            // folder of another user cannot be removed, only renamed.
            if (S_ISDIR(status.st_mode)) {
                const std::string aside = part + ".moved-aside-" + std::to_string(std::time(nullptr)) + "-" +
                                          std::to_string(getpid());
                if (renameat(parent, part.c_str(), parent, aside.c_str()) != 0) {
                    if (status.st_uid != geteuid())
                        *where = path;
                    return systemError(path + " belongs to user " + std::to_string(status.st_uid) +
                                       " and cannot be moved aside");
                }
                *movedAside += path + " (of user " + std::to_string(status.st_uid) + ") moved to " +
                               joinPath(way.paths.back(), aside) + "\n";
            } else {
                if (unlinkat(parent, part.c_str(), 0) != 0) {
                    if (status.st_uid != geteuid())
                        *where = path;
                    return systemError("cannot remove the non-folder " + path);
                }
                *movedAside += path + (S_ISLNK(status.st_mode) ? " (a link" : " (not a folder") +
                               " of user " + std::to_string(status.st_uid) + ") removed\n";
            }
        }
        if (mkdirat(parent, part.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            return systemError("cannot create " + path);
        }
        const int next = openFolderAt(parent, part);
        if (next < 0) {
            return systemError("cannot open " + path);
        }
        way.push(next, path);
        if (fstat(next, &status) != 0) {
            return systemError("cannot read the status of " + path);
        }
        if (status.st_uid != geteuid()) {
            *where = path;
            return path + ": it belongs to user " + std::to_string(status.st_uid) + ", not to this user";
        }
        // The last folder is the user's alone; those on the way only closed to others' writing.
        const bool last = i + 1 == ownParts.size();
        const mode_t openBits =
            status.st_mode & (last ? mode_t(S_IRWXG | S_IRWXO) : mode_t(S_IWGRP | S_IWOTH));
        if (openBits && fchmod(next, status.st_mode & 07777 & ~openBits) != 0) {
            return systemError("cannot close " + path + " to other users");
        }
    }
    return std::string();
}

int openLogFile(const std::string& path, std::string* refusal)
{
    // Not blocking: a FIFO at this name would otherwise hold the program until someone reads it.
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (file < 0) {
        *refusal = systemError("cannot open " + path);
        return -1;
    }
    struct stat status;
    if (fstat(file, &status) != 0)
        *refusal = systemError("cannot read the status of " + path);
    else if (!S_ISREG(status.st_mode))
        *refusal = path + " is not a regular file";
    else if (status.st_uid != geteuid())
        *refusal = path + " belongs to user " + std::to_string(status.st_uid) + ", not to this user";
    else if (status.st_nlink != 1)
        *refusal = path + " has other names: another file may lie behind it";
    else if (status.st_mode & (S_IWGRP | S_IWOTH))
        *refusal = path + " can be written by others";
    else if (fcntl(file, F_SETFL, O_APPEND) != 0)
        *refusal = systemError("cannot write " + path);
    else
        return file;
    close(file);
    return -1;
}

std::string untrustedFileReason(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return systemError("cannot read its status");
    return untrustedStatusReason(status);
}

std::string untrustedFolderReason(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return systemError("cannot read its status");
    return untrustedStatusReason(status, true);
}

int renameIfFree(const std::string& from, const std::string& to, std::string* error)
{
    // A second name that link() refuses to make when the name is taken; then the first goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return 0;
        *error = systemError("cannot give " + from + " the name " + to);
        return -1;
    }
    ::unlink(from.c_str());
    return 1;
}

std::string runningProcessName(std::int64_t processId)
{
    if (processId <= 0 || processId > INT_MAX)
        return std::string();
    if (kill(pid_t(processId), 0) != 0 && errno == ESRCH)
        return std::string();
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    std::string target(buffer, size_t(n));
    // A program whose file was replaced while it runs (an update) is shown with this mark.
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

FileHandle openFileToRun(const std::string& path, std::string* refusal)
{
    // Not O_CLOEXEC: the program is started through this descriptor, and a "#!" script's
    // interpreter opens it again by its /proc name after the exec.
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0) {
        *refusal = systemError("cannot open it");
        return kNoFile;
    }
    struct stat status;
    if (fstat(file, &status) != 0)
        *refusal = systemError("cannot read its status");
    else
        *refusal = untrustedStatusReason(status);
    if (refusal->empty() && !(status.st_mode & S_IXUSR) && fchmod(file, status.st_mode | S_IXUSR) != 0)
        *refusal = systemError("cannot make it executable");
    if (refusal->empty() && fcntl(file, F_SETFL, 0) != 0)
        *refusal = systemError("cannot read it");
    if (!refusal->empty()) {
        close(file);
        return kNoFile;
    }
    return FileHandle(file);
}

std::int64_t readOpenFile(FileHandle file, char* buffer, std::int64_t size)
{
    for (;;) {
        const ssize_t n = read(int(file), buffer, size_t(size));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::string pathToStartOpenFile(FileHandle file, const std::string& path)
{
#ifdef __linux__
    (void)path;
    return "/proc/self/fd/" + std::to_string(file);
#else
    return path;
#endif
}

void closeOpenFile(FileHandle file)
{
    if (file != kNoFile)
        close(int(file));
}

// flock: every holder takes the mark shared, whoever looks takes it alone and lets it go at once.
// The lock belongs to the open file, so it goes when the holder ends, however it ends.
FileHandle holdUseMark(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = systemError("cannot open the mark " + path);
        return kNoFile;
    }
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        *error = systemError("cannot hold the mark " + path);
        close(fd);
        return kNoFile;
    }
    return FileHandle(fd);
}

int useMarkState(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        *error = systemError("cannot open the mark " + path);
        return -1;
    }
    int state = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        state = errno == EWOULDBLOCK ? 1 : -1;
        if (state < 0)
            *error = systemError("cannot test the mark " + path);
    }
    close(fd);
    return state;
}

} // namespace platform
