// A document saved in another encoding than the program reads: it takes
// every byte for one Windows-1252 character.
#include "checks.h"

#include "common/windows1252.h"

using namespace findingtext;

namespace {

const QString byteOrderMark = QStringLiteral("\u00EF\u00BB\u00BF"); // EF BB BF read as Windows-1252

// The length of a well-formed UTF-8 sequence of two to four bytes at `at`; 0
// when none starts there.
qsizetype utf8SequenceAt(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype k) { return k < bytes.size() ? int(quint8(bytes[k])) : 0; };
    const auto follows = [&byte](qsizetype k, int low = 0x80, int high = 0xBF) {
        return byte(k) >= low && byte(k) <= high;
    };
    const int lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const int low = lead == 0xE0 ? 0xA0 : 0x80;
        const int high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        return follows(at + 1, low, high) && follows(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const int low = lead == 0xF0 ? 0x90 : 0x80;
        const int high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    }
    return 0;
}

void checkByteOrderMark(Report &report, const QString &text, const ReplyLines &lines, qint64 firstLine)
{
    if (!QStringView(text).sliced(lines.startOf(firstLine)).startsWith(byteOrderMark))
        return;
    const QString stamp = firstLine == stampLineNumber && report.stampSet
                              ? QStringLiteral(", and the stamp three characters on: members see %1")
                                    .arg(quoted(report.stamp))
                              : QString();
    error(report, QStringLiteral("byte-order-mark"), firstLine,
          QStringLiteral("the document starts with a byte-order mark, the bytes EF BB BF that an editor saving "
                         "UTF-8 puts first: members see %1 in front of its first line%2; save binfo.txt as "
                         "Windows-1252 without a byte-order mark")
              .arg(quoted(byteOrderMark), stamp));
}

// Text saved as UTF-8: sequences of bytes that UTF-8 reads as one character
// and Windows-1252 as several. Every byte is some Windows-1252 character, so
// this is the sign of it. Two bytes count only as a character Windows-1252
// has (the file then meant it): a "×" before a "µ" is such a pair of bytes
// by chance, for a character no Windows-1252 text can mean.
void checkUtf8Text(Report &report, const QString &text, const ReplyLines &lines, qint64 firstLine)
{
    qsizetype start = lines.startOf(firstLine);
    if (QStringView(text).sliced(start).startsWith(byteOrderMark))
        start += byteOrderMark.size();
    const std::optional<QByteArray> bytes = windows1252::encode(QStringView(text).sliced(start));
    if (!bytes)
        return;
    QList<qint64> found;
    QStringList examples;
    for (qsizetype at = 0; at < bytes->size(); ++at) {
        const qsizetype length = utf8SequenceAt(*bytes, at);
        if (length == 0)
            continue;
        const QString meant = QString::fromUtf8(bytes->sliced(at, length));
        if (length == 2 && !windows1252::canEncode(meant))
            continue;
        const qint64 line = lines.lineAt(start + at);
        if (found.isEmpty() || found.last() != line) // positions ascend, and so do their lines
            found << line;
        const QString example = QStringLiteral("%1 where it means %2")
                                    .arg(quoted(text.sliced(start + at, length)), quoted(meant));
        if (examples.size() < 3 && !examples.contains(example))
            examples << example;
        at += length - 1;
    }
    if (found.isEmpty())
        return;
    error(report, QStringLiteral("utf-8-text"), found.first(),
          QStringLiteral("%1 %2 text saved as UTF-8, which the program reads byte by byte as Windows-1252: members "
                         "see %3; save binfo.txt as Windows-1252 (\"Western\"), not as UTF-8")
              .arg(lineSpans(found), found.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"),
                   examples.join(QStringLiteral(", "))));
}

} // namespace

void checkEncoding(Report &report, const QString &text, const ReplyLines &lines)
{
    const ServerHeader &header = report.header;
    // An error page's text is none of the list's.
    if ((header.present && !header.ended) || !statusAcceptsList(report))
        return;
    const qint64 firstLine = header.present ? header.linesBeforeDocument + 1 : 1;
    if (firstLine > lines.count())
        return;
    checkByteOrderMark(report, text, lines, firstLine);
    checkUtf8Text(report, text, lines, firstLine);
}
