#pragma once

#include "common/failures.h"

#include <QString>

#include <functional>

// "" when body returns normally, otherwise the name of the Failure it threw.
inline QString failureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Failure &failure) {
        return failure.name();
    }
    return {};
}
