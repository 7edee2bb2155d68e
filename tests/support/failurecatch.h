#pragma once

#include "common/failures.h"

#include <QString>

#include <functional>

// "" when body returns normally, otherwise what the message box says of the
// Failure it threw: its name, and its detail under it.
inline QString failureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}
