/*
 * Cuts a reply into numbered lines and finds where the server's header ends. The constructor
 * records only where each line starts; the other methods work from those positions and the
 * original text. findServerHeader builds on them, and ServerHeader::field then reads single header
 * values.
 */
#include "replylines.h"

#include <QRegularExpression>

#include <algorithm>

// Keeps a reference to the text, which must outlive this object and stay unchanged. "a\n\nb" gives
// starts 0, 2 and 3; an empty text has no lines, and a final line feed starts no further one.
ReplyLines::ReplyLines(const QString &text) : m_text(text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        m_starts.append(start);
        const qsizetype lineFeed = text.indexOf(u'\n', start);
        if (lineFeed < 0)
            break;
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
    // The end > start test keeps an empty line from looking at the character before it.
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
    // In an ended header the last line is the blank one and is skipped; in an unended one it is a
    // header line and is read too.
    for (qint64 k = 2; k < linesBeforeDocument || (!ended && k <= linesBeforeDocument); ++k) {
        const QString line = lines.line(k);
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && QStringView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();
    }
    return std::nullopt;
}

ServerHeader findServerHeader(const ReplyLines &lines)
{
    ServerHeader header;
    const QString first = lines.line(1);
    header.present = first.startsWith(QLatin1String("HTTP/"));
    if (!header.present)
        return header;
    header.statusLine = first;
    // The code must be exactly three digits followed by a space or the line's end. Otherwise the
    // header still counts as present, but without a status code.
    static const QRegularExpression status(QStringLiteral("^HTTP/[0-9]+(?:\\.[0-9]+)? +([0-9]{3})(?: |$)"));
    const QRegularExpressionMatch match = status.match(first);
    if (match.hasMatch())
        header.statusCode = match.captured(1).toInt();
    for (qint64 k = 2; k <= lines.count(); ++k) {
        // line() has dropped the carriage return, so CR LF and a bare LF both count as blank; a
        // line of spaces does not.
        if (lines.line(k).isEmpty()) {
            header.ended = true;
            header.linesBeforeDocument = k;
            return header;
        }
    }
    header.linesBeforeDocument = lines.count();
    return header;
}
