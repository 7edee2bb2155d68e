#pragma once

#include "archivecheck.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct archive;

namespace platform {
class ArchiveFile;
}

namespace pkunzip {

// libarchive's words as one reason on one line: a message that breaks its
// line goes on after a "; ", the line's own full stop dropped.
std::string oneSentence(std::string_view message);

// One pass over a zip archive with libarchive's seekable reader, which works
// from the central directory at the end of the file, so an archive cut short
// is refused before any entry is read. Each entry comes classified from its
// header; a file's data can then be read once, in order. Readers of one open
// file each keep their own place in it.
class ArchiveReader {
public:
    explicit ArchiveReader(const platform::ArchiveFile &file);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The next entry; empty at the end of the archive, when its structure
    // is damaged, which problem() then tells, and after an entry whose data
    // was damaged past reading on.
    std::optional<EntryCheck> next();

    // The archive's own problem: it could not be opened, or reading its
    // entries broke off. None while all is well.
    Problem problem() const { return m_problem; }
    const std::string &reason() const { return m_reason; }

    // Gives the current file's data to `sink` block by block, in order. The
    // sink returns false to stop the reading.
    using Sink = std::function<bool(const void *block, std::size_t size, std::uint64_t offset)>;
    struct DataResult {
        Problem problem = Problem::None; // Damaged, TooLarge or Unreadable
        std::string reason;
        bool stopped = false; // the sink stopped it
    };
    DataResult readData(const Sink &sink);

private:
    struct Block {
        const void *data = nullptr;
        std::size_t size = 0;
        std::int64_t offset = 0;
    };
    // One block of the current entry's data: a result of libarchive's.
    int readBlock(Block &block);
    // What a block read says of the data: damaged, past its declared size, or fine.
    DataResult check(int status, const Block &block);
    void classifyFile(EntryCheck &entry);
    const std::vector<std::string> &rawNamesOnce();

public:
    // What libarchive reads the file through: a window of it, read ahead.
    struct Source {
        const platform::ArchiveFile *file = nullptr;
        std::uint64_t position = 0;
        std::vector<char> window;
        std::uint64_t windowStart = 0;
        std::size_t windowLength = 0;
        std::string failure; // why a read failed, empty while none has
    };

private:
    std::unique_ptr<Source> m_source;
    archive *m_archive = nullptr;
    std::size_t m_index = 0; // of the next entry
    std::optional<std::vector<std::string>> m_rawNames; // as stored, in entry order; see rawNamesOnce
    Problem m_problem = Problem::None;
    std::string m_reason;
    EntryCheck m_current;
    // The first block of the current file, read with its header to learn
    // whether its method can be read at all; handed on only when it was fine.
    Block m_firstBlock;
    int m_firstStatus = 0;
    bool m_firstRead = false;
    bool m_brokenOff = false;
};

} // namespace pkunzip
