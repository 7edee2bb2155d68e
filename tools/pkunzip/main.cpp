// pkunzip [-o] ARCHIVE TARGET
//
// Unpacks every regular file of a zip archive straight into TARGET, which must
// be an existing folder. Stored folders are dropped, links and other special
// entries skipped. An existing file is replaced only with -o; without it the
// file is left as it is, reported, and the exit status is non-zero.
//
// SIGTERM, SIGINT and SIGHUP stop it with nothing put in place; once it has
// begun putting files in place it finishes that first.
//
// Exit status: 0 when every file was written whole, 1 when anything was not
// extracted, 2 on a usage error.
//
// For tests, PKUNZIP_PAUSE_AT=checked|extracting|placing makes it wait for one
// of those signals the first time it reaches that phase, after saying
// "pkunzip: paused" on standard output.

#include "extractor.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <signal.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void requestStop(int)
{
    stopRequested = 1;
}

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : stopSignals)
        sigaction(signal, &action, nullptr);
    // The installer may end before its extractor: a report to its closed
    // pipe must fail quietly, not end the extraction.
    std::signal(SIGPIPE, SIG_IGN);
}

// Any other value pauses nowhere, so a stray setting cannot hang an install.
std::function<void(ExtractionPhase)> pauseAt(std::string_view phaseName)
{
    ExtractionPhase phase;
    if (phaseName == "checked")
        phase = ExtractionPhase::Checked;
    else if (phaseName == "extracting")
        phase = ExtractionPhase::Extracting;
    else if (phaseName == "placing")
        phase = ExtractionPhase::Placing;
    else
        return {};
    return [phase, paused = false](ExtractionPhase reached) mutable {
        if (reached != phase || paused)
            return;
        paused = true;
        sigset_t blocked;
        sigset_t waiting;
        sigemptyset(&blocked);
        for (int signal : stopSignals)
            sigaddset(&blocked, signal);
        sigprocmask(SIG_BLOCK, &blocked, &waiting);
        std::puts("pkunzip: paused");
        std::fflush(stdout);
        while (!stopRequested)
            sigsuspend(&waiting);
        sigprocmask(SIG_SETMASK, &waiting, nullptr);
    };
}

} // namespace

int main(int argc, char *argv[])
{
    // Entry names are converted to the user's character set by libarchive.
    std::setlocale(LC_CTYPE, "");
    catchStopSignals();

    ExtractRequest request;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "-o") {
        request.overwrite = true;
        first = 2;
    }
    if (argc - first != 2 || std::string_view(argv[first]).starts_with('-')) {
        std::fputs("pkunzip: usage: pkunzip [-o] ARCHIVE TARGET\n", stderr);
        return usageError;
    }
    request.archivePath = argv[first];
    request.targetDir = argv[first + 1];
    request.stopRequested = &stopRequested;
    if (const char *phase = std::getenv("PKUNZIP_PAUSE_AT"))
        request.onPhase = pauseAt(phase);
    return extractArchive(request);
}
