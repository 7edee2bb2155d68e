#include "archivereader.h"

#include "entryname.h"
#include "windowsname.h"

#include <archive.h>
#include <archive_entry.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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
    if (const wchar_t *name = archive_entry_pathname_w(entry)) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
        if (length > 0) {
            std::string result(std::size_t(length), '\0');
            WideCharToMultiByte(CP_UTF8, 0, name, -1, result.data(), length, nullptr, nullptr);
            result.resize(std::size_t(length - 1));
            return result;
        }
    }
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

std::FILE *openForReading(const std::string &path)
{
#ifdef _WIN32
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

std::uint64_t little(const unsigned char *at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

bool readAt(std::FILE *file, std::uint64_t offset, std::vector<unsigned char> &bytes, std::size_t size)
{
    bytes.resize(size);
    return offset <= std::uint64_t(std::numeric_limits<long long>::max())
           && fseeko64(file, off64_t(offset), SEEK_SET) == 0 && std::fread(bytes.data(), 1, size, file) == size;
}

// The stored names as their bytes stand in the central directory, in the
// order of their local headers, which is the order libarchive's seekable
// reader gives the entries in. Empty when the directory cannot be read.
std::vector<std::string> rawNames(const std::string &path)
{
    std::vector<std::pair<std::uint64_t, std::string>> names;
    std::FILE *file = openForReading(path);
    if (!file)
        return {};
    std::vector<unsigned char> bytes;
    const auto done = [&file, &names] {
        std::fclose(file);
        std::stable_sort(names.begin(), names.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::string> ordered;
        for (auto &name : names)
            ordered.push_back(std::move(name.second));
        return ordered;
    };
    if (fseeko64(file, 0, SEEK_END) != 0)
        return done();
    const std::uint64_t size = std::uint64_t(ftello64(file));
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
std::string unreadableName(const std::string &path, std::size_t index)
{
    const std::vector<std::string> names = rawNames(path);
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

ArchiveReader::ArchiveReader(const std::string &path) : m_archive(archive_read_new()), m_path(path)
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
    const std::optional<std::string> stored = storedName(entry);
    m_current.storedName = stored ? *stored : unreadableName(m_path, m_index);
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
