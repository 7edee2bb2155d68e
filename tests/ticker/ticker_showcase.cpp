// A window to look at: the battle panel and the About credits, typed by the
// real renderer and pumps. Not run by ctest; for screenshots under Xvfb:
//   xvfb-run -s '-screen 0 800x600x24' sh -c 'ticker_showcase & sleep 3; import -window root shot.png'
// It ends by itself after a few seconds.
#include "common/modstuff.h"
#include "ticker/abouttext.h"
#include "ticker/frmabout.h"
#include "ticker/paneltext.h"
#include "ticker/picturebox.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QApplication>
#include <QGroupBox>
#include <QStyleFactory>
#include <QTimer>

// Opens a window with a battle panel, types a battle text into it, then types the credits into an
// About window, and quits after eight seconds. One renderer does both renderings, with a counter
// for each and a shared unloading flag. Both start from a timer inside app.exec(), and the quit
// timer can fire while one of them is still running.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    modStuff::programVersion = QStringLiteral("2.3");
    modStuff::tickerDelay = 20;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Orrim Battle Installer v2.3"));
    window.setFixedSize(448, 308);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    window.setPalette(palette);
    QFont controls(QStringLiteral("Arial"));
    controls.setPointSizeF(8.25);
    window.setFont(controls);
    auto *frame = new QGroupBox(QStringLiteral("Battle Information"), &window);
    frame->setGeometry(16, 144, 273, 137);
    // The frame owns the picture box and the window owns the frame, so neither needs a delete.
    auto *picBInfo = new PictureBox(QSize(267, 122), controls, frame);
    picBInfo->move(3, 12);
    window.move(20, 20);
    window.show();

    frmAbout about(&window);
    about.setWindowTitle(QStringLiteral("About Orrim Battle Installer v2.3"));

    TickerCounter panelTickerPos;
    TickerCounter aboutTickerPos;
    // The timer handlers hold this flag and the counters by reference. They stay valid because
    // main does not return before app.exec() does.
    bool unloading = false;
    TickerRenderer renderer;
    QTimer::singleShot(8000, &app, [&] {
        // The flag is set before the windows close, so a rendering still under way can see it when
        // it goes on.
        unloading = true;
        about.closeForGood();
        window.close();
        app.quit();
    });

    QTimer::singleShot(100, &window, [&] {
        picBInfo->clear();
        renderer.render(panelText(QStringLiteral("µHalcyne Battle "), 5,
                                  QStringLiteral("Siege of the Outer Ring"),
                                  QStringLiteral("Brannock"), QStringLiteral("4.5 of 5"),
                                  QStringLiteral("Yes"),
                                  QStringLiteral("Hold the line until the convoy is through the gate.")),
                        panelProfile(*picBInfo, panelTickerPos, unloading));
        // The quit timer may have fired during the panel's rendering. Going on would show the
        // About window again after it was closed.
        if (unloading)
            return;
        modStuff::aboutFinished = false;
        modStuff::aboutClicked = false;
        about.show();
        about.picAbout->clear();
        frmAbout *shown = &about;
        // The last argument of the profile is a callback that hides the About window.
        // aboutFinished is set only for a Finished outcome, so an interrupted rendering leaves it
        // false.
        if (renderer.render(aboutText(modStuff::programVersion),
                            aboutProfile(*about.picAbout, aboutTickerPos, unloading,
                                         [shown] { shown->hide(); }))
            == TickerOutcome::Finished)
            modStuff::aboutFinished = true;
    });
    return app.exec();
}
