#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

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
