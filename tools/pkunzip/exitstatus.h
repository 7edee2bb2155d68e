#pragma once

// pkunzip's exit statuses, one per outcome, as README.md lists them. The
// installer reads them to tell a member what happened, so a number once
// given keeps its meaning.
//
// 0 and 1 leave files put in place in the target; every other status leaves
// the target as it was.
namespace pkunzip {

enum class ExitStatus : int {
    Extracted = 0,          // every file of the archive is in place
    PartlyExtracted = 1,    // some files are in place, others not
    UsageError = 2,         // a bad command line
    ArchiveUnreadable = 3,  // the archive is missing, not a file, or cannot be read
    NotZip = 4,             // the archive is no zip archive at all
    CutShort = 5,           // the archive's end is missing
    Damaged = 6,            // its structure, a file's data or a checksum is damaged
    Encrypted = 7,          // a file needs a password
    UnsupportedMethod = 8,  // a file is packed with a method pkunzip cannot read
    NoFiles = 9,            // the archive holds no files
    NoTarget = 10,          // the target folder does not exist, or is no folder
    TargetNotWritable = 11, // the target folder cannot be written
    NoRoom = 12,            // the target's disk has too little free space
    WriteFailed = 13,       // a file could not be written for another reason
    NothingPlaced = 14,     // no file could be put in place, each for its own reason
    Stopped = 15,           // a signal stopped it before anything was put in place
    UnusableName = 16,      // a file's name cannot be made in the target
};

// What pkunzip says after a file's path when the system refused it the right
// to put that file in place (on Windows also a file held open all the
// while); the installer's advice follows from it.
inline constexpr char noPermissionToReplace[] = "no permission to put the file in place";

constexpr int code(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace pkunzip
