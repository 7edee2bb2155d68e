#pragma once

#include "app/frmmain.h"
#include "ticker/picturebox.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QImage>
#include <QString>

// The battle panel as one undisturbed rendering of this marked-up text
// leaves it, in a fresh picture of the panel's size and font.
inline QImage panelAlone(const frmMain &window, const QString &text)
{
    PictureBox box(window.picBInfo->size(), window.picBInfo->currentFont());
    TickerCounter counter;
    const bool unloading = false;
    box.clear();
    TickerRenderer([] {}).render(text, panelProfile(box, counter, unloading));
    return box.image().copy();
}
