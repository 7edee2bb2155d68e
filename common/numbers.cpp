#include "common/numbers.h"

#include "common/checked16.h"
#include "common/failures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace numbers {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isSign(QChar c) { return c == u'+' || c == u'-'; }

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Length of the longest prefix of text that the grammar accepts; 0 when none.
qsizetype scanNumber(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && isSign(text[i]))
        ++i;
    const qsizetype integerStart = i;
    i = skipDigits(text, i);
    bool anyDigit = i > integerStart;
    if (i < n && text[i] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, i + 1);
        if (anyDigit || fractionEnd > i + 1) {
            anyDigit = true;
            i = fractionEnd;
        }
    }
    if (!anyDigit)
        return 0;
    qsizetype end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && isSign(text[j]))
            ++j;
        const qsizetype exponentEnd = skipDigits(text, j);
        if (exponentEnd > j)
            end = exponentEnd;
    }
    return end;
}

// Significant digits past these cannot move the nearest double (a halfway
// case has at most 767); a final 1 stands in for any non-zero ones left out.
constexpr qsizetype keptDigits = 800;
// Far beyond a double's range either way, and far from overflowing.
constexpr qint64 exponentLimit = 1'000'000'000;

// Room for a number rewritten as [-] digits, the stand-in digit, 'e' and a
// 64-bit exponent; a number as short as that is converted as written.
using AsciiBuffer = std::array<char, 1 + keptDigits + 1 + 1 + 20>;

double fromAscii(const char *first, const char *last, std::errc &error)
{
    if (*first == '+') // from_chars takes no plus sign
        ++first;
    double value = 0.0;
    error = std::from_chars(first, last, value).ec;
    return value;
}

// Converts a number of any length, or one beyond a double's range, by
// rewriting it as digits times a power of ten.
double rewrittenValue(QStringView number, AsciiBuffer &ascii)
{
    char *out = ascii.data();
    qsizetype i = 0;
    const bool negative = number[0] == u'-';
    if (isSign(number[0]))
        ++i;
    if (negative)
        *out++ = '-';
    char *const digits = out;
    qint64 shift = 0; // value = digits x 10^(shift + exponent)
    bool droppedNonZero = false;
    bool inFraction = false;
    for (; i < number.size() && (isDigit(number[i]) || number[i] == u'.'); ++i) {
        const QChar c = number[i];
        if (c == u'.') {
            inFraction = true;
        } else if (c == u'0' && out == digits) {
            shift -= inFraction ? 1 : 0; // a leading zero
        } else if (out - digits < keptDigits) {
            *out++ = char(c.unicode());
            shift -= inFraction ? 1 : 0;
        } else {
            droppedNonZero = droppedNonZero || c != u'0';
            shift += inFraction ? 0 : 1;
        }
    }
    if (out == digits)
        return negative ? -0.0 : 0.0;
    if (droppedNonZero) {
        *out++ = '1';
        --shift;
    }
    qint64 exponent = 0;
    if (i < number.size()) { // e or E, then at least one digit
        const bool negativeExponent = number[++i] == u'-';
        if (isSign(number[i]))
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i].unicode() - u'0'), exponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }
    const qint64 digitCount = out - digits;
    const qint64 power = std::clamp(shift + exponent, -exponentLimit, exponentLimit);
    *out++ = 'e';
    out = std::to_chars(out, ascii.data() + ascii.size(), power).ptr;

    std::errc error{};
    double value = fromAscii(ascii.data(), out, error);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: only the direction matters here.
        value = digitCount + power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

// Converts a text that scanNumber accepted in full, without allocating.
double valueOf(QStringView number)
{
    AsciiBuffer ascii;
    if (number.size() <= qsizetype(ascii.size())) {
        for (qsizetype i = 0; i < number.size(); ++i)
            ascii[std::size_t(i)] = char(number[i].unicode()); // the grammar admits ASCII only
        std::errc error{};
        const double value = fromAscii(ascii.data(), ascii.data() + number.size(), error);
        if (error == std::errc{})
            return value;
    }
    return rewrittenValue(number, ascii);
}

bool isSpaceAround(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool isLeadingSkip(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

} // namespace

std::optional<double> parseWhole(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceAround(text[start]))
        ++start;
    while (end > start && isSpaceAround(text[end - 1]))
        --end;
    const QStringView core = text.sliced(start, end - start);
    if (core.isEmpty() || scanNumber(core) != core.size())
        return std::nullopt;
    return valueOf(core);
}

qint16 roundToInt16(double value)
{
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        throw OverflowFailure();
    return checked16::narrow(static_cast<qint64>(rounded));
}

qint16 toInt16(QStringView text)
{
    const std::optional<double> value = parseWhole(text);
    if (!value)
        throw TypeMismatchFailure();
    return roundToInt16(*value);
}

double leadingValue(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isLeadingSkip(text[start]))
        ++start;
    const QStringView rest = text.sliced(start);
    const qsizetype length = scanNumber(rest);
    return length == 0 ? 0.0 : valueOf(rest.first(length));
}

} // namespace numbers
