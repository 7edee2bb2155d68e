#pragma once

#include "fuzz/finding.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

// The folder of a fuzz target that unpacks archives: its own under the
// temporary folder, removed at exit, with every written file capped at
// 8 MiB by RLIMIT_FSIZE, so that a highly compressed entry fails its write
// instead of filling the disk or killing the run.
namespace scratchfolder {

inline std::filesystem::path baseDir;
inline std::filesystem::path startDir; // where libFuzzer resolves relative paths, its artifact prefix among them

inline void remove()
{
    std::error_code ignored;
    std::filesystem::current_path(startDir, ignored);
    std::filesystem::remove_all(baseDir, ignored);
}

// From LLVMFuzzerInitialize; `name` begins the folder's name.
inline void make(const char *name)
{
    constexpr rlim_t maxFileBytes = rlim_t(8) << 20;
    // A write past the cap must fail with EFBIG rather than kill the run.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{maxFileBytes, maxFileBytes};
    if (setrlimit(RLIMIT_FSIZE, &cap) != 0)
        fuzzFinding("cannot cap the size of written files");
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        fuzzFinding("cannot create the fuzz folder");
    baseDir = pattern;
    startDir = std::filesystem::current_path();
    std::atexit(remove);
}

} // namespace scratchfolder
