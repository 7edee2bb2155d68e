#include "extractor.h"

#include "archivecheck.h"
#include "archivereader.h"
#include "exitstatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using pkunzip::ExitStatus;

int exitWith(ExitStatus status)
{
    return pkunzip::code(status);
}

// The exit status of an archive refused for `problem`.
ExitStatus refusalStatus(pkunzip::Problem problem)
{
    switch (problem) {
    case pkunzip::Problem::Unreadable:
        return ExitStatus::ArchiveUnreadable;
    case pkunzip::Problem::NotZip:
        return ExitStatus::NotZip;
    case pkunzip::Problem::Truncated:
        return ExitStatus::CutShort;
    case pkunzip::Problem::Encrypted:
        return ExitStatus::Encrypted;
    case pkunzip::Problem::UnsupportedMethod:
        return ExitStatus::UnsupportedMethod;
    default:
        return ExitStatus::Damaged;
    }
}

// The exit status of a file that could not be written for the system's `error`.
ExitStatus writeStatus(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return ExitStatus::NoRoom;
    case EROFS:
    case EACCES:
    case EPERM:
        return ExitStatus::TargetNotWritable;
    default:
        return ExitStatus::WriteFailed;
    }
}

void report(const std::string &message)
{
    std::fprintf(stderr, "pkunzip: %s\n", message.c_str());
}

// A failure that leaves the target as it was.
void refuse(const std::string &message)
{
    report(message + "; nothing was extracted");
}

std::string systemError()
{
    return std::strerror(errno);
}

// Why the target cannot take files, if it cannot.
std::optional<ExitStatus> targetProblem(const std::string &target)
{
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        refuse(target + ": " + (missing ? std::string("no such folder") : systemError()));
        return missing ? ExitStatus::NoTarget : ExitStatus::TargetNotWritable;
    }
    if (!S_ISDIR(info.st_mode)) {
        refuse(target + ": not a folder");
        return ExitStatus::NoTarget;
    }
    if (access(target.c_str(), W_OK | X_OK) != 0) {
        refuse(target + ": cannot write into this folder (" + systemError() + ")");
        return ExitStatus::TargetNotWritable;
    }
    return std::nullopt;
}

bool archiveFileExists(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        refuse(path + ": " + (errno == ENOENT ? std::string("no such file") : systemError()));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(path + ": not a file");
        return false;
    }
    return true;
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const void *data, size_t size, off_t offset)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

// A file written in the target under a temporary name, waiting to be put in
// place. Removed on destruction unless it was placed.
class PendingFile {
public:
    explicit PendingFile(std::string tempPath) : m_tempPath(std::move(tempPath)) {}
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile()
    {
        if (!m_placed)
            unlink(m_tempPath.c_str());
    }

    bool placeAt(const std::string &finalPath)
    {
        m_placed = rename(m_tempPath.c_str(), finalPath.c_str()) == 0;
        return m_placed;
    }

private:
    std::string m_tempPath;
    bool m_placed = false;
};

bool stopRequested(const ExtractRequest &request)
{
    return request.stopRequested && *request.stopRequested;
}

void enter(const ExtractRequest &request, ExtractionPhase phase)
{
    if (request.onPhase)
        request.onPhase(phase);
}

// "512 bytes", "39.1 KiB", "60.0 MiB", "2.5 GiB".
std::string readableSize(unsigned long long bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double size = double(bytes) / 1024;
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
    return text;
}

// Why the target's file system cannot hold the declared sizes with
// spareBytes to spare, counting only the space an ordinary user may fill.
std::optional<ExitStatus> roomProblem(const std::string &target, unsigned long long declared)
{
    struct statvfs space {};
    if (statvfs(target.c_str(), &space) != 0) {
        refuse(target + ": cannot tell the free space (" + systemError() + ")");
        return ExitStatus::WriteFailed;
    }
    const unsigned long long available = (unsigned long long)space.f_bavail * space.f_frsize;
    if (declared <= available && available - declared >= spareBytes)
        return std::nullopt;
    refuse(target + ": not enough free space: the files need " + std::to_string(declared) + " bytes ("
           + readableSize(declared) + ") and " + readableSize(spareBytes) + " to spare, but only "
           + std::to_string(available) + " bytes (" + readableSize(available) + ") are free");
    return ExitStatus::NoRoom;
}

struct WriteError {
    std::string reason; // empty when a stop was requested
    ExitStatus status = ExitStatus::WriteFailed;
};

// Reads the current entry's data into a new temporary file in the target. On
// failure returns null with the reason in `error`.
std::unique_ptr<PendingFile> writeEntryData(pkunzip::ArchiveReader &reader, const ExtractRequest &request,
                                            mode_t mode, WriteError &error)
{
    const auto systemFailure = [&error](const std::string &what) {
        error = {what + " (" + systemError() + ")", writeStatus(errno)};
    };
    const std::string &target = request.targetDir;
    std::string tempPath = target + "/.pkunzip-XXXXXX";
    const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0) {
        systemFailure("cannot create a file in " + target);
        return nullptr;
    }
    auto pending = std::make_unique<PendingFile>(tempPath);
    bool ok = fchmod(fd, mode) == 0;
    if (!ok)
        systemFailure("cannot set the file's permissions");
    if (ok) {
        const auto data = reader.readData([&](const void *block, std::size_t size, std::uint64_t offset) {
            if (stopRequested(request))
                return false;
            if (writeAll(fd, block, size, off_t(offset)))
                return true;
            systemFailure("cannot write it into " + target);
            ok = false;
            return false;
        });
        if (data.problem != pkunzip::Problem::None) {
            error = {data.reason, refusalStatus(data.problem)};
            ok = false;
        } else if (data.stopped) {
            // A failed write has set its error; a stop request the caller tells.
            ok = false;
        }
    }
    if (close(fd) != 0 && ok) {
        systemFailure("cannot write it into " + target);
        ok = false;
    }
    return ok ? std::move(pending) : nullptr;
}

int stoppedBySignal()
{
    refuse("stopped by a signal before anything was put in place");
    return exitWith(ExitStatus::Stopped);
}

// Headers and each file's first block read, writing nothing: why they refuse
// the archive is reported. Checksum damage shows only while extracting.
std::optional<ExitStatus> archiveProblem(const ExtractRequest &request)
{
    const pkunzip::ArchiveCheck check = pkunzip::checkArchive(request.archivePath);
    if (check.problem != pkunzip::Problem::None) {
        refuse(request.archivePath + ": " + check.reason);
        return refusalStatus(check.problem);
    }
    if (check.refused()) {
        refuse(check.refusal());
        return refusalStatus(check.refusalProblem());
    }
    return roomProblem(request.targetDir, check.declaredTotal);
}

} // namespace

int extractArchive(const ExtractRequest &request)
{
    if (!archiveFileExists(request.archivePath))
        return exitWith(ExitStatus::ArchiveUnreadable);
    if (const auto problem = targetProblem(request.targetDir))
        return exitWith(*problem);
    if (const auto problem = archiveProblem(request))
        return exitWith(*problem);
    if (stopRequested(request))
        return stoppedBySignal();
    enter(request, ExtractionPhase::Checked);

    pkunzip::ArchiveReader reader(request.archivePath);
    const mode_t mode = newFileMode();
    // Files waiting to be put in place, by name; a later entry of the same
    // name counts as an existing file.
    std::map<std::string, std::unique_ptr<PendingFile>> pending;
    std::vector<std::string> order;
    bool incomplete = false;
    while (const std::optional<pkunzip::EntryCheck> entry = reader.next()) {
        if (stopRequested(request))
            return stoppedBySignal();
        if (entry->kind == pkunzip::EntryKind::Folder)
            continue;
        if (entry->kind != pkunzip::EntryKind::File) {
            std::printf("pkunzip: %s: %s\n", entry->storedName.c_str(), entry->reason.c_str());
            continue;
        }
        if (entry->problem == pkunzip::Problem::UnusableName) {
            report(entry->storedName + ": " + entry->reason);
            incomplete = true;
            continue;
        }
        const std::string &name = *entry->missionName;
        const std::string finalPath = request.targetDir + "/" + name;
        struct stat existing {};
        const bool onDisk = lstat(finalPath.c_str(), &existing) == 0;
        if (onDisk && S_ISDIR(existing.st_mode)) {
            report(finalPath + ": a folder of that name is in the way, the file was not extracted");
            incomplete = true;
            continue;
        }
        if ((onDisk || pending.contains(name)) && !request.overwrite) {
            report(finalPath + ": already exists, left as it is (use -o to overwrite)");
            incomplete = true;
            continue;
        }

        WriteError error;
        auto written = writeEntryData(reader, request, mode, error);
        if (!written) {
            if (stopRequested(request))
                return stoppedBySignal();
            refuse(entry->storedName + ": " + error.reason);
            return exitWith(error.status);
        }
        if (!pending.contains(name))
            order.push_back(name);
        pending[name] = std::move(written);
        enter(request, ExtractionPhase::Extracting);
    }
    if (reader.problem() != pkunzip::Problem::None) {
        refuse(request.archivePath + ": " + reader.reason());
        return exitWith(refusalStatus(reader.problem()));
    }
    if (stopRequested(request))
        return stoppedBySignal();

    if (order.empty() && !incomplete) {
        refuse(request.archivePath + ": " + pkunzip::noFilesReason);
        return exitWith(ExitStatus::NoFiles);
    }
    // From here on a stop request waits: the renames are quick, and a battle
    // must never be left half in place.
    std::size_t placed = 0;
    for (const std::string &name : order) {
        const std::string finalPath = request.targetDir + "/" + name;
        if (!pending[name]->placeAt(finalPath)) {
            report(finalPath + ": cannot put the file in place (" + systemError() + ")");
            incomplete = true;
            continue;
        }
        ++placed;
        std::printf("  extracted: %s\n", name.c_str());
        std::fflush(stdout);
        enter(request, ExtractionPhase::Placing);
    }
    if (!incomplete)
        return exitWith(ExitStatus::Extracted);
    if (placed == 0) {
        report("no file was put in place; the target is as it was");
        return exitWith(ExitStatus::NothingPlaced);
    }
    return exitWith(ExitStatus::PartlyExtracted);
}
