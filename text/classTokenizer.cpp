#include "text/classTokenizer.h"

#include "common/checked16.h"
#include "common/failures.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qsizetype maxPosition = std::numeric_limits<qint16>::max();

QStringView delimiterSet(QStringView toklist)
{
    return toklist.isEmpty() ? classTokenizer::defaultDelimiters : toklist;
}

QStringView delimiterSet(const std::optional<QString> &toklist)
{
    return toklist ? delimiterSet(QStringView(*toklist)) : classTokenizer::defaultDelimiters;
}

qsizetype characterIndex(QStringView s, char16_t c)
{
    return tokenizerDetail::characterIndex(s.utf16(), s.size(), c);
}

// Index of the first character of s that is in set, or -1. Kept out of
// line, so that the searches for one character stay small.
Q_NEVER_INLINE qsizetype firstOfSet(QStringView s, QStringView set)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (set.contains(s[i]))
            return i;
    }
    return -1;
}

qsizetype firstDelimiter(QStringView s, QStringView set)
{
    return set.size() == 1 ? characterIndex(s, set.front().unicode()) : firstOfSet(s, set);
}

// Occurrences of c in s. The hits of each of eight lanes are summed in 16
// bits over blocks of 256 characters, which the compiler turns into one vector
// compare and subtract per eight characters: the count runs over whole
// documents.
qsizetype characterCount(QStringView s, char16_t c)
{
    constexpr qsizetype block = 256;
    constexpr int lanes = 8;
    const char16_t *const chars = s.utf16();
    const qsizetype n = s.size();
    qsizetype count = 0;
    qsizetype i = 0;
    for (; i + block <= n; i += block) {
        quint16 hits[lanes] = {};
        for (qsizetype j = 0; j < block; j += lanes) {
            for (int k = 0; k < lanes; ++k)
                hits[k] += chars[i + j + k] == c;
        }
        for (const quint16 h : hits)
            count += h;
    }
    for (; i < n; ++i)
        count += chars[i] == c;
    return count;
}

qsizetype delimiterCount(QStringView s, QStringView set)
{
    if (set.size() == 1)
        return characterCount(s, set.front().unicode());
    qsizetype count = 0;
    for (const QChar c : s) {
        if (set.contains(c))
            ++count;
    }
    return count;
}

// Index of the delimiter that ends the first token of s, or -1 when there is
// none. Its 1-based position must fit 16 bits.
qsizetype tokenEnd(QStringView s, QStringView set)
{
    const qsizetype index = firstDelimiter(s, set);
    if (index >= maxPosition)
        tokenizerDetail::tokenEndOverflow();
    return index;
}

} // namespace

qint16 classTokenizer::TokenCount(const QString &s, const std::optional<QString> &toklist) const
{
    if (s.size() >= maxPosition)
        throw OverflowFailure();
    return checked16::narrow(delimiterCount(s, delimiterSet(toklist)) + 1);
}

bool classTokenizer::hasTokens(const QString &s, const std::optional<QString> &toklist) const
{
    if (s.size() > maxPosition)
        throw OverflowFailure();
    if (firstDelimiter(s, delimiterSet(toklist)) >= 0)
        return true;
    if (s.size() == maxPosition)
        throw OverflowFailure();
    return false;
}

QString classTokenizer::nextToken(QString &s, const QString &toklist) const
{
    QStringView rest = s;
    const QStringView token = nextToken(rest, toklist);
    if (rest.size() == s.size())
        return s;
    QString taken = token.toString();
    s.remove(0, s.size() - rest.size());
    return taken;
}

QString classTokenizer::pipeToken(QString &s) const
{
    return nextToken(s, QStringLiteral("|"));
}

QStringView classTokenizer::nextToken(QStringView &s, QStringView toklist) const
{
    const qsizetype end = tokenEnd(s, delimiterSet(toklist));
    if (end < 0)
        return s;
    const QStringView token = s.first(end);
    s = s.sliced(end + 1);
    return token;
}

void tokenizerDetail::tokenEndOverflow()
{
    throw OverflowFailure();
}

QString classTokenizer::nTokens(qint64 startPos, qint16 numTokens, const QString &s,
                                const std::optional<QString> &toklist, std::optional<qint64> TokCount) const
{
    const qint16 known = TokCount ? checked16::narrow(*TokCount) : TokenCount(s, toklist);
    // last = startPos + numTokens - 1, compared in full width before it is
    // narrowed, and arranged so that no startPos can overflow the sum.
    const qint64 span = qint64(numTokens) - 1;
    if (qint64(known) - span < startPos)
        return {};
    if (startPos < qint64(std::numeric_limits<qint16>::min()) - span)
        throw OverflowFailure();
    const qint16 last = qint16(startPos + span);
    if (last == maxPosition)
        throw OverflowFailure();

    // A view stands for the private copy that nextToken shortens: the same
    // tokens, without copying the rest of the text for each one. Once no
    // delimiter is left, every further token is that rest: it is not searched
    // again.
    const QStringView set = delimiterSet(toklist);
    QStringView rest = s;
    bool restIsLastToken = false;
    QString result;
    for (qint16 i = 1; i <= last; ++i) {
        QStringView token = rest;
        if (!restIsLastToken) {
            const qsizetype before = rest.size();
            token = nextToken(rest, set);
            restIsLastToken = rest.size() == before;
        }
        if (i >= startPos)
            result = appendToken(std::move(result), token, u"|");
    }
    if (!result.isEmpty())
        result.remove(0, 1);
    return result;
}

QString classTokenizer::lfTokens(qint64 LineToGet, const QString &s, std::optional<qint64> TokCount) const
{
    return nTokens(LineToGet, 1, s, QStringLiteral("\n"), TokCount);
}

QString classTokenizer::nthToken(const QString &s, qint16 pos, const std::optional<QString> &toklist,
                                 std::optional<qint64> rettok) const
{
    return nTokens(pos, 1, s, toklist, rettok);
}

QString classTokenizer::appendToken(QString text, QStringView token, QStringView separator)
{
    text += separator;
    text += token;
    return text;
}
