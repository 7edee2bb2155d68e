#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <string>

// Reports a broken expectation and ends the run, so that libFuzzer keeps the
// input. The text goes to the sanitizer's report stream, which stays open when
// the fuzzer closes the target's standard output and error.
[[noreturn]] inline void fuzzFinding(const char *what)
{
    __sanitizer_report_error_summary(("finding: " + std::string(what)).c_str());
    std::abort();
}

inline void fuzzExpect(bool holds, const char *what)
{
    if (!holds)
        fuzzFinding(what);
}
