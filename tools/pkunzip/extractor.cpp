#include "extractor.h"

#include "entryname.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void report(const std::string &message)
{
    std::fprintf(stderr, "pkunzip: %s\n", message.c_str());
}

std::string systemError()
{
    return std::strerror(errno);
}

std::string archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? text : "unknown error";
}

bool targetIsUsable(const std::string &target)
{
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        report(target + ": " + (errno == ENOENT ? std::string("no such folder") : systemError()));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        report(target + ": not a folder");
        return false;
    }
    if (access(target.c_str(), W_OK | X_OK) != 0) {
        report(target + ": cannot write into this folder (" + systemError() + ")");
        return false;
    }
    return true;
}

bool archiveFileExists(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        report(path + ": " + (errno == ENOENT ? std::string("no such file") : systemError()));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        report(path + ": not a file");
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

// Reads the current entry's data into a new temporary file in the target. On
// failure returns null with the reason in `error`.
std::unique_ptr<PendingFile> writeEntryData(archive *a, const std::string &target, mode_t mode,
                                            std::string &error)
{
    std::string tempPath = target + "/.pkunzip-XXXXXX";
    const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in " + target + " (" + systemError() + ")";
        return nullptr;
    }
    auto pending = std::make_unique<PendingFile>(tempPath);
    bool ok = fchmod(fd, mode) == 0;
    if (!ok)
        error = "cannot set the file's permissions (" + systemError() + ")";
    while (ok) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // The checksum is checked when the end of the data is reached: a
        // mismatch comes back here as a warning, which is as fatal to us.
        const int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            error = "damaged data (" + archiveError(a) + ")";
            ok = false;
        } else if (!writeAll(fd, block, size, off_t(offset))) {
            error = "cannot write (" + systemError() + ")";
            ok = false;
        }
    }
    if (close(fd) != 0 && ok) {
        error = "cannot write (" + systemError() + ")";
        ok = false;
    }
    return ok ? std::move(pending) : nullptr;
}

struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};

} // namespace

int extractArchive(const ExtractRequest &request)
{
    if (!archiveFileExists(request.archivePath) || !targetIsUsable(request.targetDir))
        return extractionFailed;

    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    // The seekable reader works from the central directory at the end of the
    // file, so an archive cut short is refused before anything is written.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), request.archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        report(request.archivePath + ": not a zip archive, or damaged or cut short ("
               + archiveError(reader.get()) + ")");
        return extractionFailed;
    }

    const mode_t mode = newFileMode();
    // Files waiting to be put in place, by name; a later entry of the same
    // name counts as an existing file.
    std::map<std::string, std::unique_ptr<PendingFile>> pending;
    std::vector<std::string> order;
    bool incomplete = false;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            report(request.archivePath + ": damaged archive (" + archiveError(reader.get())
                   + "); nothing was extracted");
            return extractionFailed;
        }
        const char *stored = archive_entry_pathname_utf8(entry);
        if (!stored)
            stored = archive_entry_pathname(entry);
        const std::string label = stored ? stored : "(unnamed entry)";

        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
            std::printf("pkunzip: %s: not a regular file, skipped\n", label.c_str());
            continue;
        }
        const auto name = stored ? flattenedName(stored) : std::nullopt;
        if (!name) {
            report(label + ": unusable file name, not extracted");
            incomplete = true;
            continue;
        }
        const std::string finalPath = request.targetDir + "/" + *name;
        struct stat existing {};
        const bool onDisk = lstat(finalPath.c_str(), &existing) == 0;
        if (onDisk && S_ISDIR(existing.st_mode)) {
            report(finalPath + ": is a folder, not overwritten");
            incomplete = true;
            continue;
        }
        if ((onDisk || pending.contains(*name)) && !request.overwrite) {
            report(finalPath + ": already exists, left as it is (use -o to overwrite)");
            incomplete = true;
            continue;
        }

        std::string error;
        auto written = writeEntryData(reader.get(), request.targetDir, mode, error);
        if (!written) {
            report(label + ": " + error + "; nothing was extracted");
            return extractionFailed;
        }
        if (!pending.contains(*name))
            order.push_back(*name);
        pending[*name] = std::move(written);
    }

    if (order.empty() && !incomplete) {
        report(request.archivePath + ": the archive holds no files");
        return extractionFailed;
    }
    for (const std::string &name : order) {
        const std::string finalPath = request.targetDir + "/" + name;
        if (!pending[name]->placeAt(finalPath)) {
            report(finalPath + ": cannot put the file in place (" + systemError() + ")");
            incomplete = true;
            continue;
        }
        std::printf("  extracted: %s\n", name.c_str());
    }
    return incomplete ? extractionFailed : extractedEverything;
}
