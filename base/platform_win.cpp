#include "platform.h"

#include "windowscommandline.h"

// Winsock's header must come before the Windows one, which would bring in the old Winsock.
#include <winsock2.h>

#include <windows.h>

#include <aclapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <vector>

namespace platform {

namespace {
CrashReporter g_reporter = nullptr;
volatile LONG g_reported = 0;
std::terminate_handler g_previousTerminate = nullptr;

// One crash gives one record, however many of the handlers below it passes through.
void reportOnce(int code)
{
    if (InterlockedExchange(&g_reported, 1) == 0 && g_reporter)
        g_reporter(code);
}

// The process's unhandled-exception filter: writes the dump and lets Windows go on with its
// default handling, which ends the process.
LONG WINAPI CreateCrashHandler(EXCEPTION_POINTERS* info)
{
    reportOnce(info && info->ExceptionRecord ? static_cast<int>(info->ExceptionRecord->ExceptionCode) : 0);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() raises no structured exception: the runtime raises SIGABRT, with the default action
// restored before this handler runs, and ends the process with exit code 3 once it returns.
void onAbort(int sig)
{
    reportOnce(sig);
}

// An exception that nobody catches ends in std::terminate, which aborts. The record is written
// here already, before the runtime's abort message, which a GUI program shows in a message box.
void onTerminate()
{
    reportOnce(SIGABRT);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// The longest path Windows handles, in characters, terminator included.
const DWORD kLongestPath = 32768;
const wchar_t kExtendedPrefix[] = L"\\\\?\\";
const wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";

bool fromUtf8(const std::string& utf8, std::wstring* wide)
{
    if (utf8.empty() || utf8.size() >= kLongestPath)
        return false;
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    wide->assign(size_t(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &(*wide)[0],
                               n) == n;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// Calls a Windows function that fills a buffer and returns the length written, or the size
// needed when the buffer is too small, or 0 on failure.
template <typename Fill> bool fillString(std::wstring* result, Fill fill)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = fill(&buffer[0], DWORD(buffer.size()));
        if (n == 0)
            return false;
        if (n < buffer.size()) {
            buffer.resize(n);
            *result = buffer;
            return true;
        }
        if (n > kLongestPath)
            return false;
        buffer.assign(n, L'\0');
    }
}

// Makes a path comparable with another naming the same file: absolute, with backslashes, no
// "." or ".." and every 8.3 short name replaced by the long one. The long names are only known
// for a file that exists; any other path stays as the full path gives it.
bool normalisedPath(std::wstring* path)
{
    std::wstring full;
    if (!fillString(&full, [path](wchar_t* buffer, DWORD size) {
            return GetFullPathNameW(path->c_str(), size, buffer, nullptr);
        }))
        return false;
    // Beyond MAX_PATH only the extended form reaches the file system (and Wine takes that form
    // for a network path and leaves it as it is, so it is used only where it is needed).
    std::wstring extended = full;
    if (full.size() >= MAX_PATH && !startsWith(full, kExtendedPrefix))
        extended = startsWith(full, L"\\\\") ? kExtendedUncPrefix + full.substr(2) : kExtendedPrefix + full;
    std::wstring longForm;
    if (fillString(&longForm, [&extended](wchar_t* buffer, DWORD size) {
            return GetLongPathNameW(extended.c_str(), buffer, size);
        }))
        full = longForm;
    if (startsWith(full, kExtendedUncPrefix))
        full = L"\\\\" + full.substr(std::wcslen(kExtendedUncPrefix));
    else if (startsWith(full, kExtendedPrefix))
        full = full.substr(std::wcslen(kExtendedPrefix));
    *path = full;
    return true;
}
} // namespace

ScreenWidths primaryScreenWidths()
{
    // The program declares no DPI awareness, so SM_CXSCREEN is the virtualised width while
    // DESKTOPHORZRES is the physical one.
    ScreenWidths widths;
    widths.logical = GetSystemMetrics(SM_CXSCREEN);
    HDC screen = GetDC(nullptr);
    widths.physical = GetDeviceCaps(screen, DESKTOPHORZRES);
    ReleaseDC(nullptr, screen);
    return widths;
}

void installCrashHandler(CrashReporter reporter)
{
    g_reporter = reporter;
    SetUnhandledExceptionFilter(CreateCrashHandler);
    std::signal(SIGABRT, onAbort);
    g_previousTerminate = std::set_terminate(onTerminate);
}

bool isExecutableRunning(const std::string& exePath)
{
    std::wstring wanted;
    if (!fromUtf8(exePath, &wanted) || !normalisedPath(&wanted))
        return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    std::wstring image;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        image.assign(kLongestPath, L'\0');
        DWORD size = kLongestPath;
        if (QueryFullProcessImageNameW(process, 0, &image[0], &size)) {
            image.resize(size);
            found = normalisedPath(&image) &&
                    CompareStringOrdinal(image.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

void endWithParent()
{
    // Windows has no such request for a single process; the worker also ends when its
    // connection to the updater closes.
}

bool endChildWithThisProcess(std::int64_t processId)
{
    // One job for the whole run, never closed here: the system closes its handle when this
    // process ends, whichever way, and then ends every process in the job. The handle is not
    // inherited, so no child keeps the job open, and a program started detached stays out of it.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created &&
            !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    if (!job || processId <= 0 || processId > MAXDWORD)
        return false;
    HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId));
    if (!child)
        return false;
    const bool assigned = AssignProcessToJobObject(job, child) != FALSE;
    CloseHandle(child);
    return assigned;
}

bool setTcpNoDelay(std::intptr_t socket)
{
    const BOOL on = TRUE;
    return setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

namespace {

std::string toUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::string systemError(const std::string& what)
{
    return what + ": Windows error " + std::to_string(GetLastError());
}

// One piece of the current process's token (its user, its default owner), in a buffer that
// holds the SID the structure points into.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind)
{
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return buffer;
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size > 0) {
        buffer.resize(size);
        if (!GetTokenInformation(token, kind, buffer.data(), size, &size))
            buffer.clear();
    }
    CloseHandle(token);
    return buffer;
}

struct CurrentUser
{
    std::vector<BYTE> user;  // TOKEN_USER
    std::vector<BYTE> owner; // TOKEN_OWNER: what the user's new files are owned by
    PSID userSid() const
    {
        return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    }
    PSID ownerSid() const
    {
        return owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner;
    }
    bool isUs(PSID sid) const
    {
        return sid && ((userSid() && EqualSid(sid, userSid())) || (ownerSid() && EqualSid(sid, ownerSid())));
    }
};

CurrentUser currentUser()
{
    return CurrentUser{tokenInformation(TokenUser), tokenInformation(TokenOwner)};
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

// Whether the access list lets anyone but the user, the system and the administrators (who can
// take any file anyway) change the object or what it holds.
bool othersCanWrite(PACL dacl, const CurrentUser& user)
{
    if (!dacl)
        return true; // no access list at all: everybody may do anything
    const ACCESS_MASK writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return true;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (!(allowed->Mask & writing) || user.isUs(sid) || isWellKnown(sid, WinLocalSystemSid) ||
            isWellKnown(sid, WinBuiltinAdministratorsSid))
            continue;
        return true;
    }
    return false;
}

// Why the object behind `handle` is not the user's alone: its owner or its access list.
std::string foreignOwnerOrWriterReason(HANDLE handle, const CurrentUser& user)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return systemError("cannot read its owner and access list");
    std::string reason;
    if (!user.isUs(owner))
        reason = "it belongs to another user";
    else if (othersCanWrite(dacl, user))
        reason = "others can write it";
    LocalFree(descriptor);
    return reason;
}

// An access list for the user alone, taken over by every file and folder made below.
std::vector<BYTE> privateAccessList(const CurrentUser& user)
{
    std::vector<BYTE> buffer;
    PSID sid = user.userSid();
    if (!sid)
        return buffer;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    buffer.resize(size);
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                               sid))
        buffer.clear();
    return buffer;
}

HANDLE openWithoutFollowing(const std::wstring& path, DWORD access, DWORD sharing)
{
    return CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

std::string makePrivateFolder(const std::string& path)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide))
        return "cannot use the path " + path;
    const CurrentUser user = currentUser();
    std::vector<BYTE> acl = privateAccessList(user);
    if (acl.empty())
        return systemError("cannot make an access list for this user");

    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        // Only what the user left here is removed; another user's stays, and so does the refusal.
        HANDLE other =
            openWithoutFollowing(wide, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (other == INVALID_HANDLE_VALUE)
            return systemError("cannot open the non-folder " + path);
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool ours = GetSecurityInfo(other, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                          nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                          user.isUs(owner);
        if (descriptor)
            LocalFree(descriptor);
        CloseHandle(other);
        if (!ours)
            return path + " is not a folder and belongs to another user";
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                                     : DeleteFileW(wide.c_str());
        if (!removed)
            return systemError("cannot remove the non-folder " + path);
    }

    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES security = {};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return systemError("cannot make a security descriptor");
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = &descriptor;
    if (!CreateDirectoryW(wide.c_str(), &security) && GetLastError() != ERROR_ALREADY_EXISTS)
        return systemError("cannot create " + path);

    HANDLE folder = openWithoutFollowing(wide, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (folder == INVALID_HANDLE_VALUE)
        return systemError("cannot open " + path);
    std::string refusal;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(folder, &information))
        refusal = systemError("cannot read the attributes of " + path);
    else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
             (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refusal = path + " is a link or not a folder";
    if (refusal.empty()) {
        const std::string foreign = foreignOwnerOrWriterReason(folder, user);
        if (foreign == "others can write it") {
            // The user's own folder, opened too wide: closed to the others again.
            if (SetSecurityInfo(folder, SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, reinterpret_cast<PACL>(acl.data()), nullptr) != ERROR_SUCCESS)
                refusal = "cannot close " + path + " to other users";
        } else if (!foreign.empty()) {
            refusal = path + ": " + foreign;
        }
    }
    CloseHandle(folder);
    return refusal;
}

std::string makeTrustedFolder(const std::string& base, const std::string& own, std::string* where,
                              std::string* movedAside)
{
    // The profile that holds the cache is closed to other users by its access list: the folders
    // on the way are made where missing, and the last is made the user's alone.
    movedAside->clear();
    where->clear();
    const std::string full = own.empty() ? base : base + "/" + own;
    for (size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1)) {
        std::wstring wide;
        if (!fromUtf8(full.substr(0, slash), &wide))
            return "cannot use the path " + full;
        // Made where missing; a folder that cannot be made shows at the last one.
        CreateDirectoryW(wide.c_str(), nullptr);
    }
    const std::string refusal = makePrivateFolder(full);
    // Its refusals for the system's reasons begin with "cannot"; the others name another user.
    if (!refusal.empty() && refusal.compare(0, 7, "cannot ") != 0)
        *where = full;
    return refusal;
}

int openLogFile(const std::string& path, std::string* refusal)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide)) {
        *refusal = "cannot use the path " + path;
        return -1;
    }
    const int file = _wopen(wide.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (file < 0)
        *refusal = "cannot open " + path;
    return file;
}

namespace {
std::string untrustedEntryReason(const std::string& path, bool folder)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide))
        return "cannot use the path";
    HANDLE file = openWithoutFollowing(wide, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE)
        return systemError("cannot open it");
    std::string reason;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        reason = systemError("cannot read its attributes");
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        reason = "it is a link";
    else if (!folder && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        reason = "it is not a regular file";
    else if (folder && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        reason = "it is not a folder";
    else
        reason = foreignOwnerOrWriterReason(file, currentUser());
    CloseHandle(file);
    return reason;
}
} // namespace

std::string untrustedFileReason(const std::string& path)
{
    return untrustedEntryReason(path, false);
}

std::string untrustedFolderReason(const std::string& path)
{
    return untrustedEntryReason(path, true);
}

int renameIfFree(const std::string& from, const std::string& to, std::string* error)
{
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!fromUtf8(from, &wideFrom) || !fromUtf8(to, &wideTo)) {
        *error = "not a usable path: " + from + " or " + to;
        return -1;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0))
        return 1;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return 0;
    *error = systemError("cannot give " + from + " the name " + to);
    return -1;
}

std::string runningProcessName(std::int64_t processId)
{
    if (processId <= 0 || processId > MAXDWORD)
        return std::string();
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
    if (!process)
        return std::string();
    std::string name;
    DWORD exitCode = 0;
    std::wstring image(kLongestPath, L'\0');
    DWORD size = kLongestPath;
    if (GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE &&
        QueryFullProcessImageNameW(process, 0, &image[0], &size)) {
        image.resize(size);
        const size_t slash = image.find_last_of(L"\\/");
        name = toUtf8(slash == std::wstring::npos ? image : image.substr(slash + 1));
    }
    CloseHandle(process);
    return name;
}

FileHandle openFileToRun(const std::string& path, std::string* refusal)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide)) {
        *refusal = "cannot use the path";
        return kNoFile;
    }
    // Others may read it, and the system may start it, but nobody may write, rename or delete it
    // while this handle is open; a file someone already holds open for writing is not opened.
    HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *refusal = systemError("cannot open it without letting others write it");
        return kNoFile;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        *refusal = systemError("cannot read its attributes");
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        *refusal = "it is a link";
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        *refusal = "it is not a regular file";
    else
        *refusal = foreignOwnerOrWriterReason(file, currentUser());
    if (!refusal->empty()) {
        CloseHandle(file);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

std::int64_t readOpenFile(FileHandle file, char* buffer, std::int64_t size)
{
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : DWORD(size);
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, wanted, &read, nullptr))
        return -1;
    return std::int64_t(read);
}

std::string pathToStartOpenFile(FileHandle file, const std::string& path)
{
    (void)file;
    return path;
}

void closeOpenFile(FileHandle file)
{
    if (file != kNoFile)
        CloseHandle(reinterpret_cast<HANDLE>(file));
}

FileHandle holdUseMark(const std::string& path, std::string* error)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide)) {
        *error = "cannot use the path " + path;
        return kNoFile;
    }
    // Other holders may open it too (they share reading); whoever asks for it alone is refused
    // while one handle is open, and nobody can delete it meanwhile.
    HANDLE mark = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (mark == INVALID_HANDLE_VALUE) {
        *error = systemError("cannot hold the mark " + path);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(mark);
}

int useMarkState(const std::string& path, std::string* error)
{
    std::wstring wide;
    if (!fromUtf8(path, &wide)) {
        *error = "cannot use the path " + path;
        return -1;
    }
    HANDLE mark = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (mark != INVALID_HANDLE_VALUE) {
        CloseHandle(mark);
        return 0;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return 0;
    if (code == ERROR_SHARING_VIOLATION)
        return 1;
    *error = systemError("cannot test the mark " + path);
    return -1;
}

namespace {

std::string systemText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' '))
        wide.pop_back();
    return toUtf8(wide);
}

bool failStart(ShellStart* start, DWORD code)
{
    start->process = 0;
    start->systemError = code;
    start->systemText = systemText(code);
    return false;
}

} // namespace

bool startThroughShell(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& workingFolder, ShellStart* start)
{
    std::wstring file, parameters, folder;
    if (!fromUtf8(path, &file))
        return failStart(start, ERROR_INVALID_NAME);
    const std::string line = windowsCommandLine(arguments);
    if (!line.empty() && !fromUtf8(line, &parameters))
        return failStart(start, ERROR_INVALID_PARAMETER);
    if (!workingFolder.empty() && !fromUtf8(workingFolder, &folder))
        return failStart(start, ERROR_INVALID_NAME);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS: the handle to wait on. NOASYNC: the start is over when the call returns,
    // prompt included, as nothing here runs a message loop for the shell. FLAG_NO_UI: a failure is
    // logged and reported, never shown in a box that nobody is there to close.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return failStart(start, GetLastError());
    if (!info.hProcess)
        // The shell handed the file to something that runs it in a process it already had: there
        // is nothing to wait for, so nothing to report the result of.
        return failStart(start, ERROR_INVALID_HANDLE);
    start->process = reinterpret_cast<std::intptr_t>(info.hProcess);
    start->systemError = 0;
    start->systemText.clear();
    return true;
}

std::uint32_t waitForProgram(std::intptr_t process)
{
    HANDLE handle = reinterpret_cast<HANDLE>(process);
    WaitForSingleObject(handle, INFINITE);
    DWORD exitCode = 0;
    // An exit code that cannot be read is reported as the failure every program's crash gives.
    if (!GetExitCodeProcess(handle, &exitCode))
        exitCode = DWORD(-1);
    CloseHandle(handle);
    return exitCode;
}

} // namespace platform
