#pragma once

#include <QtGlobal>

// Counts, positions and the delay are 16-bit signed values; leaving the range
// is an overflow failure, never a wrap.
namespace checked16 {

// Throws OverflowFailure when value lies outside -32768..32767.
qint16 narrow(qint64 value);

inline qint16 add(qint16 a, qint16 b) { return narrow(qint64(a) + qint64(b)); }
inline qint16 subtract(qint16 a, qint16 b) { return narrow(qint64(a) - qint64(b)); }

} // namespace checked16
