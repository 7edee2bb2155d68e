#include "platform.h"

#include "windowsname.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <windows.h>

#include <shellapi.h>

namespace platform {

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    // The last two arguments must be null for CP_UTF8, or the call fails.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

namespace {

// The first conversion call only measures, the second fills the string. The API rejects a length
// of 0, so empty text returns early; as the length is passed explicitly, no terminator is counted.
std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

// Takes the error code as an argument because the calls made here may overwrite the thread's last
// error.
Failure failureOf(DWORD error)
{
    Failure failure;
    wchar_t *text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below. Inserts are ignored because some system messages hold placeholders for
    // which there are no arguments here.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    failure.message = length > 0 ? utf8({text, length}) : "system error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break, which would break up a one-line report:
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!failure.message.empty()
           && (failure.message.back() == '\n' || failure.message.back() == '\r' || failure.message.back() == '.'
               || failure.message.back() == ' '))
        failure.message.pop_back();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // A name Windows cannot parse counts as Missing, since nothing can exist under it.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        failure.kind = Failure::Kind::Missing;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        failure.kind = Failure::Kind::NoRoom;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
        failure.kind = Failure::Kind::NotPermitted;
        break;
    default:
        break;
    }
    return failure;
}

// Must follow the failing call directly, before another API call replaces the last error.
Failure lastFailure()
{
    return failureOf(GetLastError());
}

// Names come from the process id and a count, so none repeats within a run
// and no two live runs share one.
unsigned long long nextNameNumber()
{
    static unsigned long long count = 0;
    return ++count;
}

volatile std::sig_atomic_t *stopFlag = nullptr;
HANDLE finishedEvent = nullptr;

// Runs at exit, after main has returned and its local objects are destroyed, and so releases a
// console handler waiting to let the process end.
void markFinished()
{
    if (finishedEvent)
        SetEvent(finishedEvent);
}

BOOL WINAPI onConsoleControl(DWORD event)
{
    if (stopFlag)
        *stopFlag = 1;
    // Windows ends the process as soon as this returns for these events:
    // the extraction is given the few seconds Windows allows to finish
    // its renames or remove its temporary files.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(finishedEvent, 4500);
    // TRUE marks the event as handled; otherwise Windows would go on to its default handler, which
    // ends the process at once.
    return TRUE;
}

} // namespace

std::vector<std::string> arguments(int, char *[])
{
    // The narrow command line is in the code page, which cannot hold every
    // folder's name.
    int count = 0;
    wchar_t **wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(utf8(wideArguments[i]));
    // The pointers and the strings lie in one block, so a single call frees them, after the copies
    // are made.
    LocalFree(wideArguments);
    return result;
}

std::string joined(const std::string &folder, const std::string &name)
{
    // A drive root such as "C:\" already ends in a separator, so "a.txt" gives "C:\a.txt" and not
    // a doubled backslash.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

PathKind kindOf(const std::string &path, bool followLinks, Failure &failure)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failure = lastFailure();
        return failure.kind == Failure::Kind::Missing ? PathKind::Missing : PathKind::Unknown;
    }
    // Has to come before the folder test: a junction or folder link carries the directory
    // attribute too and would otherwise pass as a Folder.
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return PathKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::Other : PathKind::File;
}

bool canWriteInto(const std::string &folder, Failure &failure)
{
    // Windows tells a folder's write permission only by trying. The probe
    // goes when its handle closes, a killed run's too.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = wide(joined(folder, ".pkunzip-probe-" + std::to_string(GetCurrentProcessId()) + "-"
                                                          + std::to_string(nextNameNumber())));
        const HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            failure = failureOf(error);
            return false;
        }
    }
    failure = failureOf(ERROR_FILE_EXISTS);
    return false;
}

std::optional<FreeSpace> freeSpace(const std::string &folder, Failure &failure)
{
    const std::wstring path = wide(folder);
    ULARGE_INTEGER freeToCaller{};
    if (!GetDiskFreeSpaceExW(path.c_str(), &freeToCaller, nullptr, nullptr)) {
        failure = lastFailure();
        return std::nullopt;
    }
    FreeSpace free;
    free.bytes = freeToCaller.QuadPart;
    // The cluster size is told for a volume's root only.
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH)
        && GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)
        && sectorsPerCluster > 0 && bytesPerSector > 0)
        free.blockSize = std::uint64_t(sectorsPerCluster) * bytesPerSector;
    return free;
}

struct ArchiveFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

ArchiveFile::ArchiveFile(std::unique_ptr<Handle> handle, std::uint64_t size) : m_handle(std::move(handle)), m_size(size)
{
}

ArchiveFile::~ArchiveFile()
{
    CloseHandle(m_handle->file);
}

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string &path, Failure &failure)
{
    auto handle = std::make_unique<Handle>();
    handle->file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) {
        failure = lastFailure();
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle->file, &size)) {
        failure = lastFailure();
        CloseHandle(handle->file);
        return nullptr;
    }
    return std::unique_ptr<ArchiveFile>(new ArchiveFile(std::move(handle), std::uint64_t(size.QuadPart)));
}

std::optional<std::size_t> ArchiveFile::readAt(void *buffer, std::size_t size, std::uint64_t offset,
                                               Failure &failure) const
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xffffffffu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (ReadFile(m_handle->file, buffer, size > 0x40000000 ? 0x40000000 : DWORD(size), &got, &at))
        return std::size_t(got);
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    failure = lastFailure();
    return std::nullopt;
}

struct TempFile::Handle {
    std::wstring path;
    // CreateFileW reports failure with this value, not with null, so it also stands for "not
    // open".
    HANDLE file = INVALID_HANDLE_VALUE;
    bool placed = false;
};

namespace {

// Windows neither replaces nor removes a file another program holds open: a
// virus scanner looking at a file just written, the game, a preview. Such a
// hold lasts moments, so the step is tried again for a while before it fails.
template <typename Step>
bool retriedWhileHeldOpen(Step step)
{
    // A step must leave its error in GetLastError when it fails. It is tried up to 41 times with
    // 40 pauses of 50 ms, about two seconds. Access denied may also be a lasting refusal, which
    // then costs the whole wait. No API call follows the last GetLastError, so the caller can
    // still read the error.
    for (int waited = 0;; waited += 50) {
        if (step())
            return true;
        const DWORD error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                          || error == ERROR_ACCESS_DENIED;
        if (!held || waited >= 2000)
            return false;
        Sleep(50);
    }
}

// Wine replaces a read-only file where Windows refuses. With
// PKUNZIP_REFUSE_READ_ONLY set the rename refuses one as Windows does, so
// that a test under Wine meets the refusal the remedy below is for.
bool renameRefusesReadOnly()
{
    static const bool refuses = [] {
        const char *value = std::getenv("PKUNZIP_REFUSE_READ_ONLY");
        return value && *value && std::string_view(value) != "0";
    }();
    return refuses;
}

BOOL moveReplacing(const std::wstring &from, const std::wstring &to)
{
    if (renameRefusesReadOnly()) {
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Files copied from a CD keep the read-only attribute, and Windows neither
// replaces nor removes such a file. -o means replace: refused with access
// denied, the attribute is cleared and the step tried again at once. Access
// denied also means a file held open, so the step is retried as before; the
// attribute comes back if it fails all the same.
template <typename Step>
bool replacingReadOnly(const std::wstring &path, Step step)
{
    DWORD clearedFrom = 0;
    const bool done = retriedWhileHeldOpen([&] {
        if (step())
            return true;
        if (GetLastError() != ERROR_ACCESS_DENIED || clearedFrom != 0)
            return false;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        const DWORD rest = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (!SetFileAttributesW(path.c_str(), rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        clearedFrom = attributes;
        return step();
    });
    if (!done && clearedFrom != 0) {
        const DWORD error = GetLastError();
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(path.c_str(), clearedFrom);
        SetLastError(error);
    }
    return done;
}

} // namespace

TempFile::TempFile(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

TempFile::~TempFile()
{
    if (m_handle->file != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle->file);
    if (!m_handle->placed)
        replacingReadOnly(m_handle->path, [this] { return DeleteFileW(m_handle->path.c_str()) != 0; });
}

// The mark is held open without sharing: no one else can open it until the
// run ends in any way, a kill included.
struct RunLock::Handle {
    std::string folder;
    std::string tag;
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// Removes the file an open handle (with DELETE access) names, at its close.
void removeAtClose(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace

RunLock::RunLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

RunLock::~RunLock()
{
    removeAtClose(m_handle->file);
    CloseHandle(m_handle->file);
}

std::unique_ptr<RunLock> RunLock::takeIn(const std::string &folder, Failure &failure)
{
    // A gone run's mark under this process id may be left where it could
    // not be removed: the next letter is tried.
    const std::string process = std::to_string(GetCurrentProcessId());
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        auto handle = std::make_unique<Handle>();
        handle->folder = folder;
        handle->tag = process + letter;
        const std::wstring path = wide(joined(folder, ".pkunzip-" + handle->tag + ".lock"));
        handle->file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle->file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            failure = failureOf(error);
            return nullptr;
        }
        std::unique_ptr<RunLock> lock(new RunLock(std::move(handle)));
        const std::string signature = std::string(runLockSignature) + process + "\n";
        DWORD written = 0;
        if (!WriteFile(lock->m_handle->file, signature.data(), DWORD(signature.size()), &written, nullptr)
            || written != signature.size()) {
            failure = lastFailure();
            return nullptr;
        }
        return lock;
    }
    failure = failureOf(ERROR_FILE_EXISTS);
    return nullptr;
}

std::unique_ptr<TempFile> RunLock::newTempFile(Failure &failure)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto handle = std::make_unique<TempFile::Handle>();
        handle->path = wide(joined(m_handle->folder,
                                   ".pkunzip-" + m_handle->tag + "-" + std::to_string(nextNameNumber())));
        // CREATE_NEW fails on any existing name: the file is ours alone.
        handle->file = CreateFileW(handle->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle->file != INVALID_HANDLE_VALUE)
            return std::unique_ptr<TempFile>(new TempFile(std::move(handle)));
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            failure = failureOf(error);
            return nullptr;
        }
    }
    failure = failureOf(ERROR_FILE_EXISTS);
    return nullptr;
}

void removeLeftovers(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE listing = FindFirstFileW(wide(joined(folder, ".pkunzip-*")).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.push_back(utf8(found.cFileName));
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    for (const std::string &name : names) {
        const std::string_view tag = runTagOfLock(name);
        if (tag.empty())
            continue;
        // Opened without sharing only once no run holds it.
        const HANDLE mark = CreateFileW(wide(joined(folder, name)).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (mark == INVALID_HANDLE_VALUE)
            continue;
        char said[64] = {};
        DWORD got = 0;
        if (ReadFile(mark, said, sizeof said - 1, &got, nullptr) && got > runLockSignature.size()
            && std::string_view(said).starts_with(runLockSignature)) {
            for (const std::string &other : names) {
                if (isTempFileOfRun(other, tag)) {
                    const std::wstring path = wide(joined(folder, other));
                    retriedWhileHeldOpen([&path] { return DeleteFileW(path.c_str()) != 0; });
                }
            }
            removeAtClose(mark);
        }
        CloseHandle(mark);
    }
}

bool TempFile::writeAt(const void *data, std::size_t size, std::uint64_t offset, Failure &failure)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        OVERLAPPED at{};
        // The position is passed in two 32-bit halves: 5 GiB is 0x140000000, so Offset is
        // 0x40000000 and OffsetHigh is 1. The handle was not opened for overlapped use, so the
        // write still completes before the call returns.
        at.Offset = DWORD(offset & 0xffffffffu);
        at.OffsetHigh = DWORD(offset >> 32);
        // WriteFile takes a 32-bit count, so at most 1 GiB goes at once. Casting a size of exactly
        // 4 GiB would give 0 and the loop would not advance.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(m_handle->file, bytes, chunk, &written, &at)) {
            failure = lastFailure();
            return false;
        }
        bytes += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool TempFile::close(Failure &failure)
{
    // The handle is given up first so that the destructor cannot close it twice. This must come
    // before placeAt, because a file open without sharing cannot be renamed.
    const HANDLE file = std::exchange(m_handle->file, INVALID_HANDLE_VALUE);
    if (CloseHandle(file))
        return true;
    failure = lastFailure();
    return false;
}

bool TempFile::placeAt(const std::string &path, Failure &failure)
{
    // The C runtime's rename() never replaces a file on Windows.
    const std::wstring target = wide(path);
    m_handle->placed
        = replacingReadOnly(target, [this, &target] { return moveReplacing(m_handle->path, target) != 0; });
    if (!m_handle->placed)
        failure = lastFailure();
    return m_handle->placed;
}

std::optional<std::string_view> nameProblem(std::string_view storedName, std::string_view fileName)
{
    return windowsNameProblem(storedName, fileName);
}

std::optional<std::string> nameLengthProblem(const std::string &folder, std::string_view fileName)
{
    // The file system answers for itself (NTFS and FAT take 255 units), and
    // the path counts as the system resolves it; asked once per folder, as
    // an archive may hold thousands of names.
    static std::string asked;
    static std::size_t folderUnits = 0;
    static DWORD longest = 0;
    if (asked != folder || longest == 0) {
        asked = folder;
        const std::wstring folderPath = wide(joined(folder, std::string()));
        const DWORD full = GetFullPathNameW(folderPath.c_str(), 0, nullptr, nullptr);
        std::wstring resolved(full, L'\0');
        if (full == 0 || GetFullPathNameW(folderPath.c_str(), full, resolved.data(), nullptr) >= full)
            resolved = folderPath;
        resolved.resize(wcslen(resolved.c_str()));
        folderUnits = resolved.size();
        std::wstring root(resolved.size() + 1, L'\0');
        if (!GetVolumePathNameW(resolved.c_str(), root.data(), DWORD(root.size()))
            || !GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)
            || longest == 0)
            longest = DWORD(windowsNameMax);
    }
    if (const auto tooLong = windowsPathProblem(folderUnits, fileName))
        return tooLong;
    const std::size_t units = utf16Length(fileName);
    if (units <= longest)
        return std::nullopt;
    return std::to_string(units) + " characters long, past the " + std::to_string(longest)
           + " that the mission folder's file system takes in a name";
}

std::optional<std::vector<std::string>> namesIn(const std::string &folder, Failure &failure)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(joined(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        failure = lastFailure();
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void catchStopRequests(volatile std::sig_atomic_t &stopRequested)
{
    stopFlag = &stopRequested;
    // A manual-reset event, unset at first: once signalled it stays so, and a handler that starts
    // waiting late still gets through.
    finishedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atexit(markFinished);
    // Started in a process group of its own, it would ignore Ctrl+C; by hand
    // in a console, Ctrl+C must stop it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    // Registered last because the handler may run at once on another thread and uses both stopFlag
    // and finishedEvent.
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void waitForStopRequest(const volatile std::sig_atomic_t &stopRequested)
{
    // The handler runs on another thread and only sets the flag, so polling it is enough; a stop
    // is noticed within about 10 ms.
    while (!stopRequested)
        Sleep(10);
}

} // namespace platform
