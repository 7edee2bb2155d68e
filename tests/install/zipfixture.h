#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

struct ZipEntry {
    enum Kind { File, Folder, Link };
    QByteArray name;
    QByteArray data; // a file's bytes, or a link's target
    Kind kind = File;
};
Q_DECLARE_METATYPE(QList<ZipEntry>)

inline ZipEntry zipFile(QByteArray name, QByteArray data)
{
    return {std::move(name), std::move(data), ZipEntry::File};
}
inline ZipEntry zipFolder(QByteArray name)
{
    return {std::move(name), {}, ZipEntry::Folder};
}
inline ZipEntry zipLink(QByteArray name, QByteArray target)
{
    return {std::move(name), std::move(target), ZipEntry::Link};
}

// A zip archive holding the entries in order, names stored exactly as given.
QByteArray makeZip(const QList<ZipEntry> &entries, bool compressed = true);

// Offset in `zip` of the first data byte of entry `index`, found through the
// central directory.
qsizetype entryDataOffset(const QByteArray &zip, int index);

// Rewrites the uncompressed size that entry `index` declares, in its local
// header and in the central directory; its data stays as it is.
void declareSize(QByteArray &zip, int index, quint32 size);

// A copy of `zip` with a 16-bit field of every entry set, at `centralOffset`
// in its central directory record and at `localOffset` in its local header.
QByteArray withEntryField(QByteArray zip, qsizetype centralOffset, qsizetype localOffset, quint16 value);

// A copy of `zip` with every entry's name flagged as UTF-8 (general purpose
// bit 11), or not, whatever the locale that wrote it did.
QByteArray withNamesFlaggedUtf8(QByteArray zip, bool flagged);

// A copy of `zip` with a Zip64 end record and its locator between the
// central directory and the end record, whose fields keep their values: as
// Python's zipfile writes an archive of more than 65,535 entries.
QByteArray withZip64EndRecords(QByteArray zip);
