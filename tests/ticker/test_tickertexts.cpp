// The two marked-up texts the ticker is given.
#include "support/credits.h"
#include "ticker/abouttext.h"
#include "ticker/paneltext.h"
#include "ticker/tickerrenderer.h"

#include <QtTest>

class TestTickerTexts : public QObject {
    Q_OBJECT

private slots:
    void panelTextPieces();
    void panelTextOfAnUnfilledSlot();
    void panelTextIsCutToWhatTheTickerCanCount_data();
    void panelTextIsCutToWhatTheTickerCanCount();
    void aboutTextPieces();
};

void TestTickerTexts::panelTextPieces()
{
    QCOMPARE(panelText(QStringLiteral("µSolmarch Battle "), 142, QStringLiteral("Title"),
                       QStringLiteral("Maker"), QStringLiteral("4"), QStringLiteral("Y"),
                       QStringLiteral("Fly")),
             QStringLiteral("µSolmarch Battle 142\rTitle: ×Title\rµCreator: ×Maker\r"
                            "µRating: ×4\rµVega: ×Y\rµPlot: ×Fly"));
}

void TestTickerTexts::panelTextOfAnUnfilledSlot()
{
    QCOMPARE(panelText(QStringLiteral("µFerros Battle "), 151, {}, {}, {}, {}, {}),
             QStringLiteral("µFerros Battle 151\rTitle: ×\rµCreator: ×\rµRating: ×\rµVega: ×\rµPlot: ×"));
}

void TestTickerTexts::panelTextIsCutToWhatTheTickerCanCount_data()
{
    QTest::addColumn<int>("fieldLength");
    // Heading, number, labels and line breaks around an empty field.
    const int fixed = int(panelText(QStringLiteral("µHalcyne Battle "), 1, {}, {}, {}, {}, {}).size());
    QTest::addColumn<int>("expectedLength");
    QTest::newRow("short") << 10 << fixed + 10;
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
    QCOMPARE(text.size(), qsizetype(expectedLength));
    QVERIFY(text.startsWith(QStringLiteral("µHalcyne Battle 1\rTitle: ×aaa")));

    TickerCounter counter;
    struct NullSurface : TickerSurface {
        void clear() override {}
        void setTextColour(const QColor &) override {}
        void setFontSize(qreal) override {}
        void setBold(bool) override {}
        void drawCharacter(QChar) override {}
    } surface;
    const bool unloading = false;
    QCOMPARE(TickerRenderer([] {}).render(text, panelProfile(surface, counter, unloading)),
             TickerOutcome::Finished);
}

void TestTickerTexts::aboutTextPieces()
{
    // Line by line, so that a failure names the line.
    QCOMPARE(aboutText(QStringLiteral("2.3")).split(QChar(u'\r')), creditsOfVersion2_3().split(QChar(u'\r')));
    QVERIFY(aboutText(QStringLiteral("9.9")).startsWith(QStringLiteral("µKorvessa Battle Installer Version 9.9\r")));
}

QTEST_GUILESS_MAIN(TestTickerTexts)
#include "test_tickertexts.moc"
