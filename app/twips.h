#pragma once

#include <QRect>

// Places and sizes are designed in twips, 15 to the pixel at 96 dots per inch.
inline int twipsToPixels(int twips) { return (twips + 7) / 15; }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}
