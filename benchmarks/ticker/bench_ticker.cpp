// Typing a battle into the real panel character by character, against drawing
// the same lines with one drawText each; and what one idle pump costs, which
// sets the pace of the ticker's delay.
#include "common/modstuff.h"
#include "ticker/paneltext.h"
#include "ticker/picturebox.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QSize panelSize(267, 122);

QFont panelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    return font;
}

QString battleText()
{
    return panelText(QStringLiteral("µHalcyne Battle "), 42,
                     QStringLiteral("Siege of the Outer Ring"), QStringLiteral("Brannock Vail"),
                     QStringLiteral("4.5 of 5"), QStringLiteral("Yes"),
                     QStringLiteral("Hold the line until the convoy is through the gate."));
}

// Hands the renderer a callable that does nothing, where characterWithItsRepaint leaves the
// renderer at its default and so pays for the pumps.
void characterByCharacter(benchmark::State &state)
{
    modStuff::tickerDelay = 0;
    PictureBox box(panelSize, panelFont());
    box.show();
    TickerCounter counter;
    const bool unloading = false;
    const TickerRenderer renderer([] {});
    const QString text = battleText();
    const TickerProfile profile = panelProfile(box, counter, unloading);
    for (auto _ : state) {
        // Clearing counts in the measured time, just as image.fill does in lineByLine, so the two
        // loops stay comparable.
        box.clear();
        renderer.render(text, profile);
    }
    benchmark::DoNotOptimize(box.image().constBits());
}

void lineByLine(benchmark::State &state)
{
    const PictureBox reference(panelSize, panelFont());
    QImage image(panelSize, QImage::Format_RGB32);
    // A font sized in points gets its pixel size from the resolution of the device it is drawn on.
    // Copying the panel's resolution keeps the glyphs the same size in both benchmarks: at 96 dots
    // per inch, 8.25 points are 11 pixels.
    image.setDotsPerMeterX(reference.image().dotsPerMeterX());
    image.setDotsPerMeterY(reference.image().dotsPerMeterY());
    QString visible = battleText();
    // Neither sign is to be drawn, so both go before the split; characterWithItsRepaint leaves
    // them out of its character count in the same way.
    visible.remove(QChar(u'µ'));
    visible.remove(QChar(u'×'));
    const QStringList lines = visible.split(QChar(u'\r'));
    const QFont font = panelFont();
    // Measured against the image, so that ascent and line spacing follow the resolution set above.
    const QFontMetrics metrics(font, &image);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(0, 200, 0));
        // drawText takes y as the baseline, not the top: starting at 0 would put most of the first
        // line above the image.
        int baseline = metrics.ascent();
        for (const QString &line : lines) {
            painter.drawText(0, baseline, line);
            baseline += metrics.lineSpacing();
        }
    }
    benchmark::DoNotOptimize(image.constBits());
}

// The ticker at tickerDelay 0 as a user sees it: one real pump per
// character, which repaints the character just drawn.
void characterWithItsRepaint(benchmark::State &state)
{
    modStuff::tickerDelay = 0;
    PictureBox box(panelSize, panelFont());
    box.show();
    // Handles the events that show() queued, so that the first timed pass does not pay for them.
    QCoreApplication::processEvents();
    TickerCounter counter;
    const bool unloading = false;
    const TickerRenderer renderer;
    const QString text = battleText();
    const TickerProfile profile = panelProfile(box, counter, unloading);
    for (auto _ : state) {
        box.clear();
        renderer.render(text, profile);
    }
    QString visible = text;
    visible.remove(QChar(u'µ'));
    visible.remove(QChar(u'×'));
    // Makes the reported rate characters per second, the signs taken out above not counted.
    state.SetItemsProcessed(state.iterations() * visible.size());
}

void idlePump(benchmark::State &state)
{
    for (auto _ : state)
        TickerRenderer::processPendingEvents();
}

BENCHMARK(characterByCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(lineByLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(characterWithItsRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(idlePump)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the comparisons the numbers are wanted for.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The time comes in the unit the benchmark was registered with. All four ask for
        // microseconds; one without that Unit call would put nanoseconds in this map. Repetitions
        // share a name, so the last one overwrites the others.
        for (const Run &run : runs)
            m_microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void summarise() const
    {
        // With --benchmark_repetitions the median speaks for the runs.
        const auto find = [this](const std::string &name) {
            auto it = m_microseconds.find(name + "_median");
            if (it == m_microseconds.end())
                it = m_microseconds.find(name);
            // A benchmark left out by a filter gives 0, and the tests below then skip its line
            // instead of dividing by zero.
            return it == m_microseconds.end() ? 0.0 : it->second;
        };
        const double characters = find("characterByCharacter");
        const double lines = find("lineByLine");
        const double pump = find("idlePump");
        if (characters > 0 && lines > 0)
            std::printf("character by character / line by line: %.2f (target: at most 4)\n",
                        characters / lines);
        // Dividing by 1000 turns microseconds into milliseconds: a pump of 0.5 us is reported as
        // about 0.30 ms per character.
        if (pump > 0)
            std::printf("one idle pump: %.3f us; tickerDelay 600 paces about %.2f ms per character\n",
                        pump, pump * 601 / 1000.0);
    }

private:
    std::map<std::string, double> m_microseconds;
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed. Offscreen needs no
    // display; a value already set in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes the benchmark flags out of argv first, so QApplication sees only what is left.
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only after the run: ReportRuns fills the times this reads.
    reporter.summarise();
    benchmark::Shutdown();
    return 0;
}
