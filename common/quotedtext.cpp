/*
 * Renders text for a message by quoting a bounded prefix character by character, then counting the
 * rest.
 */
#include "common/quotedtext.h"

namespace {

constexpr qsizetype longestQuoted = 40;

QString shown(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
        return QStringLiteral("[LF]");
    case u'\r':
        return QStringLiteral("[CR]");
    case u'\t':
        return QStringLiteral("[TAB]");
    default:
        break;
    }
    // Pads to two lower-case hex digits: U+0001 gives [0x01], U+007F gives [0x7f].
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return QStringLiteral("[0x%1]").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return QString(c);
}

} // namespace

QString quotedText(QStringView text)
{
    QString quoted(u'"');
    for (const QChar c : text.first(qMin(text.size(), longestQuoted)))
        quoted += shown(c);
    quoted += u'"';
    // Zero or negative when nothing was cut, so neither suffix applies; 42 characters leave 2.
    const qsizetype left = text.size() - longestQuoted;
    if (left == 1)
        quoted += QStringLiteral(" (and 1 more character)");
    if (left > 1)
        quoted += QStringLiteral(" (and %1 more characters)").arg(left);
    return quoted;
}
