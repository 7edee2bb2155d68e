#pragma once

#include "ticker/tickerprofile.h"

#include <QString>

#include <functional>

enum class TickerOutcome { Finished, Stopped };

// A marked-up text as plain text, what a rendering of it shows whole: the
// profile's markers dropped, each carriage return a line feed.
QString tickerPlainText(const QString &text, const TickerProfile &profile);

// The counter is 16-bit: a text renders fully only up to this length.
inline constexpr qsizetype longestTickerText = 32766;

// Types a marked-up text into the profile's surface one character at a time,
// pumping the event queue after each drawn character; any handler, another
// rendering included, may run inside those pumps.
class TickerRenderer {
public:
    using Pump = std::function<void()>;

    // Handles every pending event, repaints included, posted ones too: one
    // QCoreApplication::processEvents(), then whatever that left posted.
    static void processPendingEvents();

    explicit TickerRenderer(Pump pump = processPendingEvents);

    // The caller clears the surface first. Finished when the end of the text
    // was reached; Stopped when a stop test fired or a newer run of the same
    // profile started inside this one's pumps (this run then draws no more).
    // A text longer than 32767 characters, or a counter pushed past 32767, is
    // an OverflowFailure.
    TickerOutcome render(const QString &text, const TickerProfile &profile) const;

private:
    Pump m_pump;
};
