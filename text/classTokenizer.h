#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <bit>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Splits texts into tokens. The object holds no data: every operation works on
// its arguments alone, and only nextToken and pipeToken change one (their s).
//
// Tokens are the pieces before, between and after delimiters, numbered from 1;
// empty pieces count, so a text with n delimiters has n + 1 tokens.
// Counts, positions and token numbers are 16-bit: leaving -32768..32767 throws
// OverflowFailure, as does a caller's count outside that range. The loops run
// on a 16-bit counter, so a loop that must step past 32767 fails too:
// TokenCount on 32,767 characters or more, hasTokens on more than 32,767 or on
// exactly 32,767 without a delimiter, and nTokens up to token 32,767.
//
// Choices where the behaviour was open:
// - toklist is always a set of delimiter characters. nextToken ends the token
//   at the first character of s found in the set and removes exactly that one
//   character, so taking and counting agree for delimiters of any length
//   ("ab" splits at every 'a' and every 'b', never at the pair only).
// - An omitted or empty toklist means the default set ":;,. \|/-&" in every
//   operation, taking included, so nTokens counts and takes alike.
// - lfTokens with TokCount omitted counts the lines itself, as nTokens does.
class classTokenizer {
public:
    // The default delimiter set: colon, semicolon, comma, full stop, space,
    // backslash, vertical bar, slash, hyphen-minus, ampersand.
    static constexpr QStringView defaultDelimiters = u":;,. \\|/-&";

    // The number of tokens in s.
    qint16 TokenCount(const QString &s, const std::optional<QString> &toklist = std::nullopt) const;

    // Whether s holds at least one delimiter character.
    bool hasTokens(const QString &s, const std::optional<QString> &toklist = std::nullopt) const;

    // The first token of s; s loses it and the one delimiter after it. When s
    // holds no delimiter, returns s whole and leaves it unchanged.
    QString nextToken(QString &s, const QString &toklist) const;

    // nextToken(s, "|").
    QString pipeToken(QString &s) const;

    // nextToken and pipeToken on a view of the caller's text: the same token
    // and the same shortening of s, with nothing copied.
    QStringView nextToken(QStringView &s, QStringView toklist) const;
    QStringView pipeToken(QStringView &s) const;

    // Tokens startPos to startPos + numTokens - 1 of s joined by "|", or the
    // empty text when the known count (TokCount when given, else counted) is
    // below the last of them. A TokCount larger than the real count makes
    // numbers past the end return the last token again.
    QString nTokens(qint64 startPos, qint16 numTokens, const QString &s,
                    const std::optional<QString> &toklist = std::nullopt,
                    std::optional<qint64> TokCount = std::nullopt) const;

    // Line LineToGet of s (cut at line feeds), or the empty text when TokCount
    // is below LineToGet.
    QString lfTokens(qint64 LineToGet, const QString &s, std::optional<qint64> TokCount = std::nullopt) const;

    // Token number pos of s: nTokens(pos, 1, s, toklist, rettok).
    QString nthToken(const QString &s, qint16 pos, const std::optional<QString> &toklist = std::nullopt,
                     std::optional<qint64> rettok = std::nullopt) const;

private:
    static QString appendToken(QString text, QStringView token, QStringView separator);
};

namespace tokenizerDetail {

// Index of the first c in chars[0, n), or -1. Inline, since the parse takes
// seven short fields per line: sixteen characters are compared at once, in
// two vector compares, so a short field ends within the first step; the last
// block overlaps the one before it, so that no read leaves the text.
Q_ALWAYS_INLINE qsizetype characterIndex(const char16_t *chars, qsizetype n, char16_t c) noexcept
{
    qsizetype i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i wanted = _mm_set1_epi16(short(c));
        // One bit pair per character of chars[at, at + 8).
        const auto hits = [&](qsizetype at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
            return quint32(_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted)));
        };
        for (; i + 16 <= n; i += 16) {
            if (const quint32 found = hits(i) | hits(i + 8) << 16)
                return i + std::countr_zero(found) / 2;
        }
        // 0 to 15 characters are left; those before i hold no c.
        const qsizetype left = n - i;
        if (left > 8) {
            const quint32 found = hits(i) | hits(n - 8) << (2 * (left - 8));
            return found ? i + std::countr_zero(found) / 2 : -1;
        }
        if (left > 0) {
            const quint32 found = hits(n - 8);
            return found ? n - 8 + std::countr_zero(found) / 2 : -1;
        }
        return -1;
    }
#endif
    for (; i < n; ++i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

// Throws OverflowFailure: a token ends past position 32,767.
[[noreturn]] void tokenEndOverflow();

} // namespace tokenizerDetail

Q_ALWAYS_INLINE QStringView classTokenizer::pipeToken(QStringView &s) const
{
    const qsizetype end = tokenizerDetail::characterIndex(s.utf16(), s.size(), u'|');
    if (end < 0)
        return s;
    if (end >= qsizetype(std::numeric_limits<qint16>::max()))
        tokenizerDetail::tokenEndOverflow();
    const QStringView token = s.first(end);
    s = s.sliced(end + 1);
    return token;
}
