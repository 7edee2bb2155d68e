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

// What `folder`'s disk can still take, as an ordinary user may fill it.
struct FreeSpace {
    std::uint64_t bytes = 0;
    // The unit the disk allocates a file's data in: each file takes whole ones.
    std::uint64_t blockSize = 1;
    // How many more files the disk can hold, where it tells.
    std::optional<std::uint64_t> files;
};
std::optional<FreeSpace> freeSpace(const std::string &folder, Failure &failure);

// The archive, opened once for reading: what is checked is what is unpacked,
// whatever is saved under its name meanwhile. On Windows it is shared for
// reading and deleting, so a save that replaces the file by a rename is not
// refused, but not for writing, which would change the bytes beneath it.
class ArchiveFile {
public:
    static std::unique_ptr<ArchiveFile> open(const std::string &path, Failure &failure);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    std::uint64_t size() const { return m_size; }
    // Reads up to `size` bytes at `offset`: how many, 0 at the end, none on failure.
    std::optional<std::size_t> readAt(void *buffer, std::size_t size, std::uint64_t offset, Failure &failure) const;

private:
    struct Handle;
    ArchiveFile(std::unique_ptr<Handle> handle, std::uint64_t size);
    std::unique_ptr<Handle> m_handle;
    std::uint64_t m_size = 0;
};

class TempFile;

// The mark a run holds in the target while it works. Its temporary files
// carry its name, so that a later run removes them once it is provably gone
// (the mark no longer held: the run ended or was killed), never by their
// names alone.
class RunLock {
public:
    static std::unique_ptr<RunLock> takeIn(const std::string &folder, Failure &failure);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // A new temporary file in the folder, under a name never used before in this run.
    std::unique_ptr<TempFile> newTempFile(Failure &failure);

private:
    struct Handle;
    explicit RunLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// Removes what runs that are gone left in `folder`: their temporary files,
// then their marks. A live run's, and any file not named by a gone run's
// mark, stay.
void removeLeftovers(const std::string &folder);

// The names runs give their marks and temporary files: ".pkunzip-TAG.lock",
// ".pkunzip-TAG-N". The tag of a mark's name; empty if `name` is none.
inline std::string_view runTagOfLock(std::string_view name)
{
    constexpr std::string_view prefix = ".pkunzip-";
    constexpr std::string_view suffix = ".lock";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return {};
    const std::string_view tag = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    for (const char c : tag) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return {};
    }
    return tag;
}
inline bool isTempFileOfRun(std::string_view name, std::string_view tag)
{
    constexpr std::string_view prefix = ".pkunzip-";
    return name.size() > prefix.size() + tag.size() + 1 && name.starts_with(prefix)
        && name.substr(prefix.size(), tag.size()) == tag && name[prefix.size() + tag.size()] == '-';
}
// What a run writes into its mark, so that no other file is taken for one.
inline constexpr std::string_view runLockSignature = "pkunzip run ";

// A file made in a folder under a new name that nothing else has (never an
// existing file opened again), removed again unless it was put in place.
class TempFile {
public:
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool writeAt(const void *data, std::size_t size, std::uint64_t offset, Failure &failure);
    bool close(Failure &failure);
    // Renames the closed file to `path`, replacing a file there.
    bool placeAt(const std::string &path, Failure &failure);

private:
    friend class RunLock;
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

#ifdef _WIN32
// UTF-16 as the wide calls give it, in UTF-8.
std::string utf8(std::wstring_view text);
#endif

} // namespace platform
