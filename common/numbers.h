#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// One number grammar for every conversion, whatever the user's locale:
//   [+|-] ( digits [ . [digits] ] | . digits ) [ (e|E) [+|-] digits ]
// so "5.", ".5" and "5.e3" are numbers, "." and "e3" are not. No thousands
// separators, no hexadecimal. No conversion allocates memory.
namespace numbers {

// The whole text as a number; spaces, tabs, CR and LF around it are allowed.
// Empty when the text is not a number as a whole.
std::optional<double> parseWhole(QStringView text);

// The whole text converted to a 16-bit integer: nearest integer, an exact half
// to the even neighbour. Throws TypeMismatchFailure when the text is not a
// number, OverflowFailure when the result lies outside -32768..32767.
qint16 toInt16(QStringView text);

// The value of the number at the start of the text: leading spaces, tabs and
// line feeds skipped, reading stops at the first character that cannot
// continue the number; 0 when the text does not start with one.
double leadingValue(QStringView text);

// Nearest integer, halves to even; OverflowFailure outside the 16-bit range.
qint16 roundToInt16(double value);

} // namespace numbers
