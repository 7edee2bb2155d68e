/*
 * Narrows 64-bit values to 16 bits, throwing instead of wrapping: 32767 passes, 32768 throws.
 */
#include "common/checked16.h"

#include "common/failures.h"

#include <limits>

namespace checked16 {

qint16 narrow(qint64 value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw OverflowFailure();
    return static_cast<qint16>(value);
}

} // namespace checked16
