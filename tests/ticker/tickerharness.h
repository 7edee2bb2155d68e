#pragma once

#include "recordingsurface.h"
#include "pumpscript.h"

#include "common/modstuff.h"
#include "ticker/abouttext.h"
#include "ticker/frmabout.h"
#include "ticker/paneltext.h"
#include "ticker/picturebox.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QList>

#include <memory>

// The ticker's share of the main window: the panel, the About window, the two
// counters and the unloading flag, with the three handlers written as the
// window writes them. The surfaces are wrapped in recorders so that a test
// sees what each rendering drew; the pump runs the test's script, so
// handlers can be run nested at a chosen character.
class TickerHarness {
public:
    struct Battle {
        QString heading;
        qint16 number;
        QString title, creator, rating, vega, plot;
    };

    TickerHarness()
    {
        modStuff::programVersion = QStringLiteral("2.3");
        modStuff::tickerDelay = 0;
        modStuff::aboutClicked = false;
        modStuff::aboutFinished = false;
        about->setWindowTitle(QStringLiteral("About Orrim Battle Installer v2.3"));
        QObject::connect(about.get(), &frmAbout::picAboutClicked, [this] { picAbout_Click(); });
    }

    static QFont panelFont()
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(8.25);
        return font;
    }

    std::unique_ptr<PictureBox> picBInfo = std::make_unique<PictureBox>(QSize(267, 122), panelFont());
    std::unique_ptr<frmAbout> about = std::make_unique<frmAbout>();
    RecordingSurface panel{picBInfo.get()};
    RecordingSurface credits{about->picAbout};
    TickerCounter panelTickerPos;
    TickerCounter aboutTickerPos;
    bool unloading = false;

    PumpScript script;
    bool processEventsToo = false; // also pump the real event queue
    TickerRenderer renderer{[this] {
        panel.notePump();
        credits.notePump();
        script.run();
        if (processEventsToo)
            TickerRenderer::processPendingEvents();
    }};

    // Outcomes in the order the renderings returned.
    QList<TickerOutcome> panelOutcomes;
    QList<TickerOutcome> aboutOutcomes;

    void lstBatNum_Click(const Battle &battle)
    {
        const QString text = panelText(battle.heading, battle.number, battle.title,
                                       battle.creator, battle.rating, battle.vega, battle.plot);
        panel.clear();
        panelOutcomes << renderer.render(text, panelProfile(panel, panelTickerPos, unloading));
    }

    void cmdAbout_Click()
    {
        modStuff::aboutFinished = false;
        modStuff::aboutClicked = false;
        about->show();
        credits.clear();
        frmAbout *window = about.get();
        const TickerOutcome outcome = renderer.render(
            aboutText(modStuff::programVersion),
            aboutProfile(credits, aboutTickerPos, unloading, [window] { window->hide(); }));
        aboutOutcomes << outcome;
        if (outcome == TickerOutcome::Finished)
            modStuff::aboutFinished = true;
    }

    void picAbout_Click()
    {
        modStuff::aboutClicked = true;
        if (modStuff::aboutFinished) {
            credits.clear();
            about->hide();
        }
    }

    // Quit as the main window's unload does it, and then some: the windows
    // are destroyed at once, so that a rendering that touched them afterwards
    // would be caught by the address sanitizer.
    void quitAndDestroyWindows()
    {
        unloading = true;
        about.reset();
        picBInfo.reset();
    }
};
