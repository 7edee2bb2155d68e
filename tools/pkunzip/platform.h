#pragma once

// What pkunzip asks of the operating system, in one implementation per
// system: platform_posix.cpp and platform_windows.cpp. Paths and names are
// narrow strings: on Windows always UTF-8, as libarchive gives the stored
// names, whatever the code page; elsewhere as the system has them.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The command line's arguments after the program's name.
std::vector<std::string> arguments(int argc, char *argv[]);

// Joins the target folder and a file name, with the system's separator, so
// that paths in messages read as the member typed them.
std::string joined(const std::string &folder, const std::string &name);

// Why a call failed, in the system's words, and what kind of failure it is.
struct Failure {
    enum class Kind { Other, Missing, NoRoom, NotPermitted };
    Kind kind = Kind::Other;
    std::string message;
};

enum class PathKind { Missing, File, Folder, Other, Unknown };

// What is at `path`; Unknown, with the reason in `failure`, when the system
// cannot tell. With followLinks false a link is Other.
PathKind kindOf(const std::string &path, bool followLinks, Failure &failure);

// Whether files can be made in `folder`; false with the reason if not.
bool canWriteInto(const std::string &folder, Failure &failure);

// The bytes an ordinary user may still fill on `folder`'s disk.
std::optional<std::uint64_t> freeBytes(const std::string &folder, Failure &failure);

// A file made in a folder under a new name that nothing else has (never an
// existing file opened again), removed again unless it was put in place.
class TempFile {
public:
    static std::unique_ptr<TempFile> createIn(const std::string &folder, Failure &failure);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool writeAt(const void *data, std::size_t size, std::uint64_t offset, Failure &failure);
    bool close(Failure &failure);
    // Renames the closed file to `path`, replacing a file there.
    bool placeAt(const std::string &path, Failure &failure);

private:
    struct Handle;
    explicit TempFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// Why a stored entry may not be written under `fileName`, its last name
// component, beyond what every system refuses ("", ".", "..", control
// characters): on Windows a drive or a stream (any ':' in `storedName`), a
// character Windows keeps for itself, a trailing dot or space, a device name
// or a name part past 255 UTF-16 units. Empty when it may.
std::optional<std::string_view> nameProblem(std::string_view storedName, std::string_view fileName);

// Why `fileName` cannot be made in `folder`: a name part longer than the
// folder's file system takes, or (on Windows) a full path past what the
// system opens. Empty when it can.
std::optional<std::string> nameLengthProblem(const std::string &folder, std::string_view fileName);

// The names in `folder`, "." and ".." left out; empty, with the reason in
// `failure`, when it cannot be read.
std::optional<std::vector<std::string>> namesIn(const std::string &folder, Failure &failure);

// From here on `stopRequested` becomes 1 when the extractor is asked to
// stop: SIGTERM, SIGINT or SIGHUP on Linux; Ctrl+C, Ctrl+Break, the console
// closing, the user logging off or the system shutting down on Windows.
void catchStopRequests(volatile std::sig_atomic_t &stopRequested);

// Waits until a stop has been asked for.
void waitForStopRequest(const volatile std::sig_atomic_t &stopRequested);

} // namespace platform
