#pragma once

#include <csignal>
#include <functional>
#include <string>

// The points of an extraction a caller can watch, in order.
enum class ExtractionPhase {
    Checked,    // the archive was read through and found fit; nothing is written yet
    Extracting, // one more file is written under a temporary name in the target
    Placing,    // one more file is put in place under its own name
};

struct ExtractRequest {
    std::string archivePath;
    std::string targetDir;
    bool overwrite = false;
    // Set (by a signal handler) to ask the extraction to stop. It stops with
    // nothing put in place, or, once it has begun putting files in place,
    // only after the last of them.
    const volatile std::sig_atomic_t *stopRequested = nullptr;
    // Called at each phase; may wait there.
    std::function<void(ExtractionPhase)> onPhase;
};

// Room the target's file system must keep beyond the archive's files.
inline constexpr unsigned long long spareBytes = 1024 * 1024;

// Extracts every regular file of the zip archive into the target folder under
// its last name component, reading the archive through one open file. The
// headers are checked first: an encrypted or unreadable entry, damage seen
// there, or files that the target's free space cannot hold (in its blocks,
// and its count of files) with spareBytes to spare, refuse it before
// anything is written. Each file is then inflated once into a temporary file
// in the target and renamed into place only after every file has been read
// whole and every checksum has matched, so a failure puts nothing in place.
// Problems are reported on standard error, one line each, starting "pkunzip: ";
// each file put in place is named on standard output as it is.
// Returns the exit status (exitstatus.h) of the outcome.
int extractArchive(const ExtractRequest &request);
