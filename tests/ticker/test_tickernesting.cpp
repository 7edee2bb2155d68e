// Handlers run nested inside a rendering's pumps, as a user can cause them:
// the ticker's share of the main window (TickerHarness) with the real panel
// and About window behind recording surfaces.
#include "tickerharness.h"

#include <QtTest>

using Battle = TickerHarness::Battle;
using Outcomes = QList<TickerOutcome>;

// Registers the type with Qt's meta-type system, without which addColumn and QFETCH cannot carry
// it through the data tables.
Q_DECLARE_METATYPE(Battle)
Q_DECLARE_METATYPE(TickerOutcome)

namespace {

const Battle longBattle{QStringLiteral("µHalcyne Battle "), 5,
                        QStringLiteral("Siege of the Outer Ring"), QStringLiteral("Brannock"),
                        QStringLiteral("4.5"), QStringLiteral("Yes"),
                        QStringLiteral("Hold the line until the convoy is through.")};
const Battle shortBattle{QStringLiteral("µUmbrel Battle "), 7, QStringLiteral("Ash"),
                         {}, {}, {}, {}};
const Battle otherLongBattle{QStringLiteral("µFerros Battle "), 12,
                             QStringLiteral("A much longer title than the first one had"),
                             QStringLiteral("Someone Else"), QStringLiteral("3"),
                             QStringLiteral("No"),
                             QStringLiteral("Escort the freighters and then some more.")};

const auto finished = TickerOutcome::Finished;
const auto stopped = TickerOutcome::Stopped;

// Takes text by value, so the removals work on a private copy. A character is dropped wherever it
// stands, inside a field as well as between fields, just as the renderer treats a marker.
QString withoutMarkers(QString text, const QString &markers)
{
    for (QChar marker : markers)
        text.remove(marker);
    return text;
}

// The characters a complete panel rendering draws, for comparison with drawnSinceClear(). The "~"
// is kept because it is no marker in the panel; removing it here would fail for a battle whose
// fields contain one.
QString panelVisible(const Battle &b)
{
    return withoutMarkers(panelText(b.heading, b.number, b.title, b.creator, b.rating, b.vega,
                                    b.plot),
                          QStringLiteral("µ×"));
}

// Here "~" is removed too, since the About profile treats it as a marker. The length of this
// string is therefore the number of characters drawn, not the length of the source text.
QString aboutVisible()
{
    return withoutMarkers(aboutText(QStringLiteral("2.3")), QStringLiteral("µ×~"));
}

// The panel as one undisturbed rendering of the battle leaves it.
QImage panelAlone(const Battle &b)
{
    // The size and font have to match the harness's panel, because the result is compared with it
    // as an image.
    PictureBox box(QSize(267, 122), TickerHarness::panelFont());
    TickerCounter counter;
    const bool unloading = false;
    box.clear();
    TickerRenderer([] {}).render(
        panelText(b.heading, b.number, b.title, b.creator, b.rating, b.vega, b.plot),
        panelProfile(box, counter, unloading));
    // A deep copy, since box is destroyed when this function returns.
    return box.image().copy();
}

QImage aboutAlone()
{
    // This run depends on the global modStuff::aboutClicked being false when render starts. A
    // click still set would stop the animation before its first character and leave a blank
    // reference image.
    frmAbout window;
    TickerCounter counter;
    const bool unloading = false;
    window.picAbout->clear();
    TickerRenderer([] {}).render(aboutText(QStringLiteral("2.3")),
                                 aboutProfile(*window.picAbout, counter, unloading, {}));
    return window.picAbout->image().copy();
}

} // namespace

class TestTickerNesting : public QObject {
    Q_OBJECT

private slots:
    void newSelectionDuringPanelRendering_data();
    void newSelectionDuringPanelRendering();
    void aboutDuringPanelRendering();
    void panelDuringAbout();
    void aboutTwice();
    void clickDuringTheSecondOfTwoAnimations();
    void clickDuringAnimation_data();
    void clickDuringAnimation();
    void closeBoxDuringAnimation();
    void unloadingDuringRendering_data();
    void unloadingDuringRendering();
    void queuedClickIsHandledByTheRenderersOwnPumps();
};

void TestTickerNesting::newSelectionDuringPanelRendering_data()
{
    QTest::addColumn<Battle>("nested");
    // A shorter text is the case where the older run used to type its tail
    // after the new one.
    QTest::newRow("shorter text") << shortBattle;
    // These rows expect the same outcomes as the shorter text, so ending the older run cannot
    // depend on which text is longer.
    QTest::newRow("longer text") << otherLongBattle;
    // With equal texts the older run cannot be told from the newer one by what it types, yet it
    // still has to stop.
    QTest::newRow("the same battle again") << longBattle;
}

void TestTickerNesting::newSelectionDuringPanelRendering()
{
    QFETCH(Battle, nested);
    TickerHarness h;
    // A panel character is followed by delay + 1 pumps, so 2 gives three. The new selection
    // arrives in the first of them and the older run still has pumps left when it returns.
    modStuff::tickerDelay = 2;
    h.script.when([&h] { return h.panel.drawn == 10; }, [&h, nested] { h.lstBatNum_Click(nested); });
    h.lstBatNum_Click(longBattle);

    // Outcomes are listed in the order the runs end: the nested one returns first, inside the pump
    // of the older one, which then stops at its next character.
    QCOMPARE(h.panelOutcomes, Outcomes({finished, stopped}));
    QCOMPARE(h.panel.drawnSinceClear(), panelVisible(nested));
    // The image also shows what the recorded text cannot, such as a wrong colour or position left
    // behind by the interrupted run.
    QCOMPARE(h.picBInfo->image(), panelAlone(nested));
}

void TestTickerNesting::aboutDuringPanelRendering()
{
    TickerHarness h;
    // Stays -1 if the scripted action does not run, so the comparison with 3 fails in that case
    // too.
    int panelDrawnWhenAboutEnded = -1;
    // The condition stays true through all the credits, because the panel draws nothing meanwhile.
    // The single About outcome expected below holds only if a scripted action runs once.
    h.script.when([&h] { return h.panel.drawn == 3; }, [&] {
        h.cmdAbout_Click();
        panelDrawnWhenAboutEnded = h.panel.drawn;
    });
    h.lstBatNum_Click(longBattle);

    // The panel stood still while the credits played, then typed on to its end.
    QCOMPARE(panelDrawnWhenAboutEnded, 3);
    QCOMPARE(h.aboutOutcomes, Outcomes({finished}));
    QVERIFY(modStuff::aboutFinished);
    QVERIFY(h.about->isVisible());
    // Finished, not stopped: a newer run ends an older one on the same picture, while a run on the
    // other picture merely holds it up.
    QCOMPARE(h.panelOutcomes, Outcomes({finished}));
    QCOMPARE(h.panel.drawnSinceClear(), panelVisible(longBattle));
    QCOMPARE(h.picBInfo->image(), panelAlone(longBattle));
}

void TestTickerNesting::panelDuringAbout()
{
    TickerHarness h;
    int creditsDrawnWhenPanelEnded = -1;
    // The reverse nesting. lstBatNum_Click returns after the panel has been typed out, so the
    // credits count read next shows whether the animation moved in the meantime.
    h.script.when([&h] { return h.credits.drawn == 2; }, [&] {
        h.lstBatNum_Click(shortBattle);
        creditsDrawnWhenPanelEnded = h.credits.drawn;
    });
    h.cmdAbout_Click();

    QCOMPARE(creditsDrawnWhenPanelEnded, 2);
    QCOMPARE(h.panelOutcomes, Outcomes({finished}));
    QCOMPARE(h.panel.drawnSinceClear(), panelVisible(shortBattle));
    QCOMPARE(h.aboutOutcomes, Outcomes({finished}));
    QVERIFY(modStuff::aboutFinished);
    QCOMPARE(h.credits.drawnSinceClear(), aboutVisible());
}

void TestTickerNesting::aboutTwice()
{
    TickerHarness h;
    // The second click arrives while the first cmdAbout_Click is still on the stack, so two
    // animations of the same window are nested from here on.
    h.script.when([&h] { return h.credits.drawn == 5; }, [&h] { h.cmdAbout_Click(); });
    h.cmdAbout_Click();

    // The newer animation finished and left the window Done; the older one
    // stopped without drawing after it.
    QCOMPARE(h.aboutOutcomes, Outcomes({finished, stopped}));
    QVERIFY(modStuff::aboutFinished);
    QVERIFY(h.about->isVisible());
    QCOMPARE(h.credits.drawnSinceClear(), aboutVisible());
    QCOMPARE(h.about->picAbout->image(), aboutAlone());
}

void TestTickerNesting::clickDuringTheSecondOfTwoAnimations()
{
    TickerHarness h;
    h.script.when([&h] { return h.credits.drawn == 5; }, [&h] { h.cmdAbout_Click(); });
    // The drawn count runs on across the clear that starts the second animation: 5 characters of
    // the first plus 8 of the second make 13.
    h.script.when([&h] { return h.credits.drawn == 5 + 8; },
                  [&h] { QTest::mouseClick(h.about->picAbout, Qt::LeftButton); });
    h.cmdAbout_Click();

    // Hidden, and it stays so: the older animation types nothing into it.
    QCOMPARE(h.aboutOutcomes, Outcomes({stopped, stopped}));
    QVERIFY(!h.about->isVisible());
    QVERIFY(!modStuff::aboutFinished);
    // The stop caused by the click resets the flag. Left set, it would stop the next animation
    // before its first character.
    QVERIFY(!modStuff::aboutClicked);
    QCOMPARE(h.credits.drawnSinceClear(), aboutVisible().left(8));
}

void TestTickerNesting::clickDuringAnimation_data()
{
    QTest::addColumn<bool>("atLastCharacter");
    QTest::newRow("during the animation") << false;
    // Flags are tested before a character, not after its pumps. A click after the last one
    // therefore meets no further test, and the run counts as finished.
    QTest::newRow("during the last character's pumps") << true;
}

void TestTickerNesting::clickDuringAnimation()
{
    QFETCH(bool, atLastCharacter);
    TickerHarness h;
    const int clickAt = atLastCharacter ? int(aboutVisible().size()) : 4;
    h.script.when([&h, clickAt] { return h.credits.drawn == clickAt; },
                  [&h] { QTest::mouseClick(h.about->picAbout, Qt::LeftButton); });
    h.cmdAbout_Click();

    // Holds for both rows: nothing is drawn after the click, either because the run stops or
    // because the text is used up.
    QCOMPARE(h.credits.drawn, clickAt);
    if (!atLastCharacter) {
        // Hidden at the next character, the drawing left as it was.
        QCOMPARE(h.aboutOutcomes, Outcomes({stopped}));
        QVERIFY(!h.about->isVisible());
        QVERIFY(!modStuff::aboutClicked);
        QVERIFY(!modStuff::aboutFinished);
        QCOMPARE(h.credits.ops.last(), QStringLiteral("draw ") + aboutVisible().left(4));
        return;
    }
    // Done, and the click is remembered; the next one closes the window.
    QCOMPARE(h.aboutOutcomes, Outcomes({finished}));
    QVERIFY(h.about->isVisible());
    QVERIFY(modStuff::aboutClicked);
    QVERIFY(modStuff::aboutFinished);
    // With aboutFinished set, no rendering is left to notice a flag, so the click itself has to
    // hide the window and clear the picture.
    QTest::mouseClick(h.about->picAbout, Qt::LeftButton);
    QVERIFY(!h.about->isVisible());
    QCOMPARE(h.credits.ops.last(), QStringLiteral("clear"));
    QVERIFY(modStuff::aboutClicked);
}

void TestTickerNesting::closeBoxDuringAnimation()
{
    TickerHarness h;
    bool hiddenAtOnce = false;
    h.script.when([&h] { return h.credits.drawn == 3; }, [&] {
        // A failing QVERIFY returns from this lambda only, not from the test. hiddenAtOnce then
        // stays false and the check after the animation fails as well.
        QVERIFY(!h.about->close()); // the close box: refused, the window only hides
        hiddenAtOnce = !h.about->isVisible();
    });
    h.cmdAbout_Click();

    QVERIFY(hiddenAtOnce);
    // The animation typed on into the hidden window.
    QCOMPARE(h.aboutOutcomes, Outcomes({finished}));
    QVERIFY(modStuff::aboutFinished);
    QVERIFY(!h.about->isVisible());
    QCOMPARE(h.credits.drawnSinceClear(), aboutVisible());

    // "About" again: shown, cleared, played afresh.
    h.credits.ops.clear();
    h.cmdAbout_Click();
    QVERIFY(h.about->isVisible());
    // The operations were emptied before this showing, so the first one recorded belongs to it and
    // proves that clearing comes before typing.
    QCOMPARE(h.credits.ops.first(), QStringLiteral("clear"));
    QCOMPARE(h.aboutOutcomes, Outcomes({finished, finished}));
    QCOMPARE(h.credits.drawnSinceClear(), aboutVisible());
}

void TestTickerNesting::unloadingDuringRendering_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("panelDrawn");
    QTest::addColumn<int>("creditsDrawn");
    QTest::addColumn<Outcomes>("panelOutcomes");
    QTest::addColumn<Outcomes>("aboutOutcomes");

    const int aboutLength = int(aboutVisible().size());
    QTest::newRow("panel") << "panel" << 4 << 0 << Outcomes({stopped}) << Outcomes();
    QTest::newRow("about") << "about" << 0 << 4 << Outcomes() << Outcomes({stopped});
    // Quitting in the last character's pumps meets no further stop test, so the outcome is
    // Finished although the windows are gone. Nothing may touch the surface after those pumps.
    QTest::newRow("about, last character")
        << "about last" << 0 << aboutLength << Outcomes() << Outcomes({finished});
    QTest::newRow("about inside panel")
        << "about inside panel" << 3 << 2 << Outcomes({stopped}) << Outcomes({stopped});
    QTest::newRow("panel inside about")
        << "panel inside about" << 3 << 2 << Outcomes({stopped}) << Outcomes({stopped});
    // The count spans both runs: 10 characters of the older and 3 of the newer. Unloading stops
    // the inner run first, then the outer one when control returns to it.
    QTest::newRow("panel inside panel")
        << "panel inside panel" << 13 << 0 << Outcomes({stopped, stopped}) << Outcomes();
}

void TestTickerNesting::unloadingDuringRendering()
{
    QFETCH(QString, scenario);
    QFETCH(int, panelDrawn);
    QFETCH(int, creditsDrawn);
    QFETCH(Outcomes, panelOutcomes);
    QFETCH(Outcomes, aboutOutcomes);

    // The windows are gone once unloading is set: any drawing after it would
    // reach freed memory, which the sanitizer build reports.
    TickerHarness h;
    // The count n is copied into the condition because the condition is evaluated later, in the
    // pumps, after this helper has returned.
    const auto atPanel = [&h](int n, std::function<void()> action) {
        h.script.when([&h, n] { return h.panel.drawn == n; }, std::move(action));
    };
    const auto atCredits = [&h](int n, std::function<void()> action) {
        h.script.when([&h, n] { return h.credits.drawn == n; }, std::move(action));
    };
    const auto quit = [&h] { h.quitAndDestroyWindows(); };

    if (scenario == QLatin1String("panel")) {
        atPanel(4, quit);
        h.lstBatNum_Click(longBattle);
    } else if (scenario == QLatin1String("about")) {
        atCredits(4, quit);
        h.cmdAbout_Click();
    } else if (scenario == QLatin1String("about last")) {
        // The expected count serves as the trigger here, as this row expects the whole text to be
        // drawn.
        atCredits(creditsDrawn, quit);
        h.cmdAbout_Click();
    } else if (scenario == QLatin1String("about inside panel")) {
        atPanel(3, [&h] { h.cmdAbout_Click(); });
        atCredits(2, quit);
        h.lstBatNum_Click(longBattle);
    } else if (scenario == QLatin1String("panel inside about")) {
        atCredits(2, [&h] { h.lstBatNum_Click(longBattle); });
        atPanel(3, quit);
        h.cmdAbout_Click();
    } else if (scenario == QLatin1String("panel inside panel")) {
        atPanel(10, [&h] { h.lstBatNum_Click(otherLongBattle); });
        atPanel(13, quit);
        h.lstBatNum_Click(longBattle);
    }

    QVERIFY(!h.about);
    // The recorders are read after the windows have been destroyed, so they must outlive them.
    QCOMPARE(h.panel.drawn, panelDrawn);
    QCOMPARE(h.credits.drawn, creditsDrawn);
    QCOMPARE(h.panelOutcomes, panelOutcomes);
    QCOMPARE(h.aboutOutcomes, aboutOutcomes);
}

void TestTickerNesting::queuedClickIsHandledByTheRenderersOwnPumps()
{
    // A real click reaches the picture through the event queue that the
    // animation pumps.
    TickerHarness h;
    h.processEventsToo = true;
    h.script.when([&h] { return h.credits.drawn == 3; }, [&h] {
        PictureBox *picture = h.about->picAbout;
        const QPointF at(10, 10);
        const QPointF global = picture->mapToGlobal(at);
        // postEvent takes ownership of the event, which is why it is created with new. Nothing is
        // delivered here; the click takes effect when a later pump processes the queue.
        QCoreApplication::postEvent(picture, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                             Qt::LeftButton, Qt::LeftButton,
                                                             Qt::NoModifier));
        QCoreApplication::postEvent(picture, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                             global, Qt::LeftButton,
                                                             Qt::NoButton, Qt::NoModifier));
    });
    h.cmdAbout_Click();

    QCOMPARE(h.aboutOutcomes, Outcomes({stopped}));
    // An About character is followed by 101 pumps, so both events are handled before the fourth
    // character is due and the stop test there sees the click.
    QCOMPARE(h.credits.drawn, 3);
    QVERIFY(!h.about->isVisible());
}

// The windows are real widgets, so a full application object is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTickerNesting)
#include "test_tickernesting.moc"
