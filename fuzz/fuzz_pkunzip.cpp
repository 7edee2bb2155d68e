// pkunzip's archive handling on any bytes. Each input is written to a fresh
// run folder as an archive and extracted into an empty target beside it, with
// the working folder set to a third, empty folder. A refused archive is an
// expected outcome. Afterwards the target may hold only plain files that an
// entry of the archive names (so no left-over temporary file), and nothing may
// have appeared anywhere else in the run folder. The run folder is removed after every input.
//
// Disk use: every file the extractor writes is capped by RLIMIT_FSIZE, so a
// highly compressed entry fails its write instead of filling the disk.

#include "fuzz/finding.h"
#include "fuzz/scratchfolder.h"

#include "tools/pkunzip/entryname.h"
#include "tools/pkunzip/exitstatus.h"
#include "tools/pkunzip/extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using scratchfolder::baseDir;
using scratchfolder::startDir;

std::set<std::string> namesIn(const fs::path &dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The name rule alone: whatever is stored, the result is one plain name.
void checkFlattenedName(const uint8_t *data, size_t size)
{
    const std::string_view stored(reinterpret_cast<const char *>(data), std::min<size_t>(size, 256));
    const auto name = flattenedName(stored);
    if (!name)
        return;
    fuzzExpect(!name->empty() && *name != "." && *name != "..", "flattenedName gave an empty or dot name");
    fuzzExpect(name->find_first_of("/\\") == std::string::npos, "flattenedName kept a separator");
}

// The names the archive's entries are written under, read as the extractor
// reads them. An entry may itself be called like a temporary file.
std::set<std::string> flattenedEntryNames(const fs::path &archivePath)
{
    std::set<std::string> names;
    archive *a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, archivePath.c_str(), 1 << 16) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(a, &entry) >= ARCHIVE_WARN) {
            const char *stored = archive_entry_pathname_utf8(entry);
            if (!stored)
                stored = archive_entry_pathname(entry);
            if (const auto name = stored ? flattenedName(stored) : std::nullopt)
                names.insert(*name);
        }
    }
    archive_read_free(a);
    return names;
}

void checkTarget(const fs::path &target, const fs::path &archivePath, int status)
{
    bool anyFile = false;
    const std::set<std::string> named = flattenedEntryNames(archivePath);
    for (const fs::directory_entry &entry : fs::directory_iterator(target)) {
        const std::string name = entry.path().filename().string();
        fuzzExpect(entry.is_regular_file() && !entry.is_symlink(), "the target holds something not a plain file");
        fuzzExpect(named.contains(name), "the target holds a file no entry names (a temporary file left behind?)");
        anyFile = true;
    }
    using pkunzip::ExitStatus;
    if (status == pkunzip::code(ExitStatus::Extracted) || status == pkunzip::code(ExitStatus::PartlyExtracted))
        fuzzExpect(anyFile, "files reported in place with nothing extracted");
    else
        fuzzExpect(!anyFile, "nothing reported in place, but the target holds files");
    fuzzExpect(status != pkunzip::code(ExitStatus::UsageError) && status >= 0
                   && status <= pkunzip::code(ExitStatus::UnusableName),
               "an unexpected exit status");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    scratchfolder::make("fuzz_pkunzip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkFlattenedName(data, size);

    const fs::path run = baseDir / "run";
    const fs::path archivePath = run / "input.zip";
    const fs::path target = run / "target";
    const fs::path workDir = run / "cwd";
    fs::create_directories(target);
    fs::create_directory(workDir);
    {
        std::ofstream out(archivePath, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
        if (!out)
            fuzzFinding("cannot write the archive");
    }
    fs::current_path(workDir);

    // The overwrite flag follows the input's length, so both settings meet
    // every kind of archive.
    ExtractRequest request;
    request.archivePath = archivePath.string();
    request.targetDir = target.string();
    request.overwrite = (size & 1) != 0;
    const int status = extractArchive(request);

    fs::current_path(startDir);
    fuzzExpect(namesIn(baseDir) == std::set<std::string>{"run"}, "something was written beside the run folder");
    fuzzExpect(namesIn(run) == std::set<std::string>{"input.zip", "target", "cwd"},
               "something was written outside the target");
    fuzzExpect(fs::is_empty(workDir), "something was written into the working folder");
    checkTarget(target, archivePath, status);

    fs::remove_all(run);
    return 0;
}
