#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

// Must be called straight after the failing call, before another one can change errno. An
// exhausted quota (EDQUOT) counts as a full disk.
Failure lastFailure()
{
    Failure failure;
    failure.message = std::strerror(errno);
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        failure.kind = Failure::Kind::Missing;
        break;
    case ENOSPC:
    case EDQUOT:
        failure.kind = Failure::Kind::NoRoom;
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        failure.kind = Failure::Kind::NotPermitted;
        break;
    default:
        break;
    }
    return failure;
}

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t *stopFlag = nullptr;

// Runs as a signal handler, so it does no more than store into the flag; the waiting and working
// code looks at it later.
void requestStop(int)
{
    if (stopFlag)
        *stopFlag = 1;
}

} // namespace

std::vector<std::string> arguments(int argc, char *argv[])
{
    // With argc 0 the range starts at argv itself and is empty, instead of starting past its end.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string joined(const std::string &folder, const std::string &name)
{
    return folder + "/" + name;
}

PathKind kindOf(const std::string &path, bool followLinks, Failure &failure)
{
    struct stat info {};
    // Following links, a link whose target is gone fails with ENOENT and counts as Missing; lstat
    // would find the link itself and lead to Other.
    if ((followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
        failure = lastFailure();
        return failure.kind == Failure::Kind::Missing ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISREG(info.st_mode))
        return PathKind::File;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool canWriteInto(const std::string &folder, Failure &failure)
{
    // Making an entry in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) == 0)
        return true;
    failure = lastFailure();
    return false;
}

std::optional<FreeSpace> freeSpace(const std::string &folder, Failure &failure)
{
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) {
        failure = lastFailure();
        return std::nullopt;
    }
    FreeSpace free;
    free.blockSize = space.f_frsize > 0 ? space.f_frsize : 1;
    free.bytes = std::uint64_t(space.f_bavail) * free.blockSize;
    // A file system without a count of files (0 in all) tells nothing.
    if (space.f_files > 0)
        free.files = space.f_favail;
    return free;
}

struct ArchiveFile::Handle {
    int fd = -1;
};

ArchiveFile::ArchiveFile(std::unique_ptr<Handle> handle, std::uint64_t size) : m_handle(std::move(handle)), m_size(size)
{
}

ArchiveFile::~ArchiveFile()
{
    ::close(m_handle->fd);
}

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string &path, Failure &failure)
{
    auto handle = std::make_unique<Handle>();
    // Without waiting, should the name have become a pipe meanwhile.
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle->fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    struct stat info {};
    const bool known = fstat(handle->fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        if (known)
            failure.message = "not a file";
        else
            failure = lastFailure();
        ::close(handle->fd);
        return nullptr;
    }
    return std::unique_ptr<ArchiveFile>(new ArchiveFile(std::move(handle), std::uint64_t(info.st_size)));
}

std::optional<std::size_t> ArchiveFile::readAt(void *buffer, std::size_t size, std::uint64_t offset,
                                               Failure &failure) const
{
    for (;;) {
        const ssize_t got = pread(m_handle->fd, buffer, size, off_t(offset));
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR) {
            failure = lastFailure();
            return std::nullopt;
        }
    }
}

struct TempFile::Handle {
    std::string path;
    int fd = -1;
    bool placed = false;
};

// The mark is held by flock(), which the system lets go of when the run ends
// in any way, a kill included.
struct RunLock::Handle {
    std::string folder;
    std::string path;
    std::string tag;
    int fd = -1;
    unsigned long long named = 0; // temporary files named so far
};

RunLock::RunLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

RunLock::~RunLock()
{
    unlink(m_handle->path.c_str());
    ::close(m_handle->fd);
}

std::unique_ptr<RunLock> RunLock::takeIn(const std::string &folder, Failure &failure)
{
    auto handle = std::make_unique<Handle>();
    handle->folder = folder;
    handle->path = joined(folder, ".pkunzip-XXXXXX.lock");
    handle->fd = mkostemps(handle->path.data(), 5, O_CLOEXEC);
    if (handle->fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    const std::size_t name = handle->path.size() - std::string_view("XXXXXX.lock").size();
    handle->tag = handle->path.substr(name, 6);
    std::unique_ptr<RunLock> lock(new RunLock(std::move(handle)));
    // Held before the signature is written: a mark without one is a run
    // being born, which no other run takes for gone. Another run may hold it
    // for a moment to look at it.
    const std::string signature = std::string(runLockSignature) + std::to_string(getpid()) + "\n";
    int locked = 0;
    while ((locked = flock(lock->m_handle->fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A file system without locks (some network ones) lets no run take
    // another for gone: its leftovers stay, but it is written all the same.
    const bool noLocks = locked != 0 && (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL);
    if ((locked != 0 && !noLocks)
        || write(lock->m_handle->fd, signature.data(), signature.size()) != ssize_t(signature.size())) {
        failure = lastFailure();
        return nullptr;
    }
    return lock;
}

std::unique_ptr<TempFile> RunLock::newTempFile(Failure &failure)
{
    // The run's tag is its own among live runs, and the count never repeats
    // within it; O_EXCL passes over a file that has the name all the same.
    // Made with mode 0666, the file takes the user's umask as any new file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto handle = std::make_unique<TempFile::Handle>();
        handle->path = joined(m_handle->folder, ".pkunzip-" + m_handle->tag + "-" + std::to_string(++m_handle->named));
        handle->fd = ::open(handle->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (handle->fd >= 0)
            return std::unique_ptr<TempFile>(new TempFile(std::move(handle)));
        if (errno != EEXIST) {
            failure = lastFailure();
            return nullptr;
        }
    }
    errno = EEXIST;
    failure = lastFailure();
    return nullptr;
}

void removeLeftovers(const std::string &folder)
{
    DIR *listing = opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(listing))
        names.emplace_back(entry->d_name);
    closedir(listing);
    for (const std::string &name : names) {
        const std::string_view tag = runTagOfLock(name);
        if (tag.empty())
            continue;
        const std::string path = joined(folder, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        char said[64] = {};
        // Gone: nothing holds the mark, it is a run's, and it is still the
        // file of that name (not one a run just removed).
        const bool gone = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
                          && pread(fd, said, sizeof said - 1, 0) > ssize_t(runLockSignature.size())
                          && std::string_view(said).starts_with(runLockSignature)
                          && lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino
                          && named.st_dev == held.st_dev;
        if (gone) {
            for (const std::string &other : names) {
                struct stat info {};
                const std::string otherPath = joined(folder, other);
                if (isTempFileOfRun(other, tag) && lstat(otherPath.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                    unlink(otherPath.c_str());
            }
            unlink(path.c_str());
        }
        ::close(fd);
    }
}

TempFile::TempFile(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

TempFile::~TempFile()
{
    if (m_handle->fd >= 0)
        ::close(m_handle->fd);
    if (!m_handle->placed)
        unlink(m_handle->path.c_str());
}

bool TempFile::writeAt(const void *data, std::size_t size, std::uint64_t offset, Failure &failure)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; a
        // call interrupted by a signal is simply repeated.
        const ssize_t written = pwrite(m_handle->fd, bytes, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failure = lastFailure();
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
        offset += std::uint64_t(written);
    }
    return true;
}

bool TempFile::close(Failure &failure)
{
    // The descriptor is given up before the result is known, so the destructor cannot close the
    // same number again after a failure. Some write errors show up only at close.
    const int fd = std::exchange(m_handle->fd, -1);
    if (::close(fd) == 0)
        return true;
    failure = lastFailure();
    return false;
}

bool TempFile::placeAt(const std::string &path, Failure &failure)
{
    // The temporary file lies in the target folder, so the rename stays on one file system and
    // swaps the name in one step. Setting placed keeps the destructor from unlinking.
    m_handle->placed = rename(m_handle->path.c_str(), path.c_str()) == 0;
    if (!m_handle->placed)
        failure = lastFailure();
    return m_handle->placed;
}

std::optional<std::string_view> nameProblem(std::string_view, std::string_view)
{
    return std::nullopt;
}

std::optional<std::string> nameLengthProblem(const std::string &folder, std::string_view fileName)
{
    // The file system answers for itself: ext4 takes 255 bytes, others other counts.
    errno = 0;
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest < 0 || fileName.size() <= std::size_t(longest))
        return std::nullopt;
    return std::to_string(fileName.size()) + " bytes long, past the " + std::to_string(longest)
           + " that the mission folder's file system takes in a name";
}

std::optional<std::vector<std::string>> namesIn(const std::string &folder, Failure &failure)
{
    DIR *listing = opendir(folder.c_str());
    if (!listing) {
        failure = lastFailure();
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

void catchStopRequests(volatile std::sig_atomic_t &stopRequested)
{
    // Set before the handlers are installed, so the first signal already finds the flag.
    stopFlag = &stopRequested;
    struct sigaction action {};
    action.sa_handler = requestStop;
    // System calls that a stop signal interrupts are resumed where the system allows it, instead
    // of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : stopSignals)
        sigaction(signal, &action, nullptr);
    // The installer may end before its extractor: a report to its closed
    // pipe must fail quietly, not end the extraction.
    std::signal(SIGPIPE, SIG_IGN);
}

void waitForStopRequest(const volatile std::sig_atomic_t &stopRequested)
{
    sigset_t blocked;
    sigset_t waiting;
    sigemptyset(&blocked);
    for (int signal : stopSignals)
        sigaddset(&blocked, signal);
    // The signals are held back while the flag is tested, and sigsuspend lets them in and sleeps
    // as one step. Otherwise a signal landing between test and sleep would be handled first and
    // the sleep could last forever.
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    while (!stopRequested)
        sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
}

} // namespace platform
