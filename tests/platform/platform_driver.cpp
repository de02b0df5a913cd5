// Test driver of the platform layer's Windows file: plain C++ and Win32, no Qt, run under Wine by
// run-under-wine.sh. Without arguments it runs every check, prints one line per check and a
// closing "N passed, N failed" line, and exits with 0 only when nothing failed. With a mode as
// its first argument it is one of the child programs the checks start: a program that waits to
// be ended, a program that crashes, or an updater that starts a worker and a launcher.
#include "platform.h"
#include "windowscommandline.h"

#include <winsock2.h>

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Long enough for any child to start, crash and be reaped on a loaded machine; a check that
// waits this long has failed.
const DWORD kChildWaitMs = 30000;
// A child that waits to be ended gives up after this, so that a failed run leaves nothing
// running in the Wine prefix for long.
const DWORD kWaitingChildLifetimeMs = 60000;

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const std::string& name, const std::string& detail = std::string())
{
    if (ok) {
        ++g_passed;
        std::printf("PASS %s\n", name.c_str());
    } else {
        ++g_failed;
        std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
}

std::wstring widen(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
    return wide;
}

std::string narrow(const std::wstring& wide)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", value);
    return text;
}

std::wstring ownPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], DWORD(path.size())));
    return path;
}

// Paths longer than MAX_PATH reach the file system only with this prefix.
std::wstring extended(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

// A started child; ended (if still running) and closed when it goes out of scope.
struct Child
{
    PROCESS_INFORMATION info = {};
    bool started = false;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (!started)
            return;
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, kChildWaitMs);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }

    // Lets the child run on after this object is gone.
    void release()
    {
        if (!started)
            return;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        started = false;
    }

    // Waits for the end of the child and returns its exit code, or STILL_ACTIVE.
    DWORD exitCode(DWORD waitMs = kChildWaitMs)
    {
        WaitForSingleObject(info.hProcess, waitMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

// Starts `program` with `arguments` (already quoted where needed). The child's standard handles
// are the null device, so that what a crashing child prints does not mix with this program's
// report.
bool start(Child& child, const std::wstring& program, const std::wstring& arguments, DWORD flags = 0)
{
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    child.started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                   &startup, &child.info) != FALSE;
    CloseHandle(nul);
    return child.started;
}

std::string readFile(const std::wstring& path)
{
    std::string text;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    CloseHandle(file);
    return text;
}

bool writeFile(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

bool copyProgram(const std::wstring& target)
{
    return CopyFileW(ownPath().c_str(), extended(target).c_str(), FALSE) != FALSE;
}

std::wstring g_scratch;

void removeTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(extended(dir + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(extended(path).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(extended(dir).c_str());
}

// ---- child programs

wchar_t g_recordPath[32768];

// The crash reporter of the crashing child: appends the code it is given as one line to the
// record file. Only calls that are safe in a crashing process.
void recordCrash(int code)
{
    HANDLE file = CreateFileW(g_recordPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%08lX\n", static_cast<unsigned long>(code));
    DWORD written = 0;
    WriteFile(file, line, DWORD(n), &written, nullptr);
    CloseHandle(file);
}

[[noreturn]] void throwUncaught()
{
    throw std::runtime_error("nobody catches this");
}

// crash <fault|abort|throw> <record file|->: installs the crash handler unless the record file
// is "-", then crashes the way asked.
int crashChild(const std::string& how, const std::string& record)
{
    if (record != "-") {
        std::wcsncpy(g_recordPath, widen(record).c_str(), 32767);
        platform::installCrashHandler(recordCrash);
    }
    if (how == "fault") {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "abort") {
        std::abort();
    } else if (how == "throw") {
        throwUncaught();
    }
    return 0;
}

int waitingChild()
{
    Sleep(kWaitingChildLifetimeMs);
    return 0;
}

// updater <put the worker in the job: 0|1> <end: kill|exit> <event> <pid file>: starts a worker
// as the updater starts the download worker, ties it to itself when asked, and starts a launcher
// detached as the updater starts the installer launcher. Writes "worker launcher tied" to the pid
// file and signals the event; then waits to be killed, or exits.
int updaterChild(bool tie, const std::string& end, const std::string& event, const std::string& pidFile)
{
    Child worker;
    Child launcher;
    if (!start(worker, ownPath(), L"wait"))
        return 1;
    const bool tied = tie && platform::endChildWithThisProcess(worker.info.dwProcessId);
    if (!start(launcher, ownPath(), L"wait", DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP))
        return 1;
    const std::string pids = std::to_string(worker.info.dwProcessId) + " " +
                             std::to_string(launcher.info.dwProcessId) + " " + (tied ? "1" : "0");
    worker.release();
    launcher.release();
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, widen(event).c_str());
    if (!ready || !writeFile(widen(pidFile), pids) || !SetEvent(ready))
        return 1;
    if (end == "kill")
        Sleep(kWaitingChildLifetimeMs);
    return 0;
}

// form <result file>: run as the GUI build of this driver that carries the programs' manifest;
// writes what the system made of the manifest: "<Common Controls 6> <DPI setting found> <logical
// width> <physical width>". Wine's comctl32 gives one version whatever the manifest asks for and
// Wine calls every program DPI-aware, so the activation context is asked; it reports no run
// level, so the asInvoker request goes unchecked here.
int programFormChild(const std::string& resultFile)
{
    ACTCTX_SECTION_KEYED_DATA section = {};
    section.cbSize = sizeof section;
    const bool controls6 = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                                    L"comctl32.dll", &section) != FALSE;
    SIZE_T size = 0;
    wchar_t value[64];
    const bool dpiSetting =
        QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                             L"dpiAware", value, 64, &size) ||
        QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                             L"dpiAwareness", value, 64, &size);
    const platform::ScreenWidths widths = platform::primaryScreenWidths();
    const std::string result = std::to_string(controls6 ? 1 : 0) + " " + std::to_string(dpiSetting ? 1 : 0) +
                               " " + std::to_string(widths.logical) + " " + std::to_string(widths.physical);
    return writeFile(widen(resultFile), result) ? 0 : 1;
}

// ---- checks

void checkScreen()
{
    const platform::ScreenWidths widths = platform::primaryScreenWidths();
    const std::string seen = std::to_string(widths.logical) + " / " + std::to_string(widths.physical);
    check(widths.logical > 0 && widths.physical > 0, "screen widths are read", seen);
    // Wine does not virtualise the screen for a program without DPI awareness (it calls every
    // program DPI-aware, and a LogPixels of 192 leaves both widths alike): both widths are the
    // device's, which is the unscaled case, where scaling is always switched on. The scaled case
    // (the system showing the program a smaller width) needs Windows with a display scale above
    // 100 %; the decision itself is checked below with the widths that case gives.
    check(widths.logical == widths.physical, "unscaled screen: both widths equal", seen);
    check(platform::useHighDpiScaling(widths.logical, widths.physical),
          "unscaled screen: high-DPI scaling on", seen);

    struct Row
    {
        const char* name;
        int logical, physical;
        bool scaling;
    };
    const Row rows[] = {
        {"unscaled narrow screen", 800, 800, true},
        {"scaled to 1499", 1499, 2998, false},
        {"scaled to 1500", 1500, 3000, true},
        {"scaled to 1280 at 150 %", 1280, 1920, false},
    };
    for (const Row& row : rows)
        check(platform::useHighDpiScaling(row.logical, row.physical) == row.scaling,
              std::string("high-DPI decision, ") + row.name);
}

// The product's programs carry one application manifest; a GUI build of this driver carries it
// too, and reports what the system made of it.
void checkProgramForm()
{
    std::wstring gui = ownPath();
    gui.replace(gui.rfind(L".exe"), 4, L"_gui.exe");
    const std::wstring resultFile = g_scratch + L"\\program-form.txt";
    Child form;
    const bool ran = start(form, gui, L"form \"" + resultFile + L"\"") && form.exitCode() == 0;
    int controls6 = 0, dpiSetting = -1, logical = 0, physical = 0;
    const std::string result = readFile(resultFile);
    const bool read =
        std::sscanf(result.c_str(), "%d %d %d %d", &controls6, &dpiSetting, &logical, &physical) == 4;
    check(ran && read, "program form: the GUI program with the manifest runs", narrow(gui));
    check(read && controls6 == 1, "program form: the manifest brings Common Controls 6", result);
    check(read && dpiSetting == 0, "program form: the manifest declares no DPI awareness", result);
    check(read && logical > 0 && logical == physical && platform::useHighDpiScaling(logical, physical),
          "program form: unscaled screen seen by the program, high-DPI scaling on", result);
}

void checkCrashHandler()
{
    struct Row
    {
        const char* how;
        unsigned long record; // the code the reporter is given
    };
    const Row rows[] = {
        {"fault", EXCEPTION_ACCESS_VIOLATION},
        {"abort", SIGABRT},
        {"throw", SIGABRT},
    };
    for (const Row& row : rows) {
        const std::string name = std::string("crash handler, ") + row.how;
        const std::wstring record = g_scratch + L"\\crash-" + widen(row.how) + L".txt";

        Child bare;
        if (!start(bare, ownPath(), L"crash " + widen(row.how) + L" -")) {
            check(false, name, "the child does not start");
            continue;
        }
        const DWORD bareCode = bare.exitCode();

        Child handled;
        start(handled, ownPath(), L"crash " + widen(row.how) + L" \"" + record + L"\"");
        const DWORD handledCode = handled.exitCode();

        const std::string written = readFile(record);
        check(written == hex(row.record) + "\n", name + ": one record with the code",
              written.empty() ? "no record" : "record \"" + written + "\"");
        check(bareCode != STILL_ACTIVE && bareCode != 0 && handledCode == bareCode,
              name + ": the process ends as it does without the handler",
              "exit code " + hex(handledCode) + ", without the handler " + hex(bareCode));
    }
}

void checkProcessRunning()
{
    // The product installed twice: under a folder whose name is not ASCII, and under an ASCII
    // one, so that each way of naming it is checked apart from the encoding. Its long file name
    // has a distinct 8.3 short name.
    const std::wstring folder = g_scratch + L"\\Programme \u00dcbersicht \u4ea7\u54c1 \u03a9";
    const std::wstring asciiFolder = g_scratch + L"\\Installed Product";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(asciiFolder.c_str(), nullptr);
    const std::wstring product = folder + L"\\Product Main Window.exe";
    const std::wstring asciiProduct = asciiFolder + L"\\Product Main Window.exe";
    const std::wstring idle = folder + L"\\Installed But Idle.exe";
    if (!copyProgram(product) || !copyProgram(asciiProduct) || !copyProgram(idle)) {
        check(false, "process check: the product is copied to its folders");
        return;
    }

    // A folder path longer than MAX_PATH. Wine 8 starts no program from such a folder reliably
    // (neither by that path nor by its short name: it garbles the name it resolves), so the
    // running case is asked through the product's own folder, spelled longer than MAX_PATH.
    std::wstring deep = g_scratch + L"\\long";
    CreateDirectoryW(extended(deep).c_str(), nullptr);
    while (deep.size() < MAX_PATH + 40) {
        deep += L"\\a-folder-name-of-forty-characters-------";
        CreateDirectoryW(extended(deep).c_str(), nullptr);
    }
    const std::wstring deepProduct = deep + L"\\Product.exe";
    const bool deepCopied = copyProgram(deepProduct);
    std::wstring roundabout = asciiFolder;
    while (roundabout.size() < MAX_PATH + 40)
        roundabout += L"\\..\\Installed Product";
    roundabout += L"\\Product Main Window.exe";

    // The path as the caller spelled it, lower-cased and with forward slashes.
    std::wstring respelled = asciiProduct;
    for (wchar_t& c : respelled)
        c = c == L'\\' ? L'/' : towlower(c);

    wchar_t shortName[MAX_PATH] = {};
    const bool hasShort = GetShortPathNameW(asciiProduct.c_str(), shortName, MAX_PATH) > 0 &&
                          asciiProduct != shortName && std::wcschr(shortName, L'~');

    {
        Child running;
        Child asciiRunning;
        start(running, product, L"wait");
        start(asciiRunning, asciiProduct, L"wait");

        struct Row
        {
            const char* name;
            std::string path;
            bool running;
        };
        const Row rows[] = {
            {"a running program under a non-ASCII path", narrow(product), true},
            {"a running program under an ASCII path", narrow(asciiProduct), true},
            {"the same path in other letter case with forward slashes", narrow(respelled), true},
            {"its 8.3 short name", narrow(shortName), true},
            {"a running program named by a path longer than MAX_PATH", narrow(roundabout), true},
            {"a program under a folder longer than MAX_PATH that is not running", narrow(deepProduct), false},
            {"a program in the same folder that is not running", narrow(idle), false},
            {"a file that does not exist", narrow(folder + L"\\Missing.exe"), false},
            {"an empty path", std::string(), false},
            {"a path that is not UTF-8", "C:\\\xff\xfe.exe", false},
        };
        check(running.started && asciiRunning.started, "process check: the product starts from both folders");
        check(hasShort, "process check: the product has an 8.3 short name", narrow(shortName));
        check(deepCopied, "process check: the product is copied to a folder longer than MAX_PATH");
        for (const Row& row : rows)
            check(platform::isExecutableRunning(row.path) == row.running,
                  std::string("process check, ") + row.name, row.path);
    }
    check(!platform::isExecutableRunning(narrow(product)),
          "process check, the program is no longer found once it has ended");
}

HANDLE openChild(DWORD pid)
{
    return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
}

bool runningAfter(HANDLE process, DWORD waitMs)
{
    return WaitForSingleObject(process, waitMs) == WAIT_TIMEOUT;
}

void checkWorkerLifetime()
{
    // How long a worker left out of the job is watched for an end that must not come.
    const DWORD settleMs = 1000;
    struct Row
    {
        const char* name;
        bool tie;
        const char* end;
        bool workerEnds;
    };
    const Row rows[] = {
        {"a tied worker ends when the updater is killed", true, "kill", true},
        {"a tied worker ends when the updater exits", true, "exit", true},
        {"an untied worker outlives a killed updater", false, "kill", false},
    };
    int round = 0;
    for (const Row& row : rows) {
        const std::string name = std::string("worker lifetime, ") + row.name;
        const std::wstring event =
            L"platform-driver-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++round);
        const std::wstring pidFile = g_scratch + L"\\pids-" + std::to_wstring(round) + L".txt";
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
        Child updater;
        start(updater, ownPath(),
              std::wstring(L"updater ") + (row.tie ? L"1 " : L"0 ") + widen(row.end) + L" " + event + L" \"" +
                  pidFile + L"\"");
        HANDLE waitFor[] = {ready, updater.info.hProcess};
        const bool signalled =
            updater.started && WaitForMultipleObjects(2, waitFor, FALSE, kChildWaitMs) == WAIT_OBJECT_0;
        CloseHandle(ready);
        unsigned long workerPid = 0, launcherPid = 0;
        int tied = 0;
        if (!signalled ||
            std::sscanf(readFile(pidFile).c_str(), "%lu %lu %d", &workerPid, &launcherPid, &tied) != 3) {
            check(false, name, "the updater did not start its worker and launcher");
            continue;
        }
        HANDLE worker = openChild(workerPid);
        HANDLE launcher = openChild(launcherPid);
        if (std::string(row.end) == "kill")
            TerminateProcess(updater.info.hProcess, 1);
        const bool updaterEnded = updater.exitCode() != STILL_ACTIVE;

        check(tied == (row.tie ? 1 : 0), name + ": the worker is put in the job as asked");
        const bool workerRunning = runningAfter(worker, row.workerEnds ? kChildWaitMs : settleMs);
        check(updaterEnded && workerRunning != row.workerEnds,
              name + (row.workerEnds ? ": the worker ends" : ": the worker runs on"));
        check(updaterEnded && runningAfter(launcher, 0), name + ": the launcher started detached runs on");
        for (HANDLE process : {worker, launcher}) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, kChildWaitMs);
            CloseHandle(process);
        }
    }
}

void checkTcp()
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        check(false, "TCP: Winsock starts");
        return;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const bool listening = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           listen(listener, 1) == 0 &&
                           getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    check(listening && platform::setTcpNoDelay(std::intptr_t(listener)),
          "TCP: no-delay is set on a listening socket");

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    SOCKET accepted = connected ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    BOOL noDelay = FALSE;
    int size = sizeof noDelay;
    getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay), &size);
    check(accepted != INVALID_SOCKET && noDelay, "TCP: an accepted connection takes no-delay over");

    closesocket(accepted);
    closesocket(client);
    closesocket(listener);
    check(!platform::setTcpNoDelay(std::intptr_t(listener)), "TCP: a closed socket is refused");
    WSACleanup();
}

// The private folder, its files, and a package held open between its check and its start.
void checkPrivateFiles()
{
    const std::string folder = narrow(g_scratch) + "\\private";
    std::string problem = platform::makePrivateFolder(folder);
    check(problem.empty(), "private folder: made", problem);
    problem = platform::untrustedFolderReason(folder);
    check(problem.empty(), "private folder: the user's alone once made", problem);
    problem = platform::makePrivateFolder(folder);
    check(problem.empty(), "private folder: used as it is the next time", problem);

    const std::wstring file = widen(folder) + L"\\package.exe";
    const std::string content = "the package";
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    check(made != INVALID_HANDLE_VALUE &&
              WriteFile(made, content.data(), DWORD(content.size()), &written, nullptr) &&
              written == content.size(),
          "private folder: a file is made in it");
    CloseHandle(made);
    problem = platform::untrustedFileReason(narrow(file));
    check(problem.empty(), "private folder: a file made in it is trusted", problem);

    // A name is taken over only while free: the lock of an updater appears whole or not at all.
    const std::wstring lockNew = widen(folder) + L"\\package.exe.lock.new";
    const std::wstring lock = widen(folder) + L"\\package.exe.lock";
    for (const std::wstring& name : {lockNew, lock}) {
        HANDLE lockFile = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        WriteFile(lockFile, name.data(), DWORD(name.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(lockFile);
    }
    std::string renameError;
    check(platform::renameIfFree(narrow(lockNew), narrow(lock), &renameError) == 0,
          "lock: a name that is taken is not taken over", renameError);
    check(GetFileAttributesW(lockNew.c_str()) != INVALID_FILE_ATTRIBUTES,
          "lock: the file that was not renamed stays");
    check(DeleteFileW(lock.c_str()), "lock: the name is freed");
    check(platform::renameIfFree(narrow(lockNew), narrow(lock), &renameError) == 1,
          "lock: a free name is taken", renameError);
    check(GetFileAttributesW(lockNew.c_str()) == INVALID_FILE_ATTRIBUTES &&
              GetFileAttributesW(lock.c_str()) != INVALID_FILE_ATTRIBUTES,
          "lock: the file now has the new name alone");
    check(platform::renameIfFree(narrow(lockNew), narrow(lock) + ".other", &renameError) == -1,
          "lock: a file that is not there is a failure", renameError);
    DeleteFileW(lock.c_str());

    std::string refusal;
    platform::FileHandle held = platform::openFileToRun(narrow(file), &refusal);
    check(held != platform::kNoFile, "held package: opened", refusal);
    HANDLE writer =
        CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    check(writer == INVALID_HANDLE_VALUE, "held package: nobody can open it for writing while it is held");
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    check(!DeleteFileW(file.c_str()), "held package: nobody can delete it while it is held");
    const std::wstring other = widen(folder) + L"\\other.exe";
    HANDLE otherFile = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(otherFile);
    check(!MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING),
          "held package: nothing can be renamed over it while it is held");
    char buffer[64] = {};
    const std::int64_t n = platform::readOpenFile(held, buffer, sizeof buffer);
    check(n == std::int64_t(content.size()) && std::string(buffer, size_t(n)) == content,
          "held package: read from the open handle");
    check(platform::pathToStartOpenFile(held, narrow(file)) == narrow(file),
          "held package: started by its path while the handle is open");
    platform::closeOpenFile(held);
    writer = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    check(writer != INVALID_HANDLE_VALUE, "held package: writable again once let go");

    // A file that someone already holds open for writing is not opened to be run.
    held = platform::openFileToRun(narrow(file), &refusal);
    check(held == platform::kNoFile, "held package: a file open for writing elsewhere is refused");
    platform::closeOpenFile(held);
    CloseHandle(writer);

    // The launcher starts the package while it holds it: the system may still run it.
    const std::wstring program = widen(folder) + L"\\held-child.exe";
    check(CopyFileW(ownPath().c_str(), program.c_str(), FALSE) != FALSE, "held program: copied");
    held = platform::openFileToRun(narrow(program), &refusal);
    Child child;
    check(held != platform::kNoFile &&
              start(child, widen(platform::pathToStartOpenFile(held, narrow(program))), L"wait"),
          "held program: started while it is held", refusal);
    if (child.started) {
        TerminateProcess(child.info.hProcess, 0);
        WaitForSingleObject(child.info.hProcess, kChildWaitMs);
    }
    platform::closeOpenFile(held);

    const std::wstring own = ownPath();
    const std::string ownName = narrow(own.substr(own.find_last_of(L"\\/") + 1));
    check(platform::runningProcessName(GetCurrentProcessId()) == ownName, "process name: this program's own",
          platform::runningProcessName(GetCurrentProcessId()));
    check(platform::runningProcessName(0).empty(), "process name: none for process 0");
}

// The launcher's start of an installer: through the shell, so that a program whose manifest
// requires administrator rights starts (with the consent prompt on Windows; Wine starts it at
// once), its exit code arrives, and every argument comes back as it was given.
void checkShellStart()
{
    const std::wstring own = ownPath();
    const std::string standin = narrow(own.substr(0, own.find_last_of(L"\\/")) + L"\\installer_standin.exe");
    const std::string folder = narrow(g_scratch);
    platform::ShellStart start;
    bool started = platform::startThroughShell(standin, {"exit", "3"}, folder, &start);
    check(started && start.process != 0, "shell start: a requireAdministrator installer starts",
          std::to_string(start.systemError) + " " + start.systemText);
    if (started)
        check(platform::waitForProgram(start.process) == 3, "shell start: its exit code 3 arrives");

    // Each row goes to the stand-in as it is, and must come back byte for byte.
    const std::vector<std::vector<std::string>> rows = {
        {"plain", "/S", "--dir=C:\\Program Files\\Product"},
        {"with spaces", " leading and trailing ", "two  blanks", "tab\there"},
        {"\"quoted\"", "say \"hi\"", "\"", "\"\""},
        {"back\\slash", "C:\\Program Files\\", "\\\\server\\share\\", "ends with two\\\\"},
        {"backslash then quote \\\"", "\\\"", "\\\\\"", "a\\\\\\\"b"},
        {"", "empty before and after", ""},
        {"\xC3\xBC"
         "r\xC3\xBC"
         "n",
         "\xE5\xAE\x89\xE8\xA3\x85", "zo\xC3\xAB \xF0\x9F\x98\x80"},
        {"%PATH%", "a & b | c > d", "^caret", "it's; echo $HOME `id` *"},
    };
    int number = 0;
    for (const std::vector<std::string>& row : rows) {
        ++number;
        const std::wstring output = g_scratch + L"\\arguments-" + std::to_wstring(number) + L".txt";
        std::vector<std::string> arguments = {"args", narrow(output)};
        arguments.insert(arguments.end(), row.begin(), row.end());
        platform::ShellStart rowStart;
        std::uint32_t exitCode = 1;
        if (platform::startThroughShell(standin, arguments, folder, &rowStart))
            exitCode = platform::waitForProgram(rowStart.process);
        std::string expected;
        for (const std::string& argument : row)
            expected += argument + '\0';
        const std::string got = readFile(output);
        check(exitCode == 0 && got == expected, "shell start: quoting row " + std::to_string(number),
              "sent [" + windowsCommandLine(row) + "], got [" + got + "]");
    }

    started = platform::startThroughShell(folder + "\\no-such-installer.exe", {}, folder, &start);
    check(!started &&
              (start.systemError == ERROR_FILE_NOT_FOUND || start.systemError == ERROR_PATH_NOT_FOUND),
          "shell start: a missing file is ERROR_FILE_NOT_FOUND",
          std::to_string(start.systemError) + " " + start.systemText);
    const std::wstring notAProgram = g_scratch + L"\\not-a-program.exe";
    writeFile(notAProgram, "this is text, not a program\r\n");
    started = platform::startThroughShell(narrow(notAProgram), {}, folder, &start);
    check(!started && start.systemError == ERROR_BAD_EXE_FORMAT,
          "shell start: a text file is ERROR_BAD_EXE_FORMAT",
          std::to_string(start.systemError) + " " + start.systemText);
    if (started)
        platform::waitForProgram(start.process);
}

// A run folder's mark: held by any number of users at once, and seen as held until the last lets
// it go.
void checkUseMark()
{
    const std::string mark = narrow(g_scratch) + "\\run.inuse";
    std::string error;
    check(platform::useMarkState(mark, &error) == 0, "use mark: none is not in use", error);
    const platform::FileHandle first = platform::holdUseMark(mark, &error);
    const platform::FileHandle second = platform::holdUseMark(mark, &error);
    check(first != platform::kNoFile && second != platform::kNoFile, "use mark: two holders at once", error);
    check(platform::useMarkState(mark, &error) == 1, "use mark: held", error);
    check(DeleteFileW(widen(mark).c_str()) == FALSE, "use mark: cannot be deleted while held");
    platform::closeOpenFile(first);
    check(platform::useMarkState(mark, &error) == 1, "use mark: held while one holder is left", error);
    platform::closeOpenFile(second);
    check(platform::useMarkState(mark, &error) == 0, "use mark: free once all let go", error);
}

int runChecks()
{
    // A crashing child must end, not wait for someone to close an error box or a debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    g_scratch = std::wstring(temp) + L"platform-driver-" + std::to_wstring(GetCurrentProcessId());
    if (!g_scratch.empty() && g_scratch.back() == L'\\')
        g_scratch.pop_back();
    CreateDirectoryW(g_scratch.c_str(), nullptr);

    checkScreen();
    checkProgramForm();
    checkCrashHandler();
    checkProcessRunning();
    checkWorkerLifetime();
    checkTcp();
    checkPrivateFiles();
    checkShellStart();
    checkUseMark();
    // endWithParent() has nothing to do on Windows: there is no such request for one process.
    platform::endWithParent();

    removeTree(g_scratch);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "crash" && argc > 3)
        return crashChild(argv[2], argv[3]);
    if (mode == "wait")
        return waitingChild();
    if (mode == "form" && argc > 2)
        return programFormChild(argv[2]);
    if (mode == "updater" && argc > 5)
        return updaterChild(std::string(argv[2]) == "1", argv[3], argv[4], argv[5]);
    return runChecks();
}
