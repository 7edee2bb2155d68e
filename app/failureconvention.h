#pragma once

#include "common/failures.h"

#include <functional>
#include <utility>

// A failure that escapes a handler or start-up is reported once, in a message
// box that names it, and the program ends at once with a non-zero status:
// shut-down does not run and no rendering further down the stack goes on.
namespace failureconvention {

using Reporter = std::function<void(const Failure &)>;

// Replaces the message box (tests). The program still ends after it returns.
void setReporter(Reporter reporter);

[[noreturn]] void endWithFailure(const Failure &failure);

// True once a failure is being reported: handlers that the message box's own
// event loop would run must do nothing then.
bool isEnding();

// Runs one handler body under the convention.
template <typename Body>
void guarded(Body &&body)
{
    if (isEnding())
        return;
    try {
        std::forward<Body>(body)();
    } catch (const Failure &failure) {
        endWithFailure(failure);
    }
}

} // namespace failureconvention
