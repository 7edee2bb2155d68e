#include "archivereader.h"

#include "entryname.h"
#include "platform.h"
#include "windowsname.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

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
    return text ? oneSentence(text) : "unknown error";
}

// The entry's name in UTF-8. On Windows libarchive would convert it through
// the code page, which cannot hold every name ("Привет" would come back as
// "??????"): the wide name is converted here instead.
std::optional<std::string> storedName(archive_entry *entry)
{
#ifdef _WIN32
    if (const wchar_t *name = archive_entry_pathname_w(entry))
        return platform::utf8(name);
#endif
    const char *name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    if (!name)
        return std::nullopt;
    return std::string(name);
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

using Source = ArchiveReader::Source;

// Large enough that the headers of many small files come in one read, and a
// stored file in few.
constexpr std::size_t windowSize = 1 << 18;

la_ssize_t readSource(archive *a, void *data, const void **buffer)
{
    Source &source = *static_cast<Source *>(data);
    if (source.position < source.windowStart || source.position >= source.windowStart + source.windowLength) {
        platform::Failure failure;
        const std::optional<std::size_t> got =
            source.file->readAt(source.window.data(), source.window.size(), source.position, failure);
        if (!got) {
            source.failure = failure.message;
            archive_set_error(a, EIO, "%s", failure.message.c_str());
            return ARCHIVE_FATAL;
        }
        source.windowStart = source.position;
        source.windowLength = *got;
        if (*got == 0)
            return 0;
    }
    const std::size_t into = std::size_t(source.position - source.windowStart);
    *buffer = source.window.data() + into;
    source.position += source.windowLength - into;
    return la_ssize_t(source.windowLength - into);
}

la_int64_t seekSource(archive *, void *data, la_int64_t offset, int whence)
{
    Source &source = *static_cast<Source *>(data);
    la_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = la_int64_t(source.position);
    else if (whence == SEEK_END)
        base = la_int64_t(source.file->size());
    if (offset < -base)
        return ARCHIVE_FATAL;
    source.position = std::uint64_t(base + offset);
    return la_int64_t(source.position);
}

la_int64_t skipSource(archive *, void *data, la_int64_t request)
{
    Source &source = *static_cast<Source *>(data);
    const std::uint64_t size = source.file->size();
    const std::uint64_t left = source.position < size ? size - source.position : 0;
    const std::uint64_t skipped = request > 0 ? std::min(std::uint64_t(request), left) : 0;
    source.position += skipped;
    return la_int64_t(skipped);
}

std::unique_ptr<Source> sourceOf(const platform::ArchiveFile &file)
{
    auto source = std::make_unique<Source>();
    source->file = &file;
    source->window.resize(windowSize);
    return source;
}

int openSource(archive *a, Source &source, bool seekable)
{
    archive_read_set_callback_data(a, &source);
    archive_read_set_read_callback(a, readSource);
    archive_read_set_skip_callback(a, skipSource);
    if (seekable)
        archive_read_set_seek_callback(a, seekSource);
    return archive_read_open1(a);
}

std::uint64_t little(const unsigned char *at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

bool readAt(const platform::ArchiveFile &file, std::uint64_t offset, std::vector<unsigned char> &bytes,
            std::size_t size)
{
    bytes.resize(size);
    platform::Failure failure;
    return file.readAt(reinterpret_cast<char *>(bytes.data()), size, offset, failure).value_or(0) == size;
}

// The stored names as their bytes stand in the central directory, in the
// order of their local headers, which is the order libarchive's seekable
// reader gives the entries in. Empty when the directory cannot be read.
std::vector<std::string> rawNames(const platform::ArchiveFile &file)
{
    std::vector<std::pair<std::uint64_t, std::string>> names;
    std::vector<unsigned char> bytes;
    const auto done = [&names] {
        std::stable_sort(names.begin(), names.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::string> ordered;
        for (auto &name : names)
            ordered.push_back(std::move(name.second));
        return ordered;
    };
    const std::uint64_t size = file.size();
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 0xffff + 20);
    if (tail < 22 || !readAt(file, size - tail, bytes, std::size_t(tail)))
        return done();
    std::size_t end = std::size_t(tail) - 22 + 1;
    while (end-- > 0 && little(&bytes[end], 4) != 0x06054b50) {}
    if (end == std::size_t(-1))
        return done();
    std::uint64_t count = little(&bytes[end + 10], 2);
    std::uint64_t directorySize = little(&bytes[end + 12], 4);
    std::uint64_t directoryOffset = little(&bytes[end + 16], 4);
    if ((count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) && end >= 20
        && little(&bytes[end - 20], 4) == 0x07064b50) {
        std::vector<unsigned char> zip64;
        if (!readAt(file, little(&bytes[end - 20 + 8], 8), zip64, 56) || little(zip64.data(), 4) != 0x06064b50)
            return done();
        count = little(&zip64[32], 8);
        directorySize = little(&zip64[40], 8);
        directoryOffset = little(&zip64[48], 8);
    }
    if (directorySize > (std::uint64_t(1) << 28) || !readAt(file, directoryOffset, bytes, std::size_t(directorySize)))
        return done();
    for (std::size_t at = 0; names.size() < count && at + 46 <= bytes.size();) {
        const unsigned char *record = &bytes[at];
        if (little(record, 4) != 0x02014b50)
            break;
        const std::size_t nameLength = little(record + 28, 2);
        const std::size_t extraLength = little(record + 30, 2);
        const std::size_t next = at + 46 + nameLength + extraLength + little(record + 32, 2);
        if (next > bytes.size())
            break;
        std::uint64_t offset = little(record + 42, 4);
        if (offset == 0xffffffff) {
            // The zip64 extra field holds the sizes first, those that overflowed.
            for (std::size_t field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extraLength;) {
                const std::size_t length = little(&bytes[field + 2], 2);
                if (little(&bytes[field], 2) == 0x0001) {
                    std::size_t skip = (little(record + 24, 4) == 0xffffffff ? 8 : 0)
                                       + (little(record + 20, 4) == 0xffffffff ? 8 : 0);
                    if (skip + 8 <= length && field + 4 + skip + 8 <= bytes.size())
                        offset = little(&bytes[field + 4 + skip], 8);
                    break;
                }
                field += 4 + length;
            }
        }
        names.emplace_back(offset, std::string(reinterpret_cast<const char *>(record + 46), nameLength));
        at = next;
    }
    return done();
}

// The bytes of a name libarchive could not convert, which it then keeps to
// itself: the entry's own bytes from the central directory, when they are
// indeed no UTF-8.
std::string unreadableName(const std::vector<std::string> &names, std::size_t index)
{
    if (index < names.size()) {
        const std::string &name = names[index];
        for (std::size_t at = 0; at < name.size();)
            if (utf8CodePoint(name, at) < 0)
                return name;
    }
    return "(a name that cannot be read)";
}

// The method as members can look it up: its name, or, for a method
// libarchive has no name for, its number from libarchive's message
// "Unsupported ZIP compression method (77: ??)".
std::string unreadableMethod(const std::string &libarchiveName, const std::string &message)
{
    if (!libarchiveName.empty() && libarchiveName != "??")
        return methodName(libarchiveName);
    const auto open = message.find("method (");
    if (open != std::string::npos) {
        const auto digits = open + 8;
        const auto end = message.find_first_not_of("0123456789", digits);
        if (end != std::string::npos && end > digits && message[end] == ':')
            return "method " + message.substr(digits, end - digits);
    }
    return methodName(libarchiveName);
}

enum class Start { NotZip, EmptyZip, Entry };

// What the file starts with: with the end missing, the seekable reader cannot
// tell a cut zip from any other file, but the streaming reader, reading from
// the start, can. It also reads a zip of no entries, which the seekable
// reader refuses, as the end record alone.
Start howItStarts(const platform::ArchiveFile &file)
{
    archive *a = archive_read_new();
    archive_read_support_format_zip_streamable(a);
    archive_entry *entry = nullptr;
    Start start = Start::NotZip;
    const std::unique_ptr<Source> source = sourceOf(file);
    if (openSource(a, *source, false) == ARCHIVE_OK) {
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

bool hasAt(const platform::ArchiveFile &file, std::uint64_t offset, const char (&signature)[5])
{
    char read[4] = {};
    platform::Failure failure;
    return file.readAt(read, 4, offset, failure).value_or(0) == 4 && std::memcmp(read, signature, 4) == 0;
}

// Where a whole zip archive ends in the file, when one does but further from
// the file's end than libarchive looks for its end record (its last 16 KiB):
// its last end record whose central directory is where the record says.
std::optional<std::uint64_t> endOfWholeArchive(const platform::ArchiveFile &file)
{
    constexpr std::size_t chunk = 1 << 20;
    constexpr std::size_t record = 22;
    std::vector<unsigned char> bytes(chunk + record);
    platform::Failure failure;
    std::uint64_t end = file.size();
    while (end >= record) {
        const std::uint64_t start = end > chunk + record ? end - chunk - record : 0;
        const std::size_t length = std::size_t(end - start);
        if (file.readAt(bytes.data(), length, start, failure).value_or(0) != length)
            return std::nullopt;
        for (std::size_t at = length - record + 1; at-- > 0;) {
            const unsigned char *r = bytes.data() + at;
            if (std::memcmp(r, "PK\x05\x06", 4) != 0)
                continue;
            const std::uint64_t offset = start + at;
            const std::uint64_t archiveEnd = offset + record + little(r + 20, 2);
            const std::uint64_t directorySize = little(r + 12, 4);
            std::uint64_t directory = little(r + 16, 4);
            if (archiveEnd > file.size())
                continue;
            // Zip64: the locator before the record names the real end record,
            // also where the record's own fields still hold their values (as
            // some tools write them when only the count of entries overflows).
            unsigned char locator[20] = {};
            if (offset >= 20 && file.readAt(locator, 20, offset - 20, failure).value_or(0) == 20
                && std::memcmp(locator, "PK\x06\x07", 4) == 0) {
                const std::uint64_t zip64End = little(locator + 8, 8);
                unsigned char end64[56] = {};
                if (file.readAt(end64, 56, zip64End, failure).value_or(0) != 56
                    || std::memcmp(end64, "PK\x06\x06", 4) != 0)
                    continue;
                directory = little(end64 + 48, 8);
                if (directory + little(end64 + 40, 8) != zip64End)
                    continue;
            } else if (directory == 0xffffffffu || directory + directorySize != offset) {
                continue;
            }
            if (little(r + 10, 2) == 0 || hasAt(file, directory, "PK\x01\x02"))
                return archiveEnd;
        }
        if (start == 0)
            break;
        end = start + record - 1;
    }
    return std::nullopt;
}

std::string readableBytes(std::uint64_t bytes)
{
    if (bytes < 1024 * 1024)
        return std::to_string(bytes) + " bytes";
    char text[48];
    std::snprintf(text, sizeof text, "%llu bytes (%.1f MiB)", (unsigned long long)bytes, double(bytes) / (1024 * 1024));
    return text;
}

// Methods every build of libarchive this program links reads, told by the
// header alone: stored, and deflate where libarchive has zlib.
bool readableByItsName(const std::string &method)
{
    static const bool deflate = archive_zlib_version() != nullptr;
    return method == "uncompressed" || (method == "deflation" && deflate);
}

} // namespace

std::string oneSentence(std::string_view message)
{
    std::string line;
    bool broken = false;
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            broken = true;
            continue;
        }
        if (broken) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '.' || line.back() == ';'))
                line.pop_back();
            if (!line.empty())
                line += "; ";
            broken = false;
        }
        if (c == ' ' && !line.empty() && line.ends_with("; "))
            continue;
        line += c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    return line.empty() ? "unknown error" : line;
}

ArchiveReader::ArchiveReader(const platform::ArchiveFile &file) : m_source(sourceOf(file)), m_archive(archive_read_new())
{
    archive_read_support_format_zip_seekable(m_archive);
    if (openSource(m_archive, *m_source, true) == ARCHIVE_OK)
        return;
    if (!m_source->failure.empty()) {
        m_problem = Problem::Unreadable;
        m_reason = "cannot read the archive (" + m_source->failure + ")";
        return;
    }
    switch (howItStarts(file)) {
    case Start::EmptyZip:
        m_brokenOff = true; // nothing to read: no entries
        break;
    case Start::Entry:
        // A whole archive that is the file's last bytes has nothing after it
        // to blame: libarchive refused its end record for another reason.
        if (const std::optional<std::uint64_t> end = endOfWholeArchive(file); end && *end < file.size()) {
            m_problem = Problem::Damaged;
            m_reason = "junk after the end of a whole archive: " + readableBytes(file.size() - *end)
                     + " that are not part of it follow its last record (the server sent more than the archive)";
            break;
        }
        m_problem = Problem::Truncated;
        m_reason = "cut short: the end of the archive is missing (download it again)";
        break;
    case Start::NotZip:
        m_problem = Problem::NotZip;
        m_reason = "not a zip archive";
        break;
    }
}

// Read at the first name that needs them: an archive of many such names
// costs one read of its central directory, not one each.
const std::vector<std::string> &ArchiveReader::rawNamesOnce()
{
    if (!m_rawNames)
        m_rawNames = rawNames(*m_source->file);
    return *m_rawNames;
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
    const std::optional<std::string> stored = storedName(entry);
    m_current.storedName = stored ? *stored : unreadableName(rawNamesOnce(), m_index);
    ++m_index;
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
        std::string why = "not UTF-8, though its header says it is";
        m_current.missionName = stored ? flattenedName(*stored, &why) : std::nullopt;
        if (!m_current.missionName) {
            m_current.problem = Problem::UnusableName;
            m_current.reason = "unusable file name: " + why;
        } else if (archive_entry_is_encrypted(entry)) {
            m_current.problem = Problem::Encrypted;
            m_current.reason = "encrypted: it needs a password, which pkunzip cannot take";
        } else if (!readableByItsName(m_current.method)) {
            classifyFile(m_current);
        }
    }
    return m_current;
}

// Reads the file's first block now: for a method other than stored and
// deflate, libarchive tells only then whether it can read it.
void ArchiveReader::classifyFile(EntryCheck &entry)
{
    m_firstStatus = readBlock(m_firstBlock);
    m_firstRead = true;
    if (m_firstStatus == ARCHIVE_FAILED && archive_errno(m_archive) == formatError) {
        entry.problem = Problem::UnsupportedMethod;
        entry.reason = "compressed with " + unreadableMethod(entry.method, archiveError(m_archive))
                       + ", a method pkunzip cannot read";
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
    if (!m_source->failure.empty()) {
        m_brokenOff = true;
        return {Problem::Unreadable, "cannot read the archive (" + m_source->failure + ")", false};
    }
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
