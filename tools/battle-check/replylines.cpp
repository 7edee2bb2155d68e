/*
 * Maps a reply's lines to character positions and back, and finds the header lines a server put
 * first. The constructor records each line's start in rising order; the other methods index or
 * search that list and cut text only on request. The text is held by reference, so it must outlive
 * the ReplyLines object and stay unchanged.
 */
#include "replylines.h"

#include "catalogue/reception.h"

#include <algorithm>

ReplyLines::ReplyLines(const QString &text) : m_text(text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        m_starts.append(start);
        const qsizetype lineFeed = text.indexOf(u'\n', start);
        if (lineFeed < 0)
            break;
        // "a\nb" gives the starts 0 and 2, while "a\n" gives only 0: a final line feed opens no
        // further line.
        start = lineFeed + 1;
    }
}

QString ReplyLines::line(qint64 number) const
{
    if (number < 1 || number > count())
        return {};
    const qsizetype start = m_starts[number - 1];
    qsizetype end = m_text.indexOf(u'\n', start);
    if (end < 0)
        end = m_text.size();
    if (end > start && m_text[end - 1] == u'\r')
        --end;
    return m_text.sliced(start, end - start);
}

qint64 ReplyLines::lineAt(qsizetype position) const
{
    return std::upper_bound(m_starts.cbegin(), m_starts.cend(), position) - m_starts.cbegin();
}

qsizetype ReplyLines::startOf(qint64 number) const
{
    if (number < 1)
        return 0;
    return number > count() ? m_text.size() : m_starts[number - 1];
}

bool ReplyLines::endsInBareLineFeed(qint64 number) const
{
    if (number < 1 || number > count())
        return false;
    const qsizetype lineFeed = m_text.indexOf(u'\n', m_starts[number - 1]);
    return lineFeed >= 0 && (lineFeed == m_starts[number - 1] || m_text[lineFeed - 1] != u'\r');
}

std::optional<QString> ServerHeader::field(const ReplyLines &lines, QLatin1StringView name) const
{
    // Skips the status line, and the blank last line when the header has ended; in an unended
    // header the last line may still be a field.
    for (qint64 k = 2; k < linesBeforeDocument || (!ended && k <= linesBeforeDocument); ++k) {
        const QString line = lines.line(k);
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && QStringView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();
    }
    return std::nullopt;
}

ServerHeader findServerHeader(const QString &text)
{
    // The program's own reading of where the header ends.
    const reception::ReplyHeader found = reception::replyHeader(text);
    ServerHeader header;
    header.present = found.present;
    header.ended = found.ended;
    header.linesBeforeDocument = found.linesBeforeDocument;
    header.statusLine = found.statusLine;
    header.statusCode = found.statusCode;
    return header;
}
