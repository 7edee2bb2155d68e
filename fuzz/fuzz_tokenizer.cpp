// Drives the seven tokenizer operations from one input and checks each result
// against a plain model of the operation. OverflowFailure is the operations'
// documented outcome on the 16-bit limits; anything else that escapes (another
// Failure, any other exception) or a result that disagrees is a finding.
//
// Input layout, so that seeds can be written by hand:
//   "<op> <flags> <a> <b> <c> <repeat>\n<s>\0<toklist>" (the texts split at U+0000)
// op 0..6 picks TokenCount, hasTokens, nextToken, pipeToken, nTokens, lfTokens,
// nthToken. flags: 1 = toklist given, 2 = count given (TokCount / rettok),
// 4 = texts are UTF-16LE instead of Windows-1252. a, b, c are the numbers the
// operation takes (startPos or pos or LineToGet, numTokens, the count). The
// part of s before its first U+0001 (all of s when it has none) is repeated
// `repeat` times, so that short inputs reach the 16-bit lengths.

#include "common/checked16.h"
#include "common/failures.h"
#include "common/windows1252.h"
#include "fuzz/finding.h"
#include "text/classTokenizer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

constexpr qsizetype maxTextLength = 70000;       // past every 16-bit limit
constexpr qint64 maxResultChars = qint64(1) << 24; // a repeated last token grows the result
constexpr qint64 maxModelWork = qint64(1) << 22;   // the model copies the text per token
constexpr qsizetype maxPosition = 32767;

enum Flags { TokListGiven = 1, CountGiven = 2, Utf16Texts = 4 };

struct Input {
    int op = 0;
    int flags = 0;
    qint64 a = 0, b = 0, c = 0;
    QString s;
    QString toklist;
};

QString decodeText(const QByteArray &bytes, bool utf16)
{
    if (!utf16)
        return windows1252::decode(bytes);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return text;
}

Input readInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype headerEnd = bytes.indexOf('\n');
    const QList<QByteArray> fields = bytes.left(headerEnd < 0 ? bytes.size() : headerEnd).split(' ');
    auto number = [&](int i) { return i < fields.size() ? fields[i].toLongLong() : 0; };

    Input in;
    in.op = int(qAbs(number(0) % 7));
    in.flags = int(number(1));
    in.a = number(2);
    in.b = number(3);
    in.c = number(4);
    const qint64 repeat = number(5);

    // The texts are decoded first and then split, so that a UTF-16 text can
    // hold zero bytes.
    const QString body = decodeText(headerEnd < 0 ? QByteArray() : bytes.sliced(headerEnd + 1),
                                    in.flags & Utf16Texts);
    const qsizetype split = body.indexOf(QChar(0));
    const QStringView sText = split < 0 ? QStringView(body) : QStringView(body).first(split);
    const qsizetype repeatEnd = sText.indexOf(QChar(1));
    QString repeated = (repeatEnd < 0 ? sText : sText.first(repeatEnd)).toString();
    if (repeat > 1 && !repeated.isEmpty())
        repeated = repeated.repeated(qsizetype(std::min<qint64>(repeat, maxTextLength / repeated.size())));
    if (repeatEnd >= 0)
        repeated += sText.sliced(repeatEnd + 1);
    in.s = std::move(repeated);
    in.s.truncate(maxTextLength);
    in.toklist = split < 0 ? QString() : body.sliced(split + 1);
    return in;
}

// What an operation gave: its text, or the overflow it reported.
struct Outcome {
    bool overflow = false;
    QString text;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

template <typename Operation>
Outcome outcomeOf(Operation operation)
{
    try {
        return {false, operation()};
    } catch (const OverflowFailure &) {
        return {true, {}};
    }
}

QStringView delimiterSet(const std::optional<QString> &toklist)
{
    return toklist && !toklist->isEmpty() ? QStringView(*toklist) : classTokenizer::defaultDelimiters;
}

qsizetype modelDelimiterCount(const QString &s, QStringView set)
{
    return std::count_if(s.begin(), s.end(), [&](QChar ch) { return set.contains(ch); });
}

qsizetype modelFirstDelimiter(const QString &s, QStringView set)
{
    const auto it = std::find_if(s.begin(), s.end(), [&](QChar ch) { return set.contains(ch); });
    return it == s.end() ? -1 : it - s.begin();
}

// nTokens as the algorithm reads: the known count, the bound test in full
// width, then one nextToken per token on a private copy, on a 16-bit counter.
Outcome modelNTokens(const classTokenizer &tokenizer, qint64 startPos, qint16 numTokens, const QString &s,
                     const std::optional<QString> &toklist, std::optional<qint64> count)
{
    return outcomeOf([&]() -> QString {
        qint16 known = 0;
        if (count) {
            known = checked16::narrow(*count);
        } else {
            if (s.size() >= maxPosition)
                throw OverflowFailure();
            known = qint16(modelDelimiterCount(s, delimiterSet(toklist)) + 1);
        }
        const __int128 last = __int128(startPos) + numTokens - 1;
        if (known < last)
            return {};
        const qint16 bound = checked16::narrow(qint64(last));
        if (bound == maxPosition) // the counter would step past 32767
            throw OverflowFailure();
        QString copy = s;
        QString result;
        for (qint16 i = 1; i <= bound; ++i) {
            const QString token = tokenizer.nextToken(copy, toklist.value_or(QString()));
            if (i >= startPos)
                result += u'|' + token;
        }
        if (!result.isEmpty())
            result.remove(0, 1);
        return result;
    });
}

// The model copies the text once per token; it is run where that stays cheap.
bool modelIsCheap(qint64 startPos, qint64 numTokens, qsizetype length)
{
    const __int128 last = std::clamp<__int128>(__int128(startPos) + numTokens - 1, 0, maxPosition);
    return qint64(last) * (length + 1) <= maxModelWork;
}

// A count larger than the real one repeats the last token once per extra
// number, so the text is shortened to keep the joined result bounded.
void boundRepeatedTokens(QString &s, qint64 startPos, qint64 numTokens, bool countGiven)
{
    if (!countGiven)
        return;
    const __int128 last = std::clamp<__int128>(__int128(startPos) + numTokens - 1, 1, maxPosition);
    if (qint64(last) * s.size() > maxResultChars)
        s.truncate(qsizetype(maxResultChars / qint64(last)));
}

void checkTokenCount(const classTokenizer &tokenizer, const Input &in, const std::optional<QString> &toklist)
{
    const Outcome got = outcomeOf([&] { return QString::number(tokenizer.TokenCount(in.s, toklist)); });
    Outcome expected{true, {}};
    if (in.s.size() < maxPosition)
        expected = {false, QString::number(modelDelimiterCount(in.s, delimiterSet(toklist)) + 1)};
    fuzzExpect(got == expected, "TokenCount disagrees with the delimiter count");
}

void checkHasTokens(const classTokenizer &tokenizer, const Input &in, const std::optional<QString> &toklist)
{
    const Outcome got = outcomeOf([&] { return QString::number(tokenizer.hasTokens(in.s, toklist)); });
    const bool found = modelFirstDelimiter(in.s, delimiterSet(toklist)) >= 0;
    Outcome expected{false, QString::number(found)};
    if (in.s.size() > maxPosition || (in.s.size() == maxPosition && !found))
        expected = {true, {}};
    fuzzExpect(got == expected, "hasTokens disagrees with a scan for a delimiter");
}

// nextToken and pipeToken: the token, the one removed delimiter and the new s
// give back the old s, and the token holds no delimiter.
void checkNextToken(const classTokenizer &tokenizer, const Input &in, bool pipe)
{
    const QString toklist = pipe ? QStringLiteral("|") : in.toklist;
    QString s = in.s;
    const Outcome got = outcomeOf([&] { return pipe ? tokenizer.pipeToken(s) : tokenizer.nextToken(s, toklist); });
    const qsizetype index = modelFirstDelimiter(in.s, delimiterSet(toklist));
    if (index >= maxPosition) {
        fuzzExpect(got.overflow && s == in.s, "nextToken: a delimiter past 32,767 must overflow");
        return;
    }
    fuzzExpect(!got.overflow, "nextToken overflowed below 32,767");
    if (index < 0) {
        fuzzExpect(got.text == in.s && s == in.s, "nextToken without a delimiter must return s and keep it");
        return;
    }
    fuzzExpect(got.text == in.s.left(index), "nextToken returned the wrong token");
    fuzzExpect(s == in.s.sliced(index + 1), "nextToken left the wrong rest of s");
}

void checkNTokens(const classTokenizer &tokenizer, Input &in, const std::optional<QString> &toklist,
                  std::optional<qint64> count)
{
    const qint16 numTokens = qint16(in.b);
    boundRepeatedTokens(in.s, in.a, numTokens, count.has_value());
    const Outcome got = outcomeOf([&] { return tokenizer.nTokens(in.a, numTokens, in.s, toklist, count); });
    if (modelIsCheap(in.a, numTokens, in.s.size()))
        fuzzExpect(got == modelNTokens(tokenizer, in.a, numTokens, in.s, toklist, count),
                   "nTokens disagrees with taking the tokens one by one");
}

void checkLfTokens(const classTokenizer &tokenizer, Input &in, std::optional<qint64> count)
{
    boundRepeatedTokens(in.s, in.a, 1, count.has_value());
    const Outcome got = outcomeOf([&] { return tokenizer.lfTokens(in.a, in.s, count); });
    if (modelIsCheap(in.a, 1, in.s.size()))
        fuzzExpect(got == modelNTokens(tokenizer, in.a, 1, in.s, QStringLiteral("\n"), count),
                   "lfTokens disagrees with taking the lines one by one");
}

void checkNthToken(const classTokenizer &tokenizer, Input &in, const std::optional<QString> &toklist,
                   std::optional<qint64> count)
{
    const qint16 pos = qint16(in.a);
    boundRepeatedTokens(in.s, pos, 1, count.has_value());
    const Outcome got = outcomeOf([&] { return tokenizer.nthToken(in.s, pos, toklist, count); });
    if (modelIsCheap(pos, 1, in.s.size()))
        fuzzExpect(got == modelNTokens(tokenizer, pos, 1, in.s, toklist, count),
                   "nthToken disagrees with taking the tokens one by one");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in = readInput(data, size);
    const classTokenizer tokenizer{};
    const std::optional<QString> toklist =
        in.flags & TokListGiven ? std::optional<QString>(in.toklist) : std::nullopt;
    const std::optional<qint64> count = in.flags & CountGiven ? std::optional<qint64>(in.c) : std::nullopt;

    switch (in.op) {
    case 0: checkTokenCount(tokenizer, in, toklist); break;
    case 1: checkHasTokens(tokenizer, in, toklist); break;
    case 2: checkNextToken(tokenizer, in, false); break;
    case 3: checkNextToken(tokenizer, in, true); break;
    case 4: checkNTokens(tokenizer, in, toklist, count); break;
    case 5: checkLfTokens(tokenizer, in, count); break;
    case 6: checkNthToken(tokenizer, in, toklist, count); break;
    }
    return 0;
}
