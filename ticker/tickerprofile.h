#pragma once

#include "ticker/tickersurface.h"

#include <QChar>
#include <QColor>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <optional>

// The position shared by every run of one profile, held by the main window
// for the whole run of the program. newestRun numbers the runs, so that a run
// can tell that a newer one of its profile started beneath it.
struct TickerCounter {
    qint16 position = 0;
    quint32 newestRun = 0;
};

// What a marker changes in the drawing state; unset parts stay as they are.
struct MarkerChange {
    QChar marker;
    std::optional<qreal> fontSize;
    std::optional<bool> bold;
    std::optional<QColor> colour;
};

// A flag that ends the run when found set, and what to do before returning.
struct StopTest {
    std::function<bool()> isSet;
    std::function<void()> stopAction; // may be empty: the run just returns
};

struct TickerProfile {
    TickerSurface *surface = nullptr;
    TickerCounter *counter = nullptr;
    QList<MarkerChange> markers;      // tested in this order
    std::function<qint16()> pumpCount; // read at each drawn character; one more pump follows
    QList<StopTest> stopTests;         // tested in this order, before the markers
};

// The battle information panel: labels (0,128,0), values (0,200,0), paced by
// modStuff::tickerDelay, stopped by unloading.
TickerProfile panelProfile(TickerSurface &picBInfo, TickerCounter &panelTickerPos,
                           const bool &unloading);

// The About credits: 101 pumps per character; stopped by unloading, then by
// modStuff::aboutClicked, which hides the window (hideAbout) and clears the flag.
TickerProfile aboutProfile(TickerSurface &picAbout, TickerCounter &aboutTickerPos,
                           const bool &unloading, std::function<void()> hideAbout);
