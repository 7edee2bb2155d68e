#include "ticker/tickerrenderer.h"

#include "common/checked16.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const MarkerChange *findMarker(const QList<MarkerChange> &markers, QChar character)
{
    for (const MarkerChange &change : markers) {
        if (change.marker == character)
            return &change;
    }
    return nullptr;
}

void apply(const MarkerChange &change, TickerSurface &surface)
{
    if (change.fontSize)
        surface.setFontSize(*change.fontSize);
    if (change.bold)
        surface.setBold(*change.bold);
    if (change.colour)
        surface.setTextColour(*change.colour);
}

} // namespace

QString tickerPlainText(const QString &text, const TickerProfile &profile)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar character : text) {
        if (findMarker(profile.markers, character))
            continue;
        plain += character == u'\r' ? QChar(u'\n') : character;
    }
    return plain;
}

void TickerRenderer::processPendingEvents()
{
    QCoreApplication::processEvents();
    // Inside the delivery of a posted event (the battle list's queued click)
    // the glib event loop sends no posted event that was already waiting
    // behind it, a window's repaint request among them, until something new
    // is posted: without this the panel stays unpainted to the end.
    QCoreApplication::sendPostedEvents();
}

TickerRenderer::TickerRenderer(Pump pump) : m_pump(std::move(pump)) {}

TickerOutcome TickerRenderer::render(const QString &text, const TickerProfile &profile) const
{
    // Handlers nested in the pumps may replace whatever the caller passed in;
    // this run keeps its own text and settings.
    const QString ownText = text;
    const TickerProfile own = profile;
    const qint16 length = checked16::narrow(ownText.size());
    TickerCounter &counter = *own.counter;
    const quint32 run = ++counter.newestRun;

    // The counter is read and written in place, never copied: nested runs of
    // the same profile share it.
    counter.position = 1;
    while (counter.position <= length) {
        const QChar character = ownText.at(counter.position - 1);
        for (const StopTest &stop : own.stopTests) {
            if (stop.isSet()) {
                if (stop.stopAction)
                    stop.stopAction();
                return TickerOutcome::Stopped;
            }
        }
        if (const MarkerChange *change = findMarker(own.markers, character)) {
            apply(*change, *own.surface);
        } else {
            own.surface->drawCharacter(character);
            // Read anew for every character: a change made inside the pumps
            // paces the next character, not this one.
            const int pumps = std::max<int>(own.pumpCount(), 0) + 1;
            for (int i = 0; i < pumps; ++i) {
                m_pump();
                // A newer run of this profile has taken the surface and the
                // counter over; going on would type this text's tail after it.
                if (counter.newestRun != run)
                    return TickerOutcome::Stopped;
            }
        }
        counter.position = checked16::add(counter.position, 1);
    }
    return TickerOutcome::Finished;
}
