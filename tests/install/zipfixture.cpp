/*
 * makeZip has libarchive write an archive into a byte array; the other public functions read or
 * patch such finished bytes at fixed offsets of the zip layout. They reach an entry alike: from
 * the end record to the central directory, along its records to the index, and from there to the
 * local header. The input must therefore be a whole zip that has the entry.
 */
#include "zipfixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace {

la_ssize_t appendToByteArray(archive *, void *client, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(client)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// libarchive's codes fall as things get worse: 0 is fine, ARCHIVE_WARN is -20, ARCHIVE_FAILED -25.
// A warning therefore passes, and anything below it throws.
void check(int status, archive *a)
{
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(archive_error_string(a));
}

// Works from the highest byte down: 34 12 with size 2 gives 0x12, then 0x1234. The quint8 cast
// keeps bytes from 0x80 up from turning negative.
quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Overwrites in place and drops what does not fit: 0x12345 in 2 bytes is stored as 45 23.
void putLittleEndian(QByteArray &bytes, qsizetype at, quint32 value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Searches from the back, as file data may hold the same four bytes.
qsizetype endRecord(const QByteArray &zip)
{
    return zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

// Offset of entry `index`'s record in the central directory.
qsizetype centralRecord(const QByteArray &zip, int index)
{
    qsizetype central = littleEndian(zip, endRecord(zip) + 16, 4);
    // A record is 46 bytes plus its name, extra field and comment: with lengths 5, 24 and 0 the
    // next one starts 75 bytes on.
    for (int i = 0; i < index; ++i)
        central += 46 + littleEndian(zip, central + 28, 2) + littleEndian(zip, central + 30, 2)
            + littleEndian(zip, central + 32, 2);
    return central;
}

// Windows' libarchive stores every "\\" of a name as "/": each name is put
// back as given, in its central record and its local header.
void restoreBackslashes(QByteArray &zip, const QList<ZipEntry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray &name = entries.at(i).name;
        if (!name.contains('\\'))
            continue;
        const qsizetype central = centralRecord(zip, i);
        const qsizetype local = littleEndian(zip, central + 42, 4);
        for (const qsizetype at : {central + 46, local + 30}) {
            // Compared with both slashes made alike, so a name is written only over one that
            // matches it but for them. The length stays the same, so no offset moves.
            QByteArray stored = zip.mid(at, name.size());
            if (stored.replace('/', '\\') == QByteArray(name).replace('/', '\\'))
                zip.replace(at, name.size(), name);
        }
    }
}

} // namespace

QByteArray makeZip(const QList<ZipEntry> &entries, bool compressed)
{
    QByteArray zip;
    archive *a = archive_write_new();
    check(archive_write_set_format_zip(a), a);
    check(archive_write_set_options(a, compressed ? "zip:compression=deflate" : "zip:compression=store"), a);
    // Without this the last block is padded, and the zip would not end at its end record.
    check(archive_write_set_bytes_in_last_block(a, 1), a);
    check(archive_write_open(a, &zip, nullptr, appendToByteArray, nullptr), a);
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
        case ZipEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, e.data.size());
            break;
        case ZipEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.constData());
            break;
        }
        check(archive_write_header(a, entry), a);
        if (e.kind == ZipEntry::File && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the central directory and the end record, which restoreBackslashes needs.
    check(archive_write_close(a), a);
    archive_write_free(a);
    restoreBackslashes(zip, entries);
    return zip;
}

qsizetype entryDataOffset(const QByteArray &zip, int index)
{
    // The local header's own lengths count here, as its extra field may differ from the central
    // one.
    const qsizetype local = littleEndian(zip, centralRecord(zip, index) + 42, 4);
    return local + 30 + littleEndian(zip, local + 26, 2) + littleEndian(zip, local + 28, 2);
}

void declareSize(QByteArray &zip, int index, quint32 size)
{
    const qsizetype central = centralRecord(zip, index);
    putLittleEndian(zip, central + 24, size);
    putLittleEndian(zip, littleEndian(zip, central + 42, 4) + 22, size);
}

// For the compression method the offsets would be 10 and 8. A length that centralRecord adds up
// must not be changed this way, or the walk to the next entry goes astray.
QByteArray withEntryField(QByteArray zip, qsizetype centralOffset, qsizetype localOffset, quint16 value)
{
    const int entries = int(littleEndian(zip, endRecord(zip) + 10, 2));
    for (int i = 0; i < entries; ++i) {
        const qsizetype central = centralRecord(zip, i);
        putLittleEndian(zip, central + centralOffset, value, 2);
        putLittleEndian(zip, littleEndian(zip, central + 42, 4) + localOffset, value, 2);
    }
    return zip;
}

QByteArray withNamesFlaggedUtf8(QByteArray zip, bool flagged)
{
    constexpr quint32 utf8Flag = 0x0800;
    const int entries = int(littleEndian(zip, endRecord(zip) + 10, 2));
    for (int i = 0; i < entries; ++i) {
        const qsizetype central = centralRecord(zip, i);
        for (const qsizetype at : {central + 8, qsizetype(littleEndian(zip, central + 42, 4)) + 6}) {
            // The other flags stay: 0x0808 becomes 0x0008 when the names are unflagged.
            const quint32 flags = littleEndian(zip, at, 2);
            putLittleEndian(zip, at, flagged ? flags | utf8Flag : flags & ~utf8Flag, 2);
        }
    }
    return zip;
}

QByteArray withZip64EndRecords(QByteArray zip)
{
    const qsizetype end = endRecord(zip);
    const quint32 entries = littleEndian(zip, end + 10, 2);
    const quint32 centralSize = littleEndian(zip, end + 12, 4);
    const quint32 central = littleEndian(zip, end + 16, 4);
    // Each 64-bit field holds a value below 2^32: its high half stays zero.
    QByteArray record(56, '\0');
    record.replace(0, 4, QByteArray("PK\x06\x06", 4));
    putLittleEndian(record, 4, 44);
    putLittleEndian(record, 12, 45, 2);
    putLittleEndian(record, 14, 45, 2);
    putLittleEndian(record, 24, entries);
    putLittleEndian(record, 32, entries);
    putLittleEndian(record, 40, centralSize);
    putLittleEndian(record, 48, central);
    QByteArray locator(20, '\0');
    locator.replace(0, 4, QByteArray("PK\x06\x07", 4));
    putLittleEndian(locator, 8, quint32(end));
    putLittleEndian(locator, 16, 1);
    // The record starts where the end record did, hence the locator's offset. With end at 175, the
    // record lies at 175, the locator at 231 and the end record at 251; the central directory
    // before them does not move.
    zip.insert(end, record + locator);
    return zip;
}
