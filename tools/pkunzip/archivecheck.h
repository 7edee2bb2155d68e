#pragma once

// What pkunzip makes of a zip archive before it writes anything: for each
// entry whether it is unpacked, dropped, skipped or refused, and why, and the
// name it lands under in the target. pkunzip and battle-check both read
// archives through this, so a club's archives are checked by the same code
// that unpacks them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ArchiveFile;
}

namespace pkunzip {

// Why an archive, or one entry of it, cannot be unpacked as it is.
enum class Problem {
    None,
    Unreadable,        // the file cannot be read at all (no permission, an input error)
    NotZip,            // the file is no zip archive at all
    Truncated,         // a zip archive whose end is missing: cut short
    Damaged,           // the archive's structure, an entry's data or its checksum is damaged
    Encrypted,         // the entry needs a password
    UnsupportedMethod, // compressed with a method that cannot be read
    UnusableName,      // no file can be made under the stored name: it leaves none (".", "..", a
                       // trailing separator), holds a control character, or the system misreads it
    Link,              // a symbolic or hard link: skipped
    Special,           // a device, pipe or socket: skipped
    TooLarge,          // the data runs past the size its header declares
};

enum class EntryKind { File, Folder, Link, Special };

struct EntryCheck {
    // As stored, in UTF-8; a name that is no UTF-8 though flagged as such as
    // its raw bytes (printableName shows them), or "(a name that cannot be read)".
    std::string storedName;
    EntryKind kind = EntryKind::File;
    // Files only: the name it is written under in the target; empty when the
    // stored name leaves none.
    std::optional<std::string> missionName;
    // The compression method as libarchive names it ("deflation", "bzip",
    // "deflation-64-bit"); empty for entries without data.
    std::string method;
    std::optional<std::uint64_t> declaredSize; // uncompressed, as the archive declares it
    Problem problem = Problem::None;
    std::string reason; // the problem in words, empty when None
    // An earlier file lands under the same missionName, or one that differs
    // from it only in letter case (windowsCaseKey): one file holds the later.
    bool collides = false;

    // Encrypted, unreadable, damaged or of an unusable name: the whole
    // archive is refused for it, so that no battle is half installed.
    bool refusesArchive() const;
    // The same but for the name: what the first such file refuses the
    // archive for, where unusable names are told all together.
    bool refusesForItsContent() const;
    // A file written into the target; collisions are left to the overwrite rule.
    bool isUnpacked() const { return kind == EntryKind::File && problem == Problem::None; }
};

struct ArchiveCheck {
    Problem problem = Problem::None; // of the archive as a whole: Unreadable, NotZip, Truncated or Damaged
    std::string reason;
    std::vector<EntryCheck> entries; // in archive order, as far as they could be read
    std::uint64_t declaredTotal = 0; // the declared sizes of the unpacked files, added up

    // The archive cannot be unpacked: its own problem, or the first entry that refuses it.
    bool refused() const;
    // The reason of the refusal, empty when not refused.
    std::string refusal() const;
    // The problem behind the refusal: the archive's own, or its first
    // refusing entry's; None when not refused.
    Problem refusalProblem() const;
};

// Why an archive without a single file is refused.
inline constexpr char noFilesReason[] = "the archive holds no files";

enum class CheckDepth {
    // The central directory and the entries' headers; the first bytes of a
    // file only where its method is one libarchive may have been built
    // without (anything but stored and deflate), which only reading tells.
    Headers,
    Data,    // also every file's data through to its checksum, writing nothing
};

ArchiveCheck checkArchive(const std::string &path, CheckDepth depth = CheckDepth::Headers);
ArchiveCheck checkArchive(const platform::ArchiveFile &file, CheckDepth depth = CheckDepth::Headers);

// A member-readable name for a libarchive method name: "deflate64" for
// "deflation-64-bit", for example.
std::string methodName(const std::string &libarchiveName);

} // namespace pkunzip
