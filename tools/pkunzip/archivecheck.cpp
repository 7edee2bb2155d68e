/*
 * Walks a zip archive once through ArchiveReader and gathers a verdict for each entry plus one for
 * the archive as a whole. The path overload of checkArchive opens the file and hands it to the
 * other, which does the walk. The refusal methods then work on the stored results alone, without
 * reading the archive again. An archive-wide problem goes before any entry's, so the reason and
 * the problem they report belong together.
 */
#include "archivecheck.h"

#include "archivereader.h"
#include "entryname.h"
#include "platform.h"
#include "windowsname.h"

#include <algorithm>
#include <limits>
#include <set>

namespace pkunzip {

namespace {

const EntryCheck *firstRefusing(const std::vector<EntryCheck> &entries)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [](const EntryCheck &entry) { return entry.refusesArchive(); });
    // Points into the caller's vector, so it holds only while that vector is unchanged.
    return found == entries.end() ? nullptr : &*found;
}

} // namespace

bool EntryCheck::refusesArchive() const
{
    // Links and special files are missing here because they are skipped without refusing the
    // archive.
    return refusesForItsContent() || problem == Problem::UnusableName;
}

bool EntryCheck::refusesForItsContent() const
{
    return problem == Problem::Encrypted || problem == Problem::UnsupportedMethod || problem == Problem::Damaged
        || problem == Problem::TooLarge;
}

bool ArchiveCheck::refused() const
{
    // Relies on a reason being set with every archive problem: an empty one would count as not
    // refused.
    return !refusal().empty();
}

std::string ArchiveCheck::refusal() const
{
    if (problem != Problem::None)
        return reason;
    const EntryCheck *entry = firstRefusing(entries);
    return entry ? printableName(entry->storedName) + ": " + entry->reason : std::string();
}

Problem ArchiveCheck::refusalProblem() const
{
    if (problem != Problem::None)
        return problem;
    const EntryCheck *entry = firstRefusing(entries);
    return entry ? entry->problem : Problem::None;
}

ArchiveCheck checkArchive(const std::string &path, CheckDepth depth)
{
    platform::Failure failure;
    const std::unique_ptr<platform::ArchiveFile> file = platform::ArchiveFile::open(path, failure);
    if (!file) {
        ArchiveCheck check;
        check.problem = Problem::Unreadable;
        check.reason = "cannot read the archive (" + failure.message + ")";
        return check;
    }
    return checkArchive(*file, depth);
}

ArchiveCheck checkArchive(const platform::ArchiveFile &file, CheckDepth depth)
{
    ArchiveCheck check;
    ArchiveReader reader(file);
    std::set<std::string> landed;
    while (std::optional<EntryCheck> entry = reader.next()) {
        // Comes before the collision and size steps, so a file whose data proves damaged takes no
        // name and adds nothing to the total.
        if (depth == CheckDepth::Data && entry->isUnpacked()) {
            const ArchiveReader::DataResult data =
                reader.readData([](const void *, std::size_t, std::uint64_t) { return true; });
            entry->problem = data.problem;
            entry->reason = data.reason;
        }
        if (entry->isUnpacked()) {
            // Only the later file is marked: after "A.TXT", "a.txt" collides, while the first
            // entry stays unmarked.
            entry->collides = !landed.insert(windowsCaseKey(*entry->missionName)).second;
            const std::uint64_t size = entry->declaredSize.value_or(0);
            const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - check.declaredTotal;
            // Stops at the maximum instead of wrapping: with room for 10 more, a size of 50 adds
            // 10.
            check.declaredTotal += size < room ? size : room;
        }
        check.entries.push_back(std::move(*entry));
    }
    // Asked after the loop, since next() also ends it on damage; the entries read until then are
    // kept.
    check.problem = reader.problem();
    check.reason = reader.reason();
    return check;
}

std::string methodName(const std::string &libarchiveName)
{
    if (libarchiveName == "deflation-64-bit")
        return "deflate64";
    if (libarchiveName == "deflation")
        return "deflate";
    if (libarchiveName == "imploded")
        return "implode";
    if (libarchiveName == "shrinking")
        return "shrink";
    if (libarchiveName.starts_with("reduced"))
        return "reduce";
    if (libarchiveName.empty())
        return "an unknown method";
    // libarchive has no name for the method: its number is all there is.
    if (libarchiveName == "??")
        return "an unknown method";
    return libarchiveName;
}

} // namespace pkunzip
