#include "archivereader.h"

#include "entryname.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace pkunzip {

namespace {

// libarchive's errno for a format it cannot read, as its platform header
// defines it.
#ifdef EFTYPE
constexpr int formatError = EFTYPE;
#else
constexpr int formatError = EILSEQ;
#endif

std::string archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? text : "unknown error";
}

// libarchive names the current entry's method in its format name, as in
// "ZIP 2.0 (deflation)".
std::string currentMethod(archive *a)
{
    const char *format = archive_format_name(a);
    if (!format)
        return {};
    const std::string_view text(format);
    const auto open = text.rfind('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    return std::string(text.substr(open + 1, close - open - 1));
}

enum class Start { NotZip, EmptyZip, Entry };

// What the file starts with: with the end missing, the seekable reader cannot
// tell a cut zip from any other file, but the streaming reader, reading from
// the start, can. It also reads a zip of no entries, which the seekable
// reader refuses, as the end record alone.
Start howItStarts(const std::string &path)
{
    archive *a = archive_read_new();
    archive_read_support_format_zip_streamable(a);
    archive_entry *entry = nullptr;
    Start start = Start::NotZip;
    if (archive_read_open_filename(a, path.c_str(), 1 << 16) == ARCHIVE_OK) {
        const int status = archive_read_next_header(a, &entry);
        const bool zip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
        if (status == ARCHIVE_EOF)
            start = zip ? Start::EmptyZip : Start::NotZip;
        else if (status >= ARCHIVE_WARN)
            start = Start::Entry;
    }
    archive_read_free(a);
    return start;
}

} // namespace

ArchiveReader::ArchiveReader(const std::string &path) : m_archive(archive_read_new())
{
    archive_read_support_format_zip_seekable(m_archive);
    if (archive_read_open_filename(m_archive, path.c_str(), 1 << 16) == ARCHIVE_OK)
        return;
    const int error = archive_errno(m_archive);
    if (error != formatError && error > 0) {
        m_problem = Problem::Unreadable;
        m_reason = "cannot read the archive (" + std::string(std::strerror(error)) + ")";
        return;
    }
    switch (howItStarts(path)) {
    case Start::EmptyZip:
        m_brokenOff = true; // nothing to read: no entries
        break;
    case Start::Entry:
        m_problem = Problem::Truncated;
        m_reason = "cut short: the end of the archive is missing (download it again)";
        break;
    case Start::NotZip:
        m_problem = Problem::NotZip;
        m_reason = "not a zip archive";
        break;
    }
}

ArchiveReader::~ArchiveReader()
{
    archive_read_free(m_archive);
}

std::optional<EntryCheck> ArchiveReader::next()
{
    m_firstRead = false;
    if (m_problem != Problem::None || m_brokenOff)
        return std::nullopt;
    archive_entry *entry = nullptr;
    const int status = archive_read_next_header(m_archive, &entry);
    if (status == ARCHIVE_EOF)
        return std::nullopt;
    if (status < ARCHIVE_WARN) {
        m_problem = Problem::Damaged;
        m_reason = "damaged archive (" + archiveError(m_archive) + ")";
        return std::nullopt;
    }

    m_current = EntryCheck{};
    const char *stored = archive_entry_pathname_utf8(entry);
    if (!stored)
        stored = archive_entry_pathname(entry);
    m_current.storedName = stored ? stored : "(unnamed entry)";
    if (archive_entry_size_is_set(entry))
        m_current.declaredSize = std::uint64_t(archive_entry_size(entry));

    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
        m_current.kind = EntryKind::Folder;
    } else if (type == AE_IFLNK || (type == AE_IFREG && archive_entry_hardlink(entry))) {
        m_current.kind = EntryKind::Link;
        m_current.problem = Problem::Link;
        m_current.reason = "a link, not a file: skipped";
    } else if (type != AE_IFREG) {
        m_current.kind = EntryKind::Special;
        m_current.problem = Problem::Special;
        m_current.reason = "not a regular file: skipped";
    } else {
        m_current.kind = EntryKind::File;
        m_current.method = currentMethod(m_archive);
        m_current.missionName = stored ? flattenedName(stored) : std::nullopt;
        if (!m_current.missionName) {
            m_current.problem = Problem::UnusableName;
            m_current.reason = "unusable file name, not extracted";
        } else if (archive_entry_is_encrypted(entry)) {
            m_current.problem = Problem::Encrypted;
            m_current.reason = "encrypted: it needs a password, which pkunzip cannot take";
        } else {
            classifyFile(m_current);
        }
    }
    return m_current;
}

// Reads the file's first block now: libarchive tells only then whether it can
// read the method.
void ArchiveReader::classifyFile(EntryCheck &entry)
{
    m_firstStatus = readBlock(m_firstBlock);
    m_firstRead = true;
    if (m_firstStatus == ARCHIVE_FAILED && archive_errno(m_archive) == formatError) {
        entry.problem = Problem::UnsupportedMethod;
        entry.reason = "compressed with " + methodName(entry.method) + ", a method pkunzip cannot read";
        return;
    }
    const DataResult first = check(m_firstStatus, m_firstBlock);
    entry.problem = first.problem;
    entry.reason = first.reason;
}

int ArchiveReader::readBlock(Block &block)
{
    la_int64_t offset = 0;
    const int status = archive_read_data_block(m_archive, &block.data, &block.size, &offset);
    block.offset = offset;
    return status;
}

ArchiveReader::DataResult ArchiveReader::check(int status, const Block &block)
{
    if (status == ARCHIVE_EOF)
        return {};
    // A block comes with a warning too: the data that failed the checks at
    // the end of the entry.
    if (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const std::uint64_t limit = m_current.declaredSize.value_or(std::numeric_limits<std::uint64_t>::max());
        const std::uint64_t offset = std::uint64_t(block.offset);
        if (block.offset < 0 || offset > limit || block.size > limit - offset)
            return {Problem::TooLarge,
                    "holds more data than the " + std::to_string(limit)
                        + " bytes its header declares (a damaged archive)",
                    false};
    }
    if (status == ARCHIVE_OK)
        return {};
    DataResult result;
    result.problem = Problem::Damaged;
    // The checksum and sizes are compared at the end of the data, and a
    // mismatch comes back as a warning, which is as fatal to us.
    if (status == ARCHIVE_WARN)
        result.reason = "damaged: its data does not match its checksum or size (" + archiveError(m_archive) + ")";
    else
        result.reason = "damaged data (" + archiveError(m_archive) + ")";
    // libarchive reads no further after a fatal error; the entry names it.
    if (status == ARCHIVE_FATAL)
        m_brokenOff = true;
    return result;
}

ArchiveReader::DataResult ArchiveReader::readData(const Sink &sink)
{
    if (m_current.problem != Problem::None)
        return {m_current.problem, m_current.reason, false};
    for (;;) {
        Block block;
        int status = 0;
        if (m_firstRead) {
            m_firstRead = false;
            status = m_firstStatus;
            block = m_firstBlock;
        } else {
            status = readBlock(block);
            const DataResult problem = check(status, block);
            if (problem.problem != Problem::None)
                return problem;
        }
        if (status == ARCHIVE_EOF)
            return {};
        if (!sink(block.data, block.size, std::uint64_t(block.offset)))
            return {Problem::None, {}, true};
    }
}

} // namespace pkunzip
