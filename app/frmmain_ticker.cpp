// The battle information panel and the About credits.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "app/plaintooltip.h"
#include "common/checked16.h"
#include "common/modstuff.h"
#include "ticker/abouttext.h"
#include "ticker/frmabout.h"
#include "ticker/paneltext.h"
#include "ticker/picturebox.h"
#include "ticker/tickerrenderer.h"

#include <QAbstractEventDispatcher>

namespace {

// A number past the table's last slot (a list longer than the table) shows
// as a battle whose slot was never filled.
QString panelTextFor(const BattleCatalogue &catalogue, DivisionId id, qint16 number)
{
    static const BattleRecord neverFilled;
    const DivisionTable &table = catalogue.table(id);
    const BattleRecord &record =
        number >= 0 && std::size_t(number) < DivisionTable::slotCount ? table.records[std::size_t(number)]
                                                                        : neverFilled;
    return panelText(division(id).panelHeading, number, record.Title, record.Creator, record.Rating,
                     record.Vega, record.Plot);
}

} // namespace

// The renderers' pass through the event queue. A shut-down nested in a
// rendering asks the event loop to end; on Windows every later pass forgets
// that request, and the loop would wait for some other event before ending.
// Once shut down, each pass asks again.
std::function<void()> frmMain::tickerPump()
{
    return [this] {
        m_pump();
        if (unloading)
            if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->interrupt();
    };
}

void frmMain::lstBatNum_Click()
{
    const int position = lstBatNum->selectedPosition();
    if (position < 0)
        return;
    const qint16 number = checked16::add(checked16::narrow(position), 1);
    QString text;
    if (optBTypeHN->isChecked())
        text = panelTextFor(catalogue, DivisionId::HN, number);
    if (optBTypeUM->isChecked())
        text = panelTextFor(catalogue, DivisionId::UM, number);
    if (optBTypeSOLM->isChecked())
        text = panelTextFor(catalogue, DivisionId::SOLM, number);
    if (optBTypeFRS->isChecked())
        text = panelTextFor(catalogue, DivisionId::FRS, number);
    const TickerProfile profile = panelProfile(*picBInfo, panelTickerPos, unloading);
    // The panel cuts a long field at its edge; the tooltip holds it whole,
    // and so does the text assistive software reads, told once it is typed.
    const QString whole = tickerPlainText(text, profile);
    picBInfo->setToolTip(plainToolTip(whole));
    picBInfo->setAccessibleDescription(whole);
    picBInfo->clear();
    picBInfo->setReadableText(whole);
    TickerRenderer(tickerPump()).render(text, profile);
    if (!unloading)
        picBInfo->tellReadableText();
}

void frmMain::cmdAbout_Click()
{
    modStuff::aboutFinished = false;
    modStuff::aboutClicked = false;
    about->show();
    about->raise();
    about->picAbout->clear();
    const QString text = aboutText(modStuff::programVersion);
    const TickerProfile profile =
        aboutProfile(*about->picAbout, aboutTickerPos, unloading, [this] { about->hide(); });
    about->picAbout->setReadableText(tickerPlainText(text, profile));
    const TickerOutcome outcome = TickerRenderer(tickerPump()).render(text, profile);
    if (!unloading)
        about->picAbout->tellReadableText();
    if (outcome == TickerOutcome::Finished)
        modStuff::aboutFinished = true;
}

void frmMain::picAbout_Click()
{
    modStuff::aboutClicked = true;
    if (modStuff::aboutFinished) {
        about->picAbout->clear();
        about->picAbout->tellReadableText();
        about->hide();
    }
}
