/*
 * Fills in the two profiles that TickerRenderer::render works from: surface, counter, markers,
 * pacing and stop tests. Surface, counter and unloading flag are held by address, so they must
 * outlive every run that uses a profile or a copy of it.
 */
#include "ticker/tickerprofile.h"

#include "common/modstuff.h"

namespace {

const QColor darkGreen(0, 128, 0);
const QColor brightGreen(0, 200, 0);
const QColor red(200, 0, 0);

StopTest stopWhenUnloading(const bool &unloading)
{
    // The address is captured, so each test reads the flag as it is at that moment, not as it was
    // when the profile was made.
    const bool *flag = &unloading;
    return {[flag] { return *flag; }, {}};
}

} // namespace

TickerProfile panelProfile(TickerSurface &picBInfo, TickerCounter &panelTickerPos,
                           const bool &unloading)
{
    TickerProfile profile;
    profile.surface = &picBInfo;
    profile.counter = &panelTickerPos;
    profile.markers = {
        {QChar(u'µ'), {}, {}, darkGreen},
        {QChar(u'×'), {}, {}, brightGreen},
    };
    profile.pumpCount = [] { return modStuff::tickerDelay; };
    profile.stopTests = {stopWhenUnloading(unloading)};
    return profile;
}

TickerProfile aboutProfile(TickerSurface &picAbout, TickerCounter &aboutTickerPos,
                           const bool &unloading, std::function<void()> hideAbout)
{
    TickerProfile profile;
    profile.surface = &picAbout;
    profile.counter = &aboutTickerPos;
    profile.markers = {
        {QChar(u'µ'), 9.0, true, red},
        {QChar(u'×'), {}, false, red},
        {QChar(u'~'), {}, {}, brightGreen},
    };
    profile.pumpCount = [] { return qint16(100); };
    profile.stopTests = {
        stopWhenUnloading(unloading),
        {[] { return modStuff::aboutClicked; },
         [hide = std::move(hideAbout)] {
             if (hide)
                 hide();
             // Reset, or the same click would stop the next run at its first character.
             modStuff::aboutClicked = false;
         }},
    };
    return profile;
}
