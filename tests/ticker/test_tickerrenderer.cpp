// The renderer's walk over a text, seen through a recording surface and a
// counting pump.
#include "recordingsurface.h"
#include "support/credits.h"
#include "support/pumpscript.h"

#include "common/failures.h"
#include "common/modstuff.h"
#include "ticker/abouttext.h"
#include "ticker/paneltext.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QtTest>

namespace {

enum class Which { Panel, About };

// One surface, one counter and the flags, rendered through a pump that counts
// and runs the test's script.
struct Bench {
    RecordingSurface surface;
    // Outlives the run, so tests can read where it ended. The position counts from 1 and includes
    // markers.
    TickerCounter counter;
    bool unloading = false;
    int hides = 0;
    PumpScript script;
    // The pump captures this, so a Bench must stay at its address: a copy or a move would leave
    // the renderer calling into the old object.
    TickerRenderer renderer{[this] {
        // Counted before the script acts, so the pump is credited to the character just drawn
        // whatever the script goes on to do.
        surface.notePump();
        script.run();
    }};

    // These settings are global and outlast a test, so each Bench starts by resetting them. A test
    // that wants other values has to set them after creating its Bench, or they are lost.
    Bench()
    {
        modStuff::tickerDelay = 0;
        modStuff::aboutClicked = false;
        modStuff::aboutFinished = false;
    }

    // Built anew for each run, but tied to this Bench's own flag: setting unloading from a script
    // is noticed by a run already under way.
    TickerProfile profile(Which which)
    {
        if (which == Which::Panel)
            return panelProfile(surface, counter, unloading);
        // Stands in for hiding the window, so a test can tell a stop by click, which hides, from a
        // stop by unloading, which does not.
        return aboutProfile(surface, counter, unloading, [this] { ++hides; });
    }

    TickerOutcome render(const QString &text, Which which)
    {
        return renderer.render(text, profile(which));
    }

    // Runs action in the pumps that follow the n-th drawn character.
    void afterCharacter(int n, std::function<void()> action)
    {
        // The count covers drawn characters, not markers: in "µab", 1 means the pumps after "a".
        script.when([this, n] { return surface.drawn == n; }, std::move(action));
    }
};

} // namespace

Q_DECLARE_METATYPE(Which)
Q_DECLARE_METATYPE(TickerOutcome)

class TestTickerRenderer : public QObject {
    Q_OBJECT

private slots:
    void panelTextOperations();
    void aboutTextOperations();
    void pumpsPerDrawnCharacter_data();
    void pumpsPerDrawnCharacter();
    void delayChangeInsidePumpsPacesTheNextCharacter();
    void stopTests_data();
    void stopTests();
    void textsWithNothingToDraw_data();
    void textsWithNothingToDraw();
    void counterLimits_data();
    void counterLimits();
    void runsOfTheOtherProfileDoNotDisturb();
    void defaultPumpHandlesPendingEvents();
};

void TestTickerRenderer::panelTextOperations()
{
    Bench bench;
    // The fields cover the special cases: a marker inside the title, a "~" in the creator, an
    // empty rating and a line break in the plot.
    const QString text = panelText(QStringLiteral("µHalcyne Battle "), 5,
                                   QStringLiteral("Ace µhigh"), QStringLiteral("Jo~Ann"),
                                   QString(), QStringLiteral("V2"), QStringLiteral("Line1\rLine2"));
    QCOMPARE(bench.render(text, Which::Panel), TickerOutcome::Finished);
    // Characters drawn without a style change between them are joined into one entry. A colour is
    // recorded even if it is already in force, as the two #008000 around "high" show.
    const QStringList expected = {
        "colour #008000", "draw Halcyne Battle 5\rTitle: ",
        "colour #00c800", "draw Ace ",
        "colour #008000", "draw high\r", // a marker inside a field switches there
        "colour #008000", "draw Creator: ",
        "colour #00c800", "draw Jo~Ann\r", // "~" is no marker in the panel
        "colour #008000", "draw Rating: ",
        "colour #00c800", "draw \r",
        "colour #008000", "draw Vega: ",
        "colour #00c800", "draw V2\r",
        "colour #008000", "draw Plot: ",
        "colour #00c800", "draw Line1\rLine2",
    };
    QCOMPARE(bench.surface.ops, expected);
    // A finished run leaves the counter one past the last character, markers included.
    QCOMPARE(bench.counter.position, qint16(text.size() + 1));
}

void TestTickerRenderer::aboutTextOperations()
{
    Bench bench;
    QCOMPARE(bench.render(aboutText(QStringLiteral("2.3")), Which::About), TickerOutcome::Finished);
    // The credit lines as written, the authorship line without its marker.
    const QStringList lines = creditsOfVersion2_3().split(QChar(u'\r'));
    const QStringList expected = {
        "size 9", "bold on", "colour #c80000",
        "draw Korvessa Battle Installer Version 2.3\r",
        "bold off", "colour #c80000",
        "draw " + lines[1].mid(1) + "\r" + lines[2] + "\r" + lines[3] + "\r" + lines[4] + "\r\r",
        "colour #00c800",
        "draw Click anywhere to return.",
    };
    QCOMPARE(bench.surface.ops, expected);
}

void TestTickerRenderer::pumpsPerDrawnCharacter_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("pumpsEach");
    QTest::newRow("panel, no delay") << Which::Panel << 0 << 1;
    QTest::newRow("panel, delay 3") << Which::Panel << 3 << 4;
    // A negative delay still gives one pump. Without it the events waiting during a rendering
    // would not be handled.
    QTest::newRow("panel, negative delay") << Which::Panel << -7 << 1;
    // The 101 pumps follow the same delay + 1 pattern with a fixed delay of 100, whatever
    // tickerDelay holds.
    QTest::newRow("about ignores the delay") << Which::About << 3 << 101;
}

void TestTickerRenderer::pumpsPerDrawnCharacter()
{
    QFETCH(Which, which);
    QFETCH(int, delay);
    QFETCH(int, pumpsEach);
    Bench bench;
    modStuff::tickerDelay = qint16(delay);
    // Markers in a row lead, follow and sit between the drawn characters.
    QCOMPARE(bench.render(QStringLiteral("µ×µab×µc×"), which), TickerOutcome::Finished);
    QCOMPARE(bench.surface.drawn, 3);
    QCOMPARE(bench.surface.pumpsBeforeFirstDraw, 0);
    // The markers between "b" and "c" and the one after "c" add no pumps; otherwise the second or
    // third count would be higher.
    QCOMPARE(bench.surface.pumpsAfter, QList<int>({pumpsEach, pumpsEach, pumpsEach}));
}

void TestTickerRenderer::delayChangeInsidePumpsPacesTheNextCharacter()
{
    Bench bench;
    modStuff::tickerDelay = 2;
    bench.afterCharacter(1, [] { modStuff::tickerDelay = 5; });
    bench.afterCharacter(2, [] { modStuff::tickerDelay = 0; });
    QCOMPARE(bench.render(QStringLiteral("µabcd"), Which::Panel), TickerOutcome::Finished);
    // The delay is read once per character, before its pumps. "a" keeps its 2 + 1 although the
    // delay becomes 5 during them, "b" gets 5 + 1, and "c" and "d" get 0 + 1 each.
    QCOMPARE(bench.surface.pumpsAfter, QList<int>({3, 6, 1, 1}));
}

void TestTickerRenderer::stopTests_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flags");  // what is set: "unloading", "clicked", "both"
    QTest::addColumn<int>("setAfter");   // drawn characters when set; -1: before the run
    QTest::addColumn<TickerOutcome>("outcome");
    QTest::addColumn<QString>("drawnText");
    QTest::addColumn<int>("hides");
    QTest::addColumn<bool>("clickedAfter");
    QTest::addColumn<int>("position");

    const auto stopped = TickerOutcome::Stopped;
    const auto finished = TickerOutcome::Finished;
    // Position 1 means that not even the leading marker was consumed: the flags are tested before
    // the first character of the text is looked at.
    QTest::newRow("panel: unloading before the run")
        << Which::Panel << "µabc" << "unloading" << -1 << stopped << "" << 0 << false << 1;
    // "µ" is position 1, so "b" is 3. The flag set in its pumps is seen at position 4, before "c"
    // is drawn.
    QTest::newRow("panel: unloading during a character's pumps")
        << Which::Panel << "µabc" << "unloading" << 2 << stopped << "ab" << 0 << false << 4;
    QTest::newRow("panel: stop tested before a marker")
        << Which::Panel << "µab×c" << "unloading" << 2 << stopped << "ab" << 0 << false << 4;
    // After "c" at position 4 the counter moves to 5, past the end, and the loop ends without
    // another test.
    QTest::newRow("panel: unloading during the last character's pumps")
        << Which::Panel << "µabc" << "unloading" << 3 << finished << "abc" << 0 << false << 5;
    // A stop by click hides the window once and resets the flag, so the click is used up.
    QTest::newRow("about: click during a character's pumps")
        << Which::About << "µabc" << "clicked" << 1 << stopped << "a" << 1 << false << 3;
    QTest::newRow("about: click before the run")
        << Which::About << "µabc" << "clicked" << -1 << stopped << "" << 1 << false << 1;
    // No test follows the last character, so the window is not hidden and the click stays set for
    // whoever looks next.
    QTest::newRow("about: click during the last character's pumps")
        << Which::About << "µabc" << "clicked" << 3 << finished << "abc" << 0 << true << 5;
    // Unloading wins: hides stays 0 and the click stays set, because a window that is being
    // unloaded must not be touched.
    QTest::newRow("about: unloading is tested first")
        << Which::About << "µabc" << "both" << 1 << stopped << "a" << 0 << true << 3;
    QTest::newRow("panel: a click is no stop of the panel")
        << Which::Panel << "µabc" << "clicked" << 1 << finished << "abc" << 0 << true << 5;
}

void TestTickerRenderer::stopTests()
{
    QFETCH(Which, which);
    QFETCH(QString, text);
    QFETCH(QString, flags);
    QFETCH(int, setAfter);
    QFETCH(TickerOutcome, outcome);
    QFETCH(QString, drawnText);
    QFETCH(int, hides);
    QFETCH(bool, clickedAfter);
    QFETCH(int, position);

    Bench bench;
    // The two conditions are written as exclusions so that "both" passes each of them and sets
    // both flags.
    const auto setFlags = [&bench, flags] {
        if (flags != QLatin1String("clicked"))
            bench.unloading = true;
        if (flags != QLatin1String("unloading"))
            modStuff::aboutClicked = true;
    };
    if (setAfter < 0)
        setFlags();
    else
        bench.afterCharacter(setAfter, setFlags);

    QCOMPARE(bench.render(text, which), outcome);
    QCOMPARE(bench.surface.drawnSinceClear(), drawnText);
    QCOMPARE(bench.hides, hides);
    QCOMPARE(modStuff::aboutClicked, clickedAfter);
    QCOMPARE(bench.counter.position, qint16(position));
    // A marker at the stopping position is not applied either.
    if (outcome == TickerOutcome::Stopped)
        QVERIFY(!bench.surface.ops.contains(QStringLiteral("colour #00c800")));
}

void TestTickerRenderer::textsWithNothingToDraw_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ops");
    QTest::newRow("empty, panel") << Which::Panel << "" << QStringList();
    QTest::newRow("empty, about") << Which::About << "" << QStringList();
    QTest::newRow("markers only, panel")
        << Which::Panel << "×µ" << QStringList({"colour #00c800", "colour #008000"});
    // "µ" gives size 9, bold and #c80000, "~" gives #00c800, and "×" turns bold off and returns to
    // #c80000. The meaning of a marker thus depends on the profile: in the panel "×" gives
    // #00c800.
    QTest::newRow("markers only, about")
        << Which::About << "µ~×"
        << QStringList({"size 9", "bold on", "colour #c80000", "colour #00c800", "bold off",
                        "colour #c80000"});
}

void TestTickerRenderer::textsWithNothingToDraw()
{
    QFETCH(Which, which);
    QFETCH(QString, text);
    QFETCH(QStringList, ops);
    Bench bench;
    QCOMPARE(bench.render(text, which), TickerOutcome::Finished);
    QCOMPARE(bench.surface.ops, ops);
    // Pumps belong to drawn characters, so a text of markers alone runs through without handling
    // any events.
    QCOMPARE(bench.surface.pumpsBeforeFirstDraw, 0);
    // An empty text ends at position 1, the value the counter starts from.
    QCOMPARE(bench.counter.position, qint16(text.size() + 1));
}

void TestTickerRenderer::counterLimits_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("overflows");
    QTest::addColumn<int>("drawn");
    // The counter is a qint16 with a top of 32767. It ends at length + 1, so 32766 characters are
    // the most that fit.
    QTest::newRow("longest that renders") << 32766 << false << 32766;
    // All 32767 characters are drawn; the step to 32768 after the last one is what fails.
    QTest::newRow("counter pushed past the top") << 32767 << true << 32767;
    // The length itself does not fit a qint16, so the failure comes before anything is drawn.
    QTest::newRow("length past the top") << 32768 << true << 0;
}

void TestTickerRenderer::counterLimits()
{
    QFETCH(int, length);
    QFETCH(bool, overflows);
    QFETCH(int, drawn);
    Bench bench;
    // No character here is a marker, so the drawn count can be compared directly with the length.
    const QString text(length, QChar(u'x'));
    bool overflowed = false;
    try {
        bench.render(text, Which::Panel);
    } catch (const OverflowFailure &) {
        overflowed = true;
    }
    QCOMPARE(overflowed, overflows);
    QCOMPARE(bench.surface.drawn, drawn);
}

void TestTickerRenderer::runsOfTheOtherProfileDoNotDisturb()
{
    // An About rendering inside the panel's pumps leaves the panel's counter
    // and surface alone: the panel then types on to its end.
    Bench panel;
    Bench about;
    // The whole About run takes place inside one pump of the panel's second character, so shared
    // state between the two would show up in the panel's "cd".
    panel.afterCharacter(2, [&] {
        QCOMPARE(about.render(QStringLiteral("µxyz"), Which::About), TickerOutcome::Finished);
    });
    QCOMPARE(panel.render(QStringLiteral("µabcd"), Which::Panel), TickerOutcome::Finished);
    QCOMPARE(panel.surface.drawnSinceClear(), QStringLiteral("abcd"));
    QCOMPARE(about.surface.drawnSinceClear(), QStringLiteral("xyz"));
    QCOMPARE(panel.counter.position, qint16(6));
    QCOMPARE(about.counter.position, qint16(5));
}

void TestTickerRenderer::defaultPumpHandlesPendingEvents()
{
    // The event queue itself, not a test's script: an event waiting when the
    // first character is drawn is handled in that character's pump.
    RecordingSurface surface;
    TickerCounter counter;
    bool unloading = false;
    // A queued call is not run here but left in the event queue. It captures a local by reference,
    // which is sound because the rendering below handles it before this function returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&unloading] { unloading = true; }, Qt::QueuedConnection);
    // A renderer created without a pump handles the application's pending events. The marker
    // brings no pump, so the queued call first gets its turn after "a" and the run stops before
    // "b".
    QCOMPARE(TickerRenderer().render(QStringLiteral("µabc"), panelProfile(surface, counter, unloading)),
             TickerOutcome::Stopped);
    QCOMPARE(surface.drawnSinceClear(), QStringLiteral("a"));
}

// Nothing here is a widget, so a core application is enough. It still has to exist, because the
// last test queues its call on it.
QTEST_GUILESS_MAIN(TestTickerRenderer)
#include "test_tickerrenderer.moc"
