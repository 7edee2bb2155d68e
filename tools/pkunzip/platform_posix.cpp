#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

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

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t *stopFlag = nullptr;

void requestStop(int)
{
    if (stopFlag)
        *stopFlag = 1;
}

} // namespace

std::vector<std::string> arguments(int argc, char *argv[])
{
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string joined(const std::string &folder, const std::string &name)
{
    return folder + "/" + name;
}

PathKind kindOf(const std::string &path, bool followLinks, Failure &failure)
{
    struct stat info {};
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
    if (access(folder.c_str(), W_OK | X_OK) == 0)
        return true;
    failure = lastFailure();
    return false;
}

std::optional<std::uint64_t> freeBytes(const std::string &folder, Failure &failure)
{
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) {
        failure = lastFailure();
        return std::nullopt;
    }
    return std::uint64_t(space.f_bavail) * space.f_frsize;
}

struct TempFile::Handle {
    std::string path;
    int fd = -1;
    bool placed = false;
};

TempFile::TempFile(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

TempFile::~TempFile()
{
    if (m_handle->fd >= 0)
        ::close(m_handle->fd);
    if (!m_handle->placed)
        unlink(m_handle->path.c_str());
}

std::unique_ptr<TempFile> TempFile::createIn(const std::string &folder, Failure &failure)
{
    auto handle = std::make_unique<Handle>();
    handle->path = joined(folder, ".pkunzip-XXXXXX");
    handle->fd = mkostemp(handle->path.data(), O_CLOEXEC);
    if (handle->fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    std::unique_ptr<TempFile> file(new TempFile(std::move(handle)));
    if (fchmod(file->m_handle->fd, newFileMode()) != 0) {
        failure = lastFailure();
        failure.message = "cannot set the file's permissions: " + failure.message;
        return nullptr;
    }
    return file;
}

bool TempFile::writeAt(const void *data, std::size_t size, std::uint64_t offset, Failure &failure)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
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
    const int fd = std::exchange(m_handle->fd, -1);
    if (::close(fd) == 0)
        return true;
    failure = lastFailure();
    return false;
}

bool TempFile::placeAt(const std::string &path, Failure &failure)
{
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
    stopFlag = &stopRequested;
    struct sigaction action {};
    action.sa_handler = requestStop;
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
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    while (!stopRequested)
        sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
}

} // namespace platform
