#include "common/numbers.h"

#include "common/checked16.h"
#include "common/failures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace numbers {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Length of the longest prefix of text that the grammar accepts; 0 when none.
qsizetype scanNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    if (i == digitsStart)
        return 0;
    qsizetype end = i;
    if (i + 1 < n && text[i] == u'.' && isDigit(text[i + 1])) {
        i += 2;
        while (i < n && isDigit(text[i]))
            ++i;
        end = i;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            end = j;
        }
    }
    return end;
}

// Converts a text that scanNumber accepted in full.
double valueOf(QStringView number)
{
    // Numbers are short: convert on the stack, no allocation per field.
    std::array<char, 64> small{};
    std::string large;
    char *ascii = small.data();
    if (number.size() > qsizetype(small.size())) {
        large.resize(std::size_t(number.size()));
        ascii = large.data();
    }
    for (qsizetype i = 0; i < number.size(); ++i)
        ascii[i] = char(number[i].unicode()); // the grammar admits ASCII only
    const char *const end = ascii + number.size();
    const char *first = *ascii == '+' ? ascii + 1 : ascii; // from_chars takes no plus sign
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, end, value);
    Q_UNUSED(ptr);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: only the direction matters here.
        const bool negative = *ascii == '-';
        const char *e = std::find_if(static_cast<const char *>(ascii), end, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e != end && e + 1 != end && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
    }
    return value;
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
