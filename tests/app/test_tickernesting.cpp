// The ticker's handlers run nested inside a rendering's pumps, as a user can
// cause them, in the real main window. What the panel and the About window
// show is compared with the expected text, written out here, rendered alone
// into a fresh picture of the same size and font; what the panel's tooltip
// shows, with the text a member reads in it.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/frmoptions.h"
#include "app/optionbutton.h"
#include "common/modstuff.h"
#include "support/credits.h"
#include "support/panelpicture.h"
#include "support/programfolder.h"
#include "support/pumpscript.h"
#include "ticker/frmabout.h"
#include "ticker/picturebox.h"
#include "ticker/tickerrenderer.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

const BattleServer NoServer = BattleServer::fromSetting(QStringLiteral("127.0.0.1:1"));

// Where each test battle sits, and the panel text it shows: HN 5 is the long
// one every rendering starts with.
struct Battle {
    DivisionId division;
    qint16 number;
    BattleRecord record;
    QString shown;
};
const Battle siege{DivisionId::HN, 5,
                   {QStringLiteral("Siege of the Outer Ring"), QStringLiteral("Brannock"),
                    QStringLiteral("4.5"), QStringLiteral("Yes"),
                    QStringLiteral("Hold the line until the convoy is through.")},
                   QString::fromUtf8("µHalcyne Battle 5\rTitle: ×Siege of the Outer Ring\rµCreator: ×Brannock\r"
                                     "µRating: ×4.5\rµVega: ×Yes\rµPlot: ×Hold the line until the convoy is through.")};
const Battle ash{DivisionId::UM, 7, {QStringLiteral("Ash"), {}, {}, {}, {}},
                 QString::fromUtf8("µUmbrel Battle 7\rTitle: ×Ash\rµCreator: ×\rµRating: ×\rµVega: ×\rµPlot: ×")};
const Battle escort{DivisionId::FRS, 12,
                    {QStringLiteral("A much longer title than the first one had"),
                     QStringLiteral("Someone Else"), QStringLiteral("3"), QStringLiteral("No"),
                     QStringLiteral("Escort the freighters and then some more.")},
                    QString::fromUtf8("µFerros Battle 12\rTitle: ×A much longer title than the first one had\r"
                                      "µCreator: ×Someone Else\rµRating: ×3\rµVega: ×No\r"
                                      "µPlot: ×Escort the freighters and then some more.")};

// A battle of the demo site, whose plot is wider than the panel.
const Battle picket{DivisionId::HN, 1,
                    {QStringLiteral("Picket Line"), QStringLiteral("Wing Cdr Ilvo Marrek"),
                     QStringLiteral("4 of 5"), QStringLiteral("Silver Vega"),
                     QStringLiteral("Hold the picket at the Halcyne relay until the convoy clears the jump "
                                    "point. Three waves of raiders, no reinforcements.")},
                    QString::fromUtf8("µHalcyne Battle 1\rTitle: ×Picket Line\rµCreator: ×Wing Cdr Ilvo Marrek\r"
                                      "µRating: ×4 of 5\rµVega: ×Silver Vega\rµPlot: ×Hold the picket at the "
                                      "Halcyne relay until the convoy clears the jump point. Three waves of "
                                      "raiders, no reinforcements.")};

// The tooltip a widget shows when the pointer rests on it, as a member reads
// it: markup is read as the tooltip reads it. Empty when none shows.
QString shownToolTip(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &rest);
    if (!QToolTip::isVisible())
        return {};
    const QString text = QToolTip::text();
    QToolTip::hideText();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QImage aboutAlone(const QString &text)
{
    // The About profile stops on the program-wide click flag, which belongs
    // to the window under test.
    const bool clicked = std::exchange(modStuff::aboutClicked, false);
    frmAbout window;
    TickerCounter counter;
    const bool unloading = false;
    window.picAbout->clear();
    TickerRenderer([] {}).render(text, aboutProfile(*window.picAbout, counter, unloading, {}));
    modStuff::aboutClicked = clicked;
    return window.picAbout->image().copy();
}

QImage blankAbout()
{
    return frmAbout().picAbout->image().copy();
}

} // namespace

Q_DECLARE_METATYPE(Battle)

class TestTickerNesting : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newSelectionDuringPanelRendering_data();
    void newSelectionDuringPanelRendering();
    void clickingTheSelectedEntryRetypesIt();
    void keyboardSelectionRendersAfterTheKey();
    void numberBeyondTheLastSlot();
    void delayStoredDuringRenderingPacesTheRest();
    void aboutDuringPanelRendering();
    void panelDuringAbout();
    void aboutTwice();
    void clickDuringTheSecondOfTwoAnimations();
    void clickDuringAnimation_data();
    void clickDuringAnimation();
    void closeBoxDuringAnimationThenAboutAgain();
    void quitDuringRendering_data();
    void quitDuringRendering();
    void queuedClickIsHandledByTheRenderersOwnPumps();
    void panelToolTipHoldsTheWholeText();
    void panelToolTipFollowsTheNewestRendering_data();
    void panelToolTipFollowsTheNewestRendering();
    void panelToolTipShowsFieldsAsTheyAre_data();
    void panelToolTipShowsFieldsAsTheyAre();

private:
    void start(const QByteArray &config = ProgramFolder::defaultConfig());
    OptionButton *optionOf(DivisionId id) const;
    void select(const Battle &battle);
    void clickEntry(int row);
    // Runs action once, in the pumps of the character at this position of the
    // profile's text.
    void atPanel(int position, std::function<void()> action);
    void atAbout(int position, std::function<void()> action);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<frmMain> m_window;
    PumpScript m_script;
    int m_pumps = 0;
    QMap<int, int> m_pumpsAtPanelPosition;
};

void TestTickerNesting::init()
{
    m_script = PumpScript();
    m_pumps = 0;
    m_pumpsAtPanelPosition.clear();
}

void TestTickerNesting::cleanup()
{
    // Whatever a rendering left queued is delivered to a window that still
    // exists, then the window goes: the sanitizer build sees any later use.
    QCoreApplication::processEvents();
    m_window.reset();
    QCoreApplication::processEvents();
    m_folder.reset();
}

void TestTickerNesting::start(const QByteArray &config)
{
    m_folder = std::make_unique<ProgramFolder>(config);
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), NoServer});
    // The real pump, with the test's script run first.
    m_window->setPump([this] {
        ++m_pumps;
        ++m_pumpsAtPanelPosition[m_window->panelTickerPos.position];
        m_script.run();
        TickerRenderer::processPendingEvents();
    });
    m_window->Form_Load();
    for (const Battle &battle : {siege, ash, escort}) {
        DivisionTable &table = m_window->catalogue.table(battle.division);
        table.records[std::size_t(battle.number)] = battle.record;
        table.count = battle.number;
    }
    // Showing selects HN, which lists its numbers; the list opens as the
    // battle list's arrival would open it.
    m_window->show();
    m_window->lstBatNum->setEnabled(true);
}

OptionButton *TestTickerNesting::optionOf(DivisionId id) const
{
    switch (id) {
    case DivisionId::HN:
        return m_window->optBTypeHN;
    case DivisionId::UM:
        return m_window->optBTypeUM;
    case DivisionId::FRS:
        return m_window->optBTypeFRS;
    case DivisionId::SOLM:
        break;
    }
    return m_window->optBTypeSOLM;
}

void TestTickerNesting::select(const Battle &battle)
{
    optionOf(battle.division)->click();
    m_window->lstBatNum->setCurrentRow(battle.number - 1);
    m_window->lstBatNum_Click();
}

void TestTickerNesting::clickEntry(int row)
{
    BattleNumberList *list = m_window->lstBatNum;
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

void TestTickerNesting::atPanel(int position, std::function<void()> action)
{
    m_script.when([this, position] { return m_window->panelTickerPos.position == position; },
                  std::move(action));
}

void TestTickerNesting::atAbout(int position, std::function<void()> action)
{
    m_script.when([this, position] { return m_window->aboutTickerPos.position == position; },
                  std::move(action));
}

void TestTickerNesting::newSelectionDuringPanelRendering_data()
{
    QTest::addColumn<Battle>("nested");
    // A shorter text is the case where the older run used to type its tail
    // after the new one. The other division refills the list beneath the
    // older run.
    QTest::newRow("shorter text, other division") << ash;
    QTest::newRow("longer text, other division") << escort;
    QTest::newRow("the same battle again") << siege;
}

void TestTickerNesting::newSelectionDuringPanelRendering()
{
    QFETCH(Battle, nested);
    start();
    atPanel(10, [this, nested] { select(nested); });
    select(siege);

    const QString shown = nested.shown;
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, shown));
    // The older run went no further once the newer one had finished.
    QCOMPARE(int(m_window->panelTickerPos.position), int(shown.size()) + 1);
}

void TestTickerNesting::clickingTheSelectedEntryRetypesIt()
{
    start();
    const QString text = siege.shown;
    clickEntry(4);
    // The rendering waits until the click's own handling is over.
    QCOMPARE(m_pumps, 0);
    QCoreApplication::processEvents();
    QVERIFY(m_pumps > 0);
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, text));

    QImage early;
    atPanel(3, [this, &early] { early = m_window->picBInfo->image().copy(); });
    clickEntry(4);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->lstBatNum->selectedPosition(), 4);
    QCOMPARE(early, panelAlone(*m_window, text.left(3)));
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, text));
}

void TestTickerNesting::keyboardSelectionRendersAfterTheKey()
{
    start();
    m_window->lstBatNum->setCurrentRow(3);
    QCOMPARE(m_pumps, 0); // selecting from code is no click
    QTest::keyClick(m_window->lstBatNum, Qt::Key_Down);
    QCOMPARE(m_window->lstBatNum->selectedPosition(), 4);
    QCOMPARE(m_pumps, 0);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, siege.shown));
}

void TestTickerNesting::numberBeyondTheLastSlot()
{
    // A division with more lines than slots lists more numbers than its table holds.
    start();
    m_window->catalogue.table(DivisionId::HN).count = 152;
    // Filled neighbours: a read past the table would not find empty texts by chance.
    for (BattleRecord &record : m_window->catalogue.table(DivisionId::UM).records)
        record = escort.record;
    m_window->RefreshBattleList();
    QCOMPARE(m_window->lstBatNum->count(), 152);
    m_window->lstBatNum->setCurrentRow(151);
    m_window->lstBatNum_Click();

    const QString unfilled =
        QString::fromUtf8("µHalcyne Battle 152\rTitle: ×\rµCreator: ×\rµRating: ×\rµVega: ×\rµPlot: ×");
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, unfilled));
    QVERIFY(!m_window->unloading);
    QVERIFY(m_window->isVisible());
}

void TestTickerNesting::delayStoredDuringRenderingPacesTheRest()
{
    start(QByteArray("c:\\tiecd\r\nnever\r\nTF\r\n 2 \r\n"));
    const int okAt = 9;
    atPanel(okAt, [this] {
        m_window->cmdOptions->click();
        m_window->options->txtDelay->setText(QStringLiteral("5"));
        m_window->options->cmdOK->click();
    });
    select(siege);
    QCOMPARE(int(modStuff::tickerDelay), 5);
    QVERIFY(!m_window->options->isVisible());

    // The character being paced keeps the count read before its pumps.
    const QString text = siege.shown;
    QMap<int, int> expected;
    for (int position = 1; position <= text.size(); ++position) {
        const QChar c = text.at(position - 1);
        if (c != QChar(u'µ') && c != QChar(u'×'))
            expected[position] = position <= okAt ? 2 + 1 : 5 + 1;
    }
    QCOMPARE(m_pumpsAtPanelPosition, expected);
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, text));
}

void TestTickerNesting::aboutDuringPanelRendering()
{
    start();
    QImage panelBefore, panelAfter;
    atPanel(3, [&] {
        panelBefore = m_window->picBInfo->image().copy();
        m_window->cmdAbout->click();
        panelAfter = m_window->picBInfo->image().copy();
        QVERIFY(modStuff::aboutFinished);
    });
    select(siege);

    // The panel stood still while the credits played, then typed on to its end.
    QCOMPARE(panelAfter, panelBefore);
    QVERIFY(m_window->about->isVisible());
    QVERIFY(modStuff::aboutFinished);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, siege.shown));
}

void TestTickerNesting::panelDuringAbout()
{
    start();
    QImage aboutBefore, aboutAfter;
    atAbout(3, [&] {
        aboutBefore = m_window->about->picAbout->image().copy();
        select(ash);
        aboutAfter = m_window->about->picAbout->image().copy();
    });
    m_window->cmdAbout_Click();

    QCOMPARE(aboutAfter, aboutBefore);
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, ash.shown));
    QVERIFY(modStuff::aboutFinished);
    QVERIFY(m_window->about->isVisible());
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));
}

void TestTickerNesting::aboutTwice()
{
    start();
    atAbout(5, [this] { m_window->cmdAbout->click(); });
    m_window->cmdAbout_Click();

    // The newer animation left the window Done; the older drew nothing after it.
    QVERIFY(modStuff::aboutFinished);
    QVERIFY(m_window->about->isVisible());
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));
    QCOMPARE(int(m_window->aboutTickerPos.position), int(creditsOfVersion2_3().size()) + 1);
}

void TestTickerNesting::clickDuringTheSecondOfTwoAnimations()
{
    start();
    bool second = false;
    atAbout(5, [&] {
        second = true;
        m_window->cmdAbout->click();
    });
    m_script.when([&] { return second && m_window->aboutTickerPos.position == 8; },
                  [this] { QTest::mouseClick(m_window->about->picAbout, Qt::LeftButton); });
    m_window->cmdAbout_Click();

    // Hidden, and it stays so: the older animation types nothing into it.
    QVERIFY(!m_window->about->isVisible());
    QVERIFY(!modStuff::aboutFinished);
    QVERIFY(!modStuff::aboutClicked);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3().left(8)));
}

void TestTickerNesting::clickDuringAnimation_data()
{
    QTest::addColumn<bool>("atLastCharacter");
    QTest::newRow("during the animation") << false;
    QTest::newRow("during the last character's pumps") << true;
}

void TestTickerNesting::clickDuringAnimation()
{
    QFETCH(bool, atLastCharacter);
    start();
    const int clickAt = atLastCharacter ? int(creditsOfVersion2_3().size()) : 4;
    atAbout(clickAt, [this] { QTest::mouseClick(m_window->about->picAbout, Qt::LeftButton); });
    m_window->cmdAbout->click();

    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3().left(clickAt)));
    if (!atLastCharacter) {
        // Hidden at the next character, the drawing left as it was.
        QVERIFY(!m_window->about->isVisible());
        QVERIFY(!modStuff::aboutClicked);
        QVERIFY(!modStuff::aboutFinished);
        return;
    }
    // Done, and the click is remembered; the next one closes the window.
    QVERIFY(m_window->about->isVisible());
    QVERIFY(modStuff::aboutClicked);
    QVERIFY(modStuff::aboutFinished);
    QTest::mouseClick(m_window->about->picAbout, Qt::LeftButton);
    QVERIFY(!m_window->about->isVisible());
    QCOMPARE(m_window->about->picAbout->image(), blankAbout());
    QVERIFY(modStuff::aboutClicked);

    // The click stays remembered until "About" starts afresh.
    m_window->cmdAbout->click();
    QVERIFY(m_window->about->isVisible());
    QVERIFY(modStuff::aboutFinished);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));
}

void TestTickerNesting::closeBoxDuringAnimationThenAboutAgain()
{
    start();
    bool hiddenAtOnce = false;
    atAbout(3, [&] {
        QVERIFY(!m_window->about->close()); // the close box only hides the window
        hiddenAtOnce = !m_window->about->isVisible();
    });
    m_window->cmdAbout->click();

    // The animation typed on into the hidden window.
    QVERIFY(hiddenAtOnce);
    QVERIFY(!m_window->about->isVisible());
    QVERIFY(modStuff::aboutFinished);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));

    // "About" again: shown, cleared, played afresh.
    QImage early;
    atAbout(3, [&] { early = m_window->about->picAbout->image().copy(); });
    m_window->cmdAbout->click();
    QVERIFY(m_window->about->isVisible());
    QCOMPARE(early, aboutAlone(creditsOfVersion2_3().left(3)));
    QVERIFY(modStuff::aboutFinished);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3()));
}

void TestTickerNesting::quitDuringRendering_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("panelStop"); // where each counter is left, 0: never ran
    QTest::addColumn<int>("aboutStop");
    QTest::addColumn<bool>("aboutFinished");

    const int last = int(creditsOfVersion2_3().size());
    // Stopped at the position after the one whose pumps saw the Quit.
    QTest::newRow("panel") << "panel" << 5 << 0 << false;
    QTest::newRow("about") << "about" << 0 << 5 << false;
    // The last character's pumps: nothing is left to draw, the run finishes.
    QTest::newRow("about, last character") << "about last" << 0 << last + 1 << true;
    QTest::newRow("about inside panel") << "about inside panel" << 4 << 3 << false;
    QTest::newRow("panel inside about") << "panel inside about" << 4 << 3 << false;
    // The nested run stops; the older one, interrupted, goes no further.
    QTest::newRow("panel inside panel") << "panel inside panel" << 14 << 0 << false;
}

void TestTickerNesting::quitDuringRendering()
{
    QFETCH(QString, scenario);
    QFETCH(int, panelStop);
    QFETCH(int, aboutStop);
    QFETCH(bool, aboutFinished);
    start();
    m_folder->write("config.txt", "not yet written");
    QSignalSpy ended(m_window.get(), &frmMain::ended);

    QImage panelAtQuit, aboutAtQuit;
    QByteArray writtenAtQuit;
    const auto quit = [&] {
        m_window->cmdQuit->click();
        panelAtQuit = m_window->picBInfo->image().copy();
        aboutAtQuit = m_window->about->picAbout->image().copy();
        writtenAtQuit = m_folder->read("config.txt");
        // A second write would replace this.
        m_folder->write("config.txt", "written once");
    };

    if (scenario == QLatin1String("panel")) {
        atPanel(4, quit);
        select(siege);
    } else if (scenario == QLatin1String("about")) {
        atAbout(4, quit);
        m_window->cmdAbout->click();
    } else if (scenario == QLatin1String("about last")) {
        atAbout(int(creditsOfVersion2_3().size()), quit);
        m_window->cmdAbout->click();
    } else if (scenario == QLatin1String("about inside panel")) {
        atPanel(3, [this] { m_window->cmdAbout->click(); });
        atAbout(2, quit);
        select(siege);
    } else if (scenario == QLatin1String("panel inside about")) {
        atAbout(2, [this] { select(siege); });
        atPanel(3, quit);
        m_window->cmdAbout->click();
    } else if (scenario == QLatin1String("panel inside panel")) {
        atPanel(10, [this] { select(escort); });
        atPanel(13, quit);
        select(siege);
    }

    QVERIFY(m_window->unloading);
    QVERIFY(m_window->hasShutDown());
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->about->isVisible());
    QVERIFY(writtenAtQuit.startsWith("c:\\tiecd\r\nnever\r\nTF\r\n"));
    QCOMPARE(m_folder->read("config.txt"), QByteArray("written once"));
    // Nothing drawn after the Quit.
    QCOMPARE(m_window->picBInfo->image(), panelAtQuit);
    QCOMPARE(m_window->about->picAbout->image(), aboutAtQuit);
    QCOMPARE(int(m_window->panelTickerPos.position), panelStop);
    QCOMPARE(int(m_window->aboutTickerPos.position), aboutStop);
    QCOMPARE(modStuff::aboutFinished, aboutFinished);

    // Nor once the window is gone and what it left queued has been delivered.
    m_window.reset();
    QCoreApplication::processEvents();
    QCOMPARE(m_folder->read("config.txt"), QByteArray("written once"));
    QCOMPARE(ended.count(), 1);
}

void TestTickerNesting::queuedClickIsHandledByTheRenderersOwnPumps()
{
    // A real click reaches the picture through the event queue that the
    // animation pumps.
    start();
    atAbout(3, [this] {
        PictureBox *picture = m_window->about->picAbout;
        const QPointF at(10, 10);
        const QPointF global = picture->mapToGlobal(at);
        QCoreApplication::postEvent(picture, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                             Qt::LeftButton, Qt::LeftButton,
                                                             Qt::NoModifier));
        QCoreApplication::postEvent(picture, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                             global, Qt::LeftButton,
                                                             Qt::NoButton, Qt::NoModifier));
    });
    m_window->cmdAbout->click();

    QVERIFY(!m_window->about->isVisible());
    QVERIFY(!modStuff::aboutFinished);
    QCOMPARE(m_window->about->picAbout->image(), aboutAlone(creditsOfVersion2_3().left(3)));
}

void TestTickerNesting::panelToolTipHoldsTheWholeText()
{
    start();
    QCOMPARE(shownToolTip(m_window->picBInfo), QString()); // nothing shown yet
    m_window->catalogue.table(DivisionId::HN).records[1] = picket.record;
    const QString plotLine = QStringLiteral("Plot: ") + picket.record.Plot;
    QVERIFY(QFontMetricsF(m_window->picBInfo->currentFont()).horizontalAdvance(plotLine)
            > m_window->picBInfo->width());
    select(picket);
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, picket.shown));
    QCOMPARE(shownToolTip(m_window->picBInfo),
             QStringLiteral("Halcyne Battle 1\nTitle: Picket Line\nCreator: Wing Cdr Ilvo Marrek\n"
                            "Rating: 4 of 5\nVega: Silver Vega\n"
                            "Plot: Hold the picket at the Halcyne relay until the convoy clears the jump point. "
                            "Three waves of raiders, no reinforcements."));

    // Another division empties the list; the panel and its tooltip stay.
    m_window->optBTypeUM->click();
    QCOMPARE(m_window->lstBatNum->count(), 7);
    QVERIFY(shownToolTip(m_window->picBInfo).startsWith(QStringLiteral("Halcyne Battle 1\n")));
}

void TestTickerNesting::panelToolTipFollowsTheNewestRendering_data()
{
    QTest::addColumn<Battle>("nested");
    QTest::addColumn<QString>("tip");
    // The shorter text is the one after which the older run types its tail.
    QTest::newRow("shorter text") << ash
                                  << QStringLiteral("Umbrel Battle 7\nTitle: Ash\nCreator: \nRating: \nVega: \nPlot: ");
    QTest::newRow("longer text") << escort
                                 << QStringLiteral("Ferros Battle 12\nTitle: A much longer title than the first one "
                                                   "had\nCreator: Someone Else\nRating: 3\nVega: No\n"
                                                   "Plot: Escort the freighters and then some more.");
}

void TestTickerNesting::panelToolTipFollowsTheNewestRendering()
{
    QFETCH(Battle, nested);
    QFETCH(QString, tip);
    start();
    QString tipWhileTyping;
    atPanel(10, [this, nested] { select(nested); });
    atPanel(3, [this, &tipWhileTyping] {
        if (m_window->panelTickerPos.newestRun == 1)
            tipWhileTyping = shownToolTip(m_window->picBInfo);
    });
    select(siege);
    // The whole text is there from the first character on.
    QCOMPARE(tipWhileTyping,
             QStringLiteral("Halcyne Battle 5\nTitle: Siege of the Outer Ring\nCreator: Brannock\nRating: 4.5\n"
                            "Vega: Yes\nPlot: Hold the line until the convoy is through."));
    QCOMPARE(shownToolTip(m_window->picBInfo), tip);
}

void TestTickerNesting::panelToolTipShowsFieldsAsTheyAre_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::newRow("markup") << "<b>x</b> <br>y" << "Title: <b>x</b> <br>y";
    QTest::newRow("an entity") << "Fire &amp; Ice" << "Title: Fire &amp; Ice";
    QTest::newRow("blanks kept") << "  two  blanks " << "Title:   two  blanks ";
    QTest::newRow("markers dropped") << QString::fromUtf8("Nine µmines×, ×one lane") << "Title: Nine mines, one lane";
    QTest::newRow("a line break") << "first\rsecond" << "Title: first\nsecond";
}

void TestTickerNesting::panelToolTipShowsFieldsAsTheyAre()
{
    QFETCH(QString, title);
    QFETCH(QString, line);
    start();
    m_window->catalogue.table(DivisionId::HN).records[2] = {title, QStringLiteral("<i>Ana</i>"), {}, {}, {}};
    m_window->lstBatNum->setCurrentRow(1);
    m_window->lstBatNum_Click();
    QCOMPARE(shownToolTip(m_window->picBInfo),
             QStringLiteral("Halcyne Battle 2\n") + line
                 + QStringLiteral("\nCreator: <i>Ana</i>\nRating: \nVega: \nPlot: "));
}

QTEST_MAIN(TestTickerNesting)
#include "test_tickernesting.moc"
