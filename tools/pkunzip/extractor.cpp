#include "extractor.h"

#include "archivecheck.h"
#include "archivereader.h"
#include "entryname.h"
#include "exitstatus.h"
#include "platform.h"
#include "windowsname.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using pkunzip::ExitStatus;

// The exit status of an archive refused for `problem`.
ExitStatus refusalStatus(pkunzip::Problem problem)
{
    // Damaged and TooLarge share the default. Links and unusable names would land there too, so
    // callers pass only problems that refuse an archive.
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

// The exit status of a file that could not be written for `failure`.
ExitStatus writeStatus(const platform::Failure &failure)
{
    switch (failure.kind) {
    case platform::Failure::Kind::NoRoom:
        return ExitStatus::NoRoom;
    case platform::Failure::Kind::NotPermitted:
        return ExitStatus::TargetNotWritable;
    default:
        return ExitStatus::WriteFailed;
    }
}

// Each report is one line, whatever names it holds: printableName writes a
// line break in a name as "\x0a".
void report(const std::string &message)
{
    std::fprintf(stderr, "pkunzip: %s\n", printableName(message).c_str());
}

// A failure that leaves the target as it was.
void refuse(const std::string &message)
{
    // Fits only before the first file is put in place, since the message promises an unchanged
    // target.
    report(message + "; nothing was extracted");
}

// Why the target cannot take files, if it cannot.
std::optional<ExitStatus> targetProblem(const std::string &target)
{
    platform::Failure failure;
    switch (platform::kindOf(target, true, failure)) {
    case platform::PathKind::Folder:
        break;
    case platform::PathKind::Missing:
        refuse(target + ": no such folder");
        return ExitStatus::NoTarget;
    case platform::PathKind::Unknown:
        refuse(target + ": " + failure.message);
        return ExitStatus::TargetNotWritable;
    default:
        refuse(target + ": not a folder");
        return ExitStatus::NoTarget;
    }
    if (!platform::canWriteInto(target, failure)) {
        refuse(target + ": cannot write into this folder (" + failure.message + ")");
        return ExitStatus::TargetNotWritable;
    }
    return std::nullopt;
}

bool archiveFileExists(const std::string &path)
{
    platform::Failure failure;
    switch (platform::kindOf(path, true, failure)) {
    case platform::PathKind::File:
        return true;
    case platform::PathKind::Missing:
        refuse(path + ": no such file");
        return false;
    case platform::PathKind::Unknown:
        refuse(path + ": " + failure.message);
        return false;
    default:
        refuse(path + ": not a file");
        return false;
    }
}

// A file written in the target under a temporary name, waiting to be put in
// place; removed unless it was placed.
using PendingFile = platform::TempFile;

bool stopRequested(const ExtractRequest &request)
{
    // The flag is read afresh at each call, so a stop set during a long extraction is noticed at
    // the next block or entry. With a null pointer the run cannot be stopped this way.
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
    // 62914560 bytes give 61440 KiB, and one more division gives "60.0 MiB". The bound on `unit`
    // keeps it inside the four names, so sizes past 1024 TiB stay in TiB.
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

// Why the target's file system cannot hold the files with spareBytes to
// spare, counting only the space an ordinary user may fill, as the disk
// allocates it: each file in whole blocks, and one of the files it can
// still hold, where it tells.
// `free` was measured before the run's own mark was made.
std::optional<ExitStatus> roomProblem(const std::string &target, const pkunzip::ArchiveCheck &check,
                                      const platform::FreeSpace &free)
{
    constexpr unsigned long long most = ~0ULL;
    const unsigned long long block = free.blockSize;
    unsigned long long needed = 0;
    unsigned long long files = 0;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (!entry.isUnpacked())
            continue;
        ++files;
        const unsigned long long size = entry.declaredSize.value_or(0);
        const unsigned long long blocks = size / block + (size % block != 0);
        const unsigned long long taken = blocks > most / block ? most : blocks * block;
        needed = taken > most - needed ? most : needed + taken;
    }
    if (free.files && files >= *free.files) {
        refuse(target + ": not enough room for the files: the archive holds " + std::to_string(files)
               + " files and pkunzip needs one more while it works, but the disk can take only "
               + std::to_string(*free.files) + " more");
        return ExitStatus::NoRoom;
    }
    const unsigned long long available = free.bytes;
    if (needed <= available && available - needed >= spareBytes)
        return std::nullopt;
    refuse(target + ": not enough free space: the files need " + std::to_string(needed) + " bytes ("
           + readableSize(needed) + ") in the disk's blocks of " + std::to_string(block) + " bytes and "
           + readableSize(spareBytes) + " to spare, but only " + std::to_string(available) + " bytes ("
           + readableSize(available) + ") are free");
    return ExitStatus::NoRoom;
}

struct WriteError {
    std::string reason; // empty when a stop was requested
    ExitStatus status = ExitStatus::WriteFailed;
};

// Reads the current entry's data into a new temporary file in the target. On
// failure returns null with the reason in `error`.
std::unique_ptr<PendingFile> writeEntryData(pkunzip::ArchiveReader &reader, platform::RunLock &lock,
                                            const ExtractRequest &request, WriteError &error)
{
    platform::Failure failure;
    const std::string &target = request.targetDir;
    const auto systemFailure = [&error, &failure, &target](const std::string &what) {
        if (failure.kind == platform::Failure::Kind::NoRoom)
            error = {"the disk filled up while writing it into " + target + " (" + failure.message + ")",
                     ExitStatus::NoRoom};
        else
            error = {what + " (" + failure.message + ")", writeStatus(failure)};
    };
    auto pending = lock.newTempFile(failure);
    if (!pending) {
        systemFailure("cannot create a file in " + target);
        return nullptr;
    }
    bool ok = true;
    const auto data = reader.readData([&](const void *block, std::size_t size, std::uint64_t offset) {
        if (stopRequested(request))
            return false;
        if (pending->writeAt(block, size, offset, failure))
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
    if (!pending->close(failure) && ok) {
        systemFailure("cannot write it into " + target);
        ok = false;
    }
    return ok ? std::move(pending) : nullptr;
}

int stoppedBySignal()
{
    refuse("stopped by a signal before anything was put in place");
    return pkunzip::code(ExitStatus::Stopped);
}

// The target's files by windowsCaseKey: the names that one entry's file
// would replace. Linux can hold several; Windows one.
using Spellings = std::map<std::string, std::vector<std::string>>;

Spellings spellingsIn(const std::string &target)
{
    Spellings spellings;
    platform::Failure failure;
    if (const auto names = platform::namesIn(target, failure)) {
        for (const std::string &name : *names)
            spellings[windowsCaseKey(name)].push_back(name);
    }
    return spellings;
}

// Why names of the archive's files cannot be made in the target, each
// reported: they refuse the archive before anything is written, so that no
// name leaves a battle half in place.
std::optional<ExitStatus> nameProblems(const ExtractRequest &request, const pkunzip::ArchiveCheck &check,
                                       const Spellings &existing)
{
    std::size_t unusable = 0;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.kind != pkunzip::EntryKind::File)
            continue;
        std::string why = entry.problem == pkunzip::Problem::UnusableName ? entry.reason : std::string();
        if (why.empty() && entry.missionName) {
            if (const auto tooLong = platform::nameLengthProblem(request.targetDir, *entry.missionName))
                why = "unusable file name: " + *tooLong;
        }
        if (!why.empty()) {
            report(entry.storedName + ": " + why);
            ++unusable;
        }
    }
    if (unusable > 0) {
        refuse(request.archivePath + ": " + std::to_string(unusable)
               + (unusable == 1 ? " file name" : " file names") + " cannot be made in " + request.targetDir);
        return ExitStatus::UnusableName;
    }
    // Which of two spellings an entry would replace is anybody's guess.
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (!entry.isUnpacked())
            continue;
        const auto found = existing.find(windowsCaseKey(*entry.missionName));
        if (found == existing.end() || found->second.size() < 2)
            continue;
        std::vector<std::string> spellings = found->second;
        std::sort(spellings.begin(), spellings.end());
        std::string named;
        for (const std::string &spelling : spellings)
            named += (named.empty() ? "" : " and ") + platform::joined(request.targetDir, spelling);
        refuse(named + ": names that differ only in letter case, one file on Windows; " + entry.storedName
               + " would replace one of them: move the others away");
        return ExitStatus::NothingPlaced;
    }
    return std::nullopt;
}

// The headers read, writing nothing: why they refuse the archive is
// reported. Damaged data and checksums show only while extracting, before
// anything is put in place.
std::optional<ExitStatus> archiveProblem(const ExtractRequest &request, const platform::ArchiveFile &archive,
                                         const platform::FreeSpace &free,
                                         const Spellings &existing)
{
    const pkunzip::ArchiveCheck check = pkunzip::checkArchive(archive);
    if (check.problem != pkunzip::Problem::None) {
        refuse(request.archivePath + ": " + check.reason);
        return refusalStatus(check.problem);
    }
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.refusesForItsContent()) {
            refuse(entry.storedName + ": " + entry.reason);
            return refusalStatus(entry.problem);
        }
    }
    if (const auto problem = nameProblems(request, check, existing))
        return problem;
    return roomProblem(request.targetDir, check, free);
}

} // namespace

int extractArchive(const ExtractRequest &request)
{
    if (!archiveFileExists(request.archivePath))
        return pkunzip::code(ExitStatus::ArchiveUnreadable);
    platform::Failure failure;
    // Opened once: the check and the extraction read the same bytes.
    const std::unique_ptr<platform::ArchiveFile> archive = platform::ArchiveFile::open(request.archivePath, failure);
    if (!archive) {
        refuse(request.archivePath + ": cannot read the archive (" + failure.message + ")");
        return pkunzip::code(ExitStatus::ArchiveUnreadable);
    }
    if (const auto problem = targetProblem(request.targetDir))
        return pkunzip::code(*problem);
    platform::removeLeftovers(request.targetDir);
    const std::optional<platform::FreeSpace> free = platform::freeSpace(request.targetDir, failure);
    if (!free) {
        refuse(request.targetDir + ": cannot tell the free space (" + failure.message + ")");
        return pkunzip::code(ExitStatus::WriteFailed);
    }
    const std::unique_ptr<platform::RunLock> lock = platform::RunLock::takeIn(request.targetDir, failure);
    if (!lock) {
        refuse(request.targetDir + ": cannot write into this folder (" + failure.message + ")");
        return pkunzip::code(failure.kind == platform::Failure::Kind::NoRoom ? ExitStatus::NoRoom
                                                                             : ExitStatus::TargetNotWritable);
    }
    const Spellings existing = spellingsIn(request.targetDir);
    if (const auto problem = archiveProblem(request, *archive, *free, existing))
        return pkunzip::code(*problem);
    if (stopRequested(request))
        return stoppedBySignal();
    enter(request, ExtractionPhase::Checked);

    pkunzip::ArchiveReader reader(*archive);
    // Files waiting to be put in place, by windowsCaseKey: a later entry of
    // the same name, or of one that differs only in case, counts as an
    // existing file, and with -o replaces the earlier one, as on Windows.
    struct Waiting {
        std::string name; // the name it lands under
        std::unique_ptr<PendingFile> file;
    };
    std::map<std::string, Waiting> pending;
    std::vector<std::string> order;
    bool incomplete = false;
    while (const std::optional<pkunzip::EntryCheck> entry = reader.next()) {
        if (stopRequested(request))
            return stoppedBySignal();
        if (entry->kind == pkunzip::EntryKind::Folder)
            continue;
        if (entry->kind != pkunzip::EntryKind::File) {
            report(entry->storedName + ": " + entry->reason);
            continue;
        }
        if (!entry->missionName) // refused by the check already: the archive changed
            return pkunzip::code(ExitStatus::UnusableName);
        const std::string key = windowsCaseKey(*entry->missionName);
        // A file in the target in another case is replaced under its own
        // spelling, as Windows does, so that one name never lands twice.
        const auto spelling = existing.find(key);
        const std::string name = spelling != existing.end() ? spelling->second.front() : *entry->missionName;
        const std::string finalPath = platform::joined(request.targetDir, name);
        const platform::PathKind existing = platform::kindOf(finalPath, false, failure);
        const bool onDisk = existing != platform::PathKind::Missing && existing != platform::PathKind::Unknown;
        if (existing == platform::PathKind::Folder) {
            report(finalPath + ": a folder of that name is in the way, the file was not extracted");
            incomplete = true;
            continue;
        }
        if ((onDisk || pending.contains(key)) && !request.overwrite) {
            report(finalPath + ": already exists, left as it is (use -o to overwrite)");
            incomplete = true;
            continue;
        }

        WriteError error;
        auto written = writeEntryData(reader, *lock, request, error);
        if (!written) {
            if (stopRequested(request))
                return stoppedBySignal();
            refuse(entry->storedName + ": " + error.reason);
            return pkunzip::code(error.status);
        }
        if (!pending.contains(key))
            order.push_back(key);
        pending[key] = {name, std::move(written)};
        enter(request, ExtractionPhase::Extracting);
    }
    if (reader.problem() != pkunzip::Problem::None) {
        refuse(request.archivePath + ": " + reader.reason());
        return pkunzip::code(refusalStatus(reader.problem()));
    }
    if (stopRequested(request))
        return stoppedBySignal();

    if (order.empty() && !incomplete) {
        refuse(request.archivePath + ": " + pkunzip::noFilesReason);
        return pkunzip::code(ExitStatus::NoFiles);
    }
    // From here on a stop request waits: the renames are quick, and a battle
    // must never be left half in place.
    std::size_t placed = 0;
    for (const std::string &key : order) {
        const std::string &name = pending[key].name;
        const std::string finalPath = platform::joined(request.targetDir, name);
        // One file that cannot be put in place is reported; the rest still are.
        if (!pending[key].file->placeAt(finalPath, failure)) {
            // Windows refuses a rename onto a folder with access denied too:
            // that is a thing in the way, not a missing permission.
            platform::Failure ignored;
            const bool folderInTheWay = platform::kindOf(finalPath, false, ignored) == platform::PathKind::Folder;
            const bool notPermitted = failure.kind == platform::Failure::Kind::NotPermitted && !folderInTheWay;
            report(finalPath + ": "
                   + (notPermitted ? pkunzip::noPermissionToReplace : "cannot put the file in place")
                   + " (" + failure.message + ")");
            incomplete = true;
            continue;
        }
        ++placed;
        std::printf("  extracted: %s\n", printableName(name).c_str());
        std::fflush(stdout);
        enter(request, ExtractionPhase::Placing);
    }
    if (!incomplete)
        return pkunzip::code(ExitStatus::Extracted);
    if (placed == 0) {
        report("no file was put in place; the target is as it was");
        return pkunzip::code(ExitStatus::NothingPlaced);
    }
    return pkunzip::code(ExitStatus::PartlyExtracted);
}
