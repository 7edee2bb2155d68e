#pragma once

#include <QChar>
#include <QColor>
#include <QtGlobal>

// What the ticker needs of a place to type into. The drawing state (position,
// colour, font) belongs to the surface and outlives any one rendering.
class TickerSurface {
public:
    virtual ~TickerSurface() = default;

    // Fills with the background colour and moves to the top-left corner;
    // colour and font stay as they are.
    virtual void clear() = 0;
    virtual void setTextColour(const QColor &colour) = 0;
    virtual void setFontSize(qreal points) = 0;
    virtual void setBold(bool bold) = 0;
    // Draws at the current position and moves right by the character's width;
    // U+000D instead moves to the left edge one line of the current font
    // further down. No wrapping: whatever falls outside is cut off.
    virtual void drawCharacter(QChar character) = 0;

protected:
    TickerSurface() = default;
    TickerSurface(const TickerSurface &) = default;
    TickerSurface &operator=(const TickerSurface &) = default;
};
