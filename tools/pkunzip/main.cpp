// pkunzip [-o] ARCHIVE TARGET
//
// Unpacks every regular file of a zip archive straight into TARGET; the help
// text below (and README.md) says the rest, exit statuses included.

#include "exitstatus.h"
#include "extractor.h"
#include "platform.h"

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace {

// Printed to standard error behind "pkunzip: ", so it must stay a single line ending in a newline.
constexpr char usage[] = "usage: pkunzip [-o] ARCHIVE TARGET\n";

constexpr char help[] =
    "usage: pkunzip [-o] ARCHIVE TARGET\n"
    "\n"
    "Unpacks every regular file of the zip archive ARCHIVE straight into the\n"
    "existing folder TARGET, under its last name component: stored folders are\n"
    "dropped, links and other special entries skipped. The archive is checked\n"
    "first (damage, encryption, methods, the room on TARGET's disk), and every\n"
    "file is written under a temporary name and put in place only once all of\n"
    "them were read whole, so a refusal leaves TARGET as it was.\n"
    "\n"
    "  -o  replace existing files; without it they are left and reported\n"
    "\n"
    "Each file put in place is named on standard output (\"  extracted: NAME\");\n"
    "every problem is told on standard error, one line each, \"pkunzip: ...\".\n"
#ifdef _WIN32
    "Ctrl+C, Ctrl+Break, closing its console, logging off and shutting down stop\n"
    "it with nothing put in place; once it has begun putting files in place it\n"
    "finishes that first.\n"
#else
    "SIGTERM, SIGINT and SIGHUP stop it with nothing put in place; once it has\n"
    "begun putting files in place it finishes that first.\n"
#endif
    "\n"
    "Exit status:\n"
    "   0  every file was put in place\n"
    "   1  partly extracted: some files were put in place, others not\n"
    "   2  a bad command line\n"
    "  Nothing was put in place, TARGET is as it was:\n"
    "   3  the archive is missing, not a file, or cannot be read\n"
    "   4  the archive is not a zip archive\n"
    "   5  the archive is cut short: its end is missing\n"
    "   6  the archive is damaged: its structure, a file's data or a checksum\n"
    "   7  a file is encrypted: it needs a password, which pkunzip cannot take\n"
    "   8  a file is packed with a method pkunzip cannot read\n"
    "   9  the archive holds no files\n"
    "  10  TARGET does not exist or is not a folder\n"
    "  11  TARGET cannot be written\n"
    "  12  TARGET's disk has too little free space (1 MiB must stay free)\n"
    "  13  a file could not be written for another reason\n"
    "  14  no file could be put in place, each for its own reason\n"
    "  15  stopped by a signal\n"
    "  16  a file's name cannot be made in TARGET (too long, a control character,\n"
    "      a name Windows misreads)\n"
    "\n"
    "For tests and debugging:\n"
    "  PKUNZIP_PAUSE_AT=checked|extracting|placing  wait there, the first time,\n"
    "      for one of the stop signals, after saying \"pkunzip: paused\"\n"
    "  PKUNZIP_DELAY_MS=N  wait N milliseconds (at most 10000) after the check,\n"
    "      after each file written and after each file put in place\n"
#ifdef _WIN32
    "  PKUNZIP_REFUSE_READ_ONLY=1  refuse to rename over a read-only file, as\n"
    "      Windows does and Wine does not, before pkunzip clears the mark\n"
#endif
    ;

// Written from a signal or console handler and read by the waits here and through
// request.stopRequested. It has static storage, so the pointers handed out stay valid while a
// handler can still run.
volatile std::sig_atomic_t stopRequested = 0;

// Any other value pauses nowhere, so a stray setting cannot hang an install.
std::function<void(ExtractionPhase)> pauseAt(std::string_view phaseName)
{
    // Left unset because each branch that reaches the lambda assigns it. The last branch returns
    // an empty function, which main tests as false.
    ExtractionPhase phase;
    if (phaseName == "checked")
        phase = ExtractionPhase::Checked;
    else if (phaseName == "extracting")
        phase = ExtractionPhase::Extracting;
    else if (phaseName == "placing")
        phase = ExtractionPhase::Placing;
    else
        return {};
    // The paused flag lives inside the closure, hence mutable, and a copy of the function carries
    // its own flag. With "extracting" the second file written therefore no longer waits.
    return [phase, paused = false](ExtractionPhase reached) mutable {
        if (reached != phase || paused)
            return;
        paused = true;
        std::puts("pkunzip: paused");
        // Standard output is usually fully buffered when it is a pipe, so without the flush a
        // watching program would not see the line until after the wait.
        std::fflush(stdout);
        platform::waitForStopRequest(stopRequested);
    };
}

// Slows every phase without stopping anything; a stop request cuts the wait short.
std::function<void(ExtractionPhase)> delayEach(std::string_view text)
{
    long wait = 0;
    for (const char digit : text) {
        // Testing the limit before the next digit is added keeps wait from overflowing, however
        // long the text: "999999" reaches 99999 after five digits and is refused at the sixth.
        if (digit < '0' || digit > '9' || wait > 10000)
            return {};
        wait = wait * 10 + (digit - '0');
    }
    // The loop checks before it adds, so a value such as 20000 comes out of it whole and is
    // refused here. An empty text and "0" both leave 0 and give no delay.
    if (wait <= 0 || wait > 10000)
        return {};
    return [wait](ExtractionPhase) {
        using namespace std::chrono;
        // The steady clock is not moved by changes of the system time. Sleeping in 5 ms slices
        // lets the loop look at the stop flag between them.
        const auto until = steady_clock::now() + milliseconds(wait);
        while (!stopRequested && steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    };
}

} // namespace

int main(int argc, char *argv[])
{
    // Entry names are converted to the user's character set by libarchive.
    // The plain C locale's is ASCII, which cannot hold a name stored as UTF-8:
    // there names are written in UTF-8, as Linux file names are by custom.
    std::setlocale(LC_CTYPE, "");
#ifndef _WIN32
    if (std::string_view(nl_langinfo(CODESET)) == "ANSI_X3.4-1968")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // libarchive turns every entry's time into local time, and without TZ
    // the C library reads /etc/localtime again for each: the times are never
    // used (a file takes the time it is written), so any fixed zone will do.
    setenv("TZ", "UTC0", 0);
#endif
    platform::catchStopRequests(stopRequested);

    const std::vector<std::string> arguments = platform::arguments(argc, argv);
    if (arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help")) {
        std::fputs(help, stdout);
        return pkunzip::code(pkunzip::ExitStatus::Extracted);
    }
    ExtractRequest request;
    std::size_t first = 0;
    if (!arguments.empty() && arguments[0] == "-o") {
        request.overwrite = true;
        first = 1;
    }
    if (arguments.size() - first != 2 || arguments[first].starts_with('-')) {
        std::fprintf(stderr, "pkunzip: %s", usage);
        return pkunzip::code(pkunzip::ExitStatus::UsageError);
    }
    request.archivePath = arguments[first];
    request.targetDir = arguments[first + 1];
    request.stopRequested = &stopRequested;
    std::function<void(ExtractionPhase)> pause;
    std::function<void(ExtractionPhase)> delay;
    if (const char *phase = std::getenv("PKUNZIP_PAUSE_AT"))
        pause = pauseAt(phase);
    if (const char *milliseconds = std::getenv("PKUNZIP_DELAY_MS"))
        delay = delayEach(milliseconds);
    if (pause || delay) {
        request.onPhase = [pause, delay](ExtractionPhase phase) {
            if (delay)
                delay(phase);
            if (pause)
                pause(phase);
        };
    }
    return extractArchive(request);
}
