// The two marked-up texts the ticker is given.
#include "support/credits.h"
#include "ticker/abouttext.h"
#include "ticker/paneltext.h"
#include "ticker/tickerrenderer.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QtTest>

namespace {

// The About window's client width at 96 dpi.
constexpr int aboutClientWidth = 424;

} // namespace

// Checks the two finished texts the ticker gets, the battle panel's and the About window's, before
// a real window draws them. The pieces tests compare whole strings, the length test also runs its
// text through a TickerRenderer, and the last test measures About lines against the window's
// width. A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name
// once per row.
class TestTickerTexts : public QObject {
    Q_OBJECT

private slots:
    void panelTextPieces();
    void panelTextOfAnUnfilledSlot();
    void panelTextIsCutToWhatTheTickerCanCount_data();
    void panelTextIsCutToWhatTheTickerCanCount();
    void aboutTextPieces();
    void aboutLinesFitTheWindow_data();
    void aboutLinesFitTheWindow();
};

void TestTickerTexts::panelTextPieces()
{
    // The heading ends in a blank and the number is joined straight on, so "µSolmarch Battle " and
    // 142 give "µSolmarch Battle 142".
    QCOMPARE(panelText(QStringLiteral("µSolmarch Battle "), 142, QStringLiteral("Title"),
                       QStringLiteral("Maker"), QStringLiteral("4"), QStringLiteral("Y"),
                       QStringLiteral("Fly")),
             QStringLiteral("µSolmarch Battle 142\rTitle: ×Title\rµCreator: ×Maker\r"
                            "µRating: ×4\rµVega: ×Y\rµPlot: ×Fly"));
}

void TestTickerTexts::panelTextOfAnUnfilledSlot()
{
    // Null strings leave the labels and their × in place, so an unfilled slot still gives six
    // lines.
    QCOMPARE(panelText(QStringLiteral("µFerros Battle "), 151, {}, {}, {}, {}, {}),
             QStringLiteral("µFerros Battle 151\rTitle: ×\rµCreator: ×\rµRating: ×\rµVega: ×\rµPlot: ×"));
}

void TestTickerTexts::panelTextIsCutToWhatTheTickerCanCount_data()
{
    QTest::addColumn<int>("fieldLength");
    // Heading, number, labels and line breaks around an empty field.
    const int fixed = int(panelText(QStringLiteral("µHalcyne Battle "), 1, {}, {}, {}, {}, {}).size());
    // This is the length of the whole text, not of the field. The heading and the one-digit number
    // match the test's call, so fixed + fieldLength is the length before any cut.
    QTest::addColumn<int>("expectedLength");
    QTest::newRow("short") << 10 << fixed + 10;
    // The field fills the text to exactly 32766 characters. The next row's field is one longer,
    // which would make 32767, and must come back as 32766 too.
    QTest::newRow("longest kept whole") << 32766 - fixed << 32766;
    QTest::newRow("one past") << 32767 - fixed << 32766;
    QTest::newRow("far past") << 70000 << 32766;
}

void TestTickerTexts::panelTextIsCutToWhatTheTickerCanCount()
{
    QFETCH(int, fieldLength);
    QFETCH(int, expectedLength);
    // A battle line with too few bars puts the rest of the line into Title.
    const QString field(fieldLength, QChar(u'a'));
    const QString text = panelText(QStringLiteral("µHalcyne Battle "), 1, field, {}, {}, {}, {});
    // QCOMPARE wants the same type on both sides, hence the cast from int.
    QCOMPARE(text.size(), qsizetype(expectedLength));
    QVERIFY(text.startsWith(QStringLiteral("µHalcyne Battle 1\rTitle: ×aaa")));

    TickerCounter counter;
    // Drawing is ignored here. What counts is that the counter gets through the text.
    struct NullSurface : TickerSurface {
        void clear() override {}
        void setTextColour(const QColor &) override {}
        void setFontSize(qreal) override {}
        void setBold(bool) override {}
        void drawCharacter(QChar) override {}
    } surface;
    const bool unloading = false;
    // The pump does nothing and unloading stays false, so nothing can interrupt the rendering, and
    // any outcome but Finished fails.
    QCOMPARE(TickerRenderer([] {}).render(text, panelProfile(surface, counter, unloading)),
             TickerOutcome::Finished);
}

void TestTickerTexts::aboutTextPieces()
{
    // Line by line, so that a failure names the line.
    QCOMPARE(aboutText(QStringLiteral("2.3")).split(QChar(u'\r')), creditsOfVersion2_3().split(QChar(u'\r')));
    // A second version number shows that the argument reaches the heading.
    QVERIFY(aboutText(QStringLiteral("9.9")).startsWith(QStringLiteral("µKorvessa Battle Installer Version 9.9\r")));
}

void TestTickerTexts::aboutLinesFitTheWindow_data()
{
    // An index from 0 into the text split at its carriage returns. Index 5 has no row.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<bool>("bold");
    // The marker is kept apart from the drawn text because the width test measures the drawn text
    // alone.
    QTest::newRow("heading") << 0 << "µ" << "Korvessa Battle Installer Version 2.3" << true;
    QTest::newRow("authorship") << 1 << "×" << "Written by the Korvessa developers (dev@korvessa.example), 2026"
                                << false;
    QTest::newRow("terms, first line") << 2 << "" << "Free for Korvessa members to use and to pass on unchanged;"
                                       << false;
    QTest::newRow("terms, second line") << 3 << ""
                                        << "it comes with no warranty of any kind, so use it at your own risk."
                                        << false;
    QTest::newRow("contact") << 4 << "" << "Report faults to the Korvessa webmaster at faults@korvessa.example"
                             << false;
    QTest::newRow("hint") << 6 << "~" << "Click anywhere to return." << false;
}

void TestTickerTexts::aboutLinesFitTheWindow()
{
    QFETCH(int, line);
    QFETCH(QString, marker);
    QFETCH(QString, drawn);
    QFETCH(bool, bold);
    // value() gives an empty string for an index past the end, so a lost line fails the comparison
    // instead of reading out of range.
    QCOMPARE(aboutText(QStringLiteral("2.3")).split(QChar(u'\r')).value(line), marker + drawn);

    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(bold);
    const QFontInfo info(font);
    // Liberation Sans has Arial's character widths. Another substitute font would make the
    // measured width say nothing about Arial.
    QVERIFY2(info.family() == QStringLiteral("Arial") || info.family() == QStringLiteral("Liberation Sans"),
             qPrintable(info.family()));
    QCOMPARE(info.bold(), bold);
    QCOMPARE(info.pixelSize(), 12); // 9 points at 96 dpi
    // The ticker draws one character at a time, each after the one before.
    const QFontMetricsF metrics(font);
    // Adding up single advances leaves out the kerning that measuring the whole string could
    // include.
    qreal width = 0;
    for (const QChar c : drawn)
        width += metrics.horizontalAdvance(c);
    QVERIFY2(width <= aboutClientWidth, qPrintable(QString::number(width)));
}

// The font classes need a GUI application object, which this main creates.
QTEST_MAIN(TestTickerTexts)
#include "test_tickertexts.moc"
