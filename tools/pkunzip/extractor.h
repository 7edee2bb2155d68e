#pragma once

#include <string>

struct ExtractRequest {
    std::string archivePath;
    std::string targetDir;
    bool overwrite = false;
};

// Exit statuses of pkunzip.
inline constexpr int extractedEverything = 0;
inline constexpr int extractionFailed = 1;
inline constexpr int usageError = 2;

// Extracts every regular file of the zip archive into the target folder under
// its last name component. Each file is written to a temporary file in the
// target and renamed into place only after the whole archive has been read and
// every checksum has matched, so a damaged archive puts nothing in place.
// Problems are reported on standard error, one line each, starting "pkunzip: ".
int extractArchive(const ExtractRequest &request);
