#include "catalogue/battledocument.h"
#include "common/windows1252.h"

#include <QtTest>

namespace {

const QString crlf = QStringLiteral("\r\n");
const QString lf = QStringLiteral("\n");

// The six lines the battle server sends ahead of the document, which makes
// the document's first line line 7 of the reply.
const QStringList serverHeader = {"HTTP/1.0 200 OK", "Date: Sat, 21 Dec 2024 18:05:00 GMT",
                                  "Server: battle-server", "Content-Type: text/plain", "Connection: close", ""};
const QString stampLine = QStringLiteral("Last Updated:  12/21/2024 18:05"); // 15-character label
const QString stamp = QStringLiteral("12/21/2024 18:05");
const QString endMarker = QStringLiteral("---END OF FILE---");

QString joined(const QStringList &lines, const QString &lineEnd = crlf)
{
    QString text;
    for (const QString &line : lines)
        text += line + lineEnd;
    return text;
}

// Lines 7 and 8, the battle total on line 9, the battle lines and the end marker.
QStringList documentLines(const QString &total, const QStringList &battleLines, const QString &line7 = stampLine)
{
    return QStringList{line7, "Korvessa battles", total} + battleLines + QStringList{endMarker};
}

QString reply(const QString &total, const QStringList &battleLines, const QString &lineEnd = crlf)
{
    return joined(serverHeader + documentLines(total, battleLines), lineEnd);
}

QString battle(const QString &slot, const QString &name, const QString &title = QStringLiteral("Title"))
{
    return slot + "|" + name + "|" + title + "|Creator|3|Vega|Plot";
}

QString paddedTo(QString text, qsizetype length)
{
    text += QString(length - text.size(), u'x');
    return text;
}

QList<int> countsOf(const BattleCatalogue &catalogue)
{
    QList<int> counts;
    for (const DivisionTable &table : catalogue.tables)
        counts << table.count;
    return counts;
}

QStringList fieldsOf(const BattleRecord &r) { return {r.Title, r.Creator, r.Rating, r.Vega, r.Plot}; }

const QVariant noStamp;

} // namespace

class TestBattleDocument : public QObject {
    Q_OBJECT

private slots:
    void parsesTheClubReply();
    void documentRules_data();
    void documentRules();
    void fieldsOfABattleLine_data();
    void fieldsOfABattleLine();
    void linesNameTheirOwnSlots();
};

void TestBattleDocument::parsesTheClubReply()
{
    QFile file(QFINDTESTDATA("fixtures/binfo-reply.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(windows1252::decode(file.readAll()), catalogue);
    QCOMPARE(parse.error.value_or(QString()), QString());
    QCOMPARE(parse.stamp.value_or(QString()), stamp);
    QCOMPARE(catalogue.battleTotal, qint16(6));
    QCOMPARE(countsOf(catalogue), QList<int>({2, 1, 1, 2}));
    QCOMPARE(fieldsOf(catalogue.table(DivisionId::HN).records[1]),
             QStringList({"Operation Ember", "Lt. Varr", "4.5", "\u00B5Vega\u00B5 briefing",
                          "Escort the \u00D7 convoy to the gate."}));
    QCOMPARE(catalogue.table(DivisionId::SOLM).records[2].Plot, QStringLiteral("Survive until the carrier jumps."));
    QCOMPARE(catalogue.table(DivisionId::FRS).records[1].Title, QStringLiteral("Iron Tide"));
}

void TestBattleDocument::documentRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expectedStamp");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("error");
    const QString hn = battle("1", "Halcyne");
    const QStringList oneEach = {hn, battle("1", "Umbrel"), battle("1", "Ferros"), battle("1", "Solmarch")};

    QTest::newRow("one battle per division") << reply("4", oneEach) << QVariant(stamp) << 4
                                             << QList<int>{1, 1, 1, 1} << "";
    QTest::newRow("total on line 9 with text after it") << reply(" 4 battles", oneEach) << QVariant(stamp) << 4
                                                        << QList<int>{1, 1, 1, 1} << "";
    QTest::newRow("line 9 not starting with a number") << reply("Battles: 4", oneEach) << QVariant(stamp) << 0
                                                       << QList<int>{0, 0, 0, 0} << "";

    // Fewer than nine line feeds: no battle line is read.
    QTest::newRow("eight lines") << joined(serverHeader + QStringList{stampLine}) + "Korvessa battles"
                                 << QVariant(stamp) << 0 << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("line 9 without its line feed")
        << joined(serverHeader + QStringList{stampLine, "Korvessa battles"}) + "20" << QVariant(stamp) << 20
        << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("six lines: stamp from the last")
        << joined(serverHeader.first(5)) + "Last Updated:  01/02/2003 04:05" << QVariant("01/02/2003 04:05") << 0
        << QList<int>{0, 0, 0, 0} << "";

    // The stamp: characters 16 to 31 of line 7, never a CR or LF.
    QTest::newRow("20-character line 7")
        << joined(serverHeader + documentLines("1", {hn}, "Last Updated:  12/21"), lf) << QVariant("12/21") << 1
        << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("short line 7 leaves its CR out")
        << joined(serverHeader + documentLines("1", {hn}, "Last Updated:  12/21")) << QVariant("12/21") << 1
        << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("long line 7 cut after 16")
        << joined(serverHeader + documentLines("1", {hn}, stampLine + ":59 UTC")) << QVariant(stamp) << 1
        << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("line 7 shorter than its label")
        << joined(serverHeader + documentLines("1", {hn}, "Updated")) << QVariant("") << 1
        << QList<int>{1, 0, 0, 0} << "";

    // Field 2 must be a division's name exactly; other lines change nothing.
    QTest::newRow("name in other letter case") << reply("1", {battle("1", "halcyne")}) << QVariant(stamp) << 1
                                               << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("name with a blank after") << reply("1", {battle("1", "Halcyne ")}) << QVariant(stamp) << 1
                                             << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("name with a blank before") << reply("1", {battle("1", " Umbrel")}) << QVariant(stamp) << 1
                                              << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("no division, slot not read") << reply("2", {battle("x", "Nowhere"), hn}) << QVariant(stamp)
                                                << 2 << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("line without any bar") << reply("2", {"1 Halcyne Title", hn}) << QVariant(stamp) << 2
                                          << QList<int>{1, 0, 0, 0} << "";

    // The total bounds the lines read, whatever follows.
    QTest::newRow("total counts the end-marker line") << reply("2", {hn}) << QVariant(stamp) << 2
                                                      << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("total below the real lines") << reply("3", oneEach) << QVariant(stamp) << 3
                                                << QList<int>{1, 1, 1, 0} << "";
    QTest::newRow("half total rounds to even, down") << reply("2.5", {hn, hn, hn}) << QVariant(stamp) << 2
                                                     << QList<int>{2, 0, 0, 0} << "";
    QTest::newRow("half total rounds to even, up") << reply("1.5", {hn, hn, hn}) << QVariant(stamp) << 2
                                                   << QList<int>{2, 0, 0, 0} << "";
    for (const char *total : {"0", "-1", "-3"}) {
        QTest::addRow("total %s", total) << reply(total, oneEach) << QVariant(stamp) << QString(total).toInt()
                                                     << QList<int>{0, 0, 0, 0} << "";
    }
    QTest::newRow("total far below -3: no line 7") << reply("-20", oneEach) << QVariant("") << -20
                                                   << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("reply starting with a line feed")
        << joined(QStringList{""} + serverHeader.first(5) + documentLines("1", {hn}), lf) << QVariant(stamp) << 1
        << QList<int>{1, 0, 0, 0} << "";

    // Limits: the parse stops at the breach and keeps what came before it.
    QTest::newRow("32766 characters") << paddedTo(reply("1", {hn}), 32766) << QVariant(stamp) << 1
                                      << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("32767 characters") << paddedTo(reply("1", {hn}), 32767) << noStamp << 0
                                      << QList<int>{0, 0, 0, 0}
                                      << "the battle list is 32767 characters long, more than the 32766 allowed";
    QTest::newRow("total 32758") << reply("32758", {hn}) << noStamp << 0 << QList<int>{0, 0, 0, 0}
                                 << "battle list line 9: the battle total 32758 is more than 32757";
    QTest::newRow("total beyond any number") << reply("1e400", {hn}) << noStamp << 0 << QList<int>{0, 0, 0, 0}
                                             << "battle list line 9: the battle total inf is more than 32757";
    QTest::newRow("total below 16 bits") << reply("-40000", {hn}) << noStamp << 0 << QList<int>{0, 0, 0, 0}
                                         << "battle list line 9: the battle total -40000 is less than -32768";
    QTest::newRow("total 32757 runs out of lines")
        << reply("32757", {hn}) << QVariant(stamp) << 32757 << QList<int>{1, 0, 0, 0}
        << "battle list line 12: the line has no line feed at its end, though line 9 announces 32757 battle lines";
    QTest::newRow("total two above the lines")
        << reply("3", {hn}) << QVariant(stamp) << 3 << QList<int>{1, 0, 0, 0}
        << "battle list line 12: the line has no line feed at its end, though line 9 announces 3 battle lines";
    QTest::newRow("slot not a number") << reply("3", {hn, battle("x", "Umbrel"), battle("2", "Ferros")})
                                       << QVariant(stamp) << 3 << QList<int>{1, 0, 0, 0}
                                       << "battle list line 11: slot \"x\" is not a number from 0 to 150";
    QTest::newRow("slot empty") << reply("1", {battle("", "Ferros")}) << QVariant(stamp) << 1
                                << QList<int>{0, 0, 0, 0}
                                << "battle list line 10: slot \"\" is not a number from 0 to 150";
    QTest::newRow("slot 151") << reply("1", {battle("151", "Solmarch")}) << QVariant(stamp) << 1
                              << QList<int>{0, 0, 0, 0}
                              << "battle list line 10: slot \"151\" is not a number from 0 to 150";
    QTest::newRow("slot rounding to 151") << reply("1", {battle("150.6", "Solmarch")}) << QVariant(stamp) << 1
                                          << QList<int>{0, 0, 0, 0}
                                          << "battle list line 10: slot \"150.6\" is not a number from 0 to 150";
    QTest::newRow("slot -1") << reply("1", {battle("-1", "Halcyne")}) << QVariant(stamp) << 1
                             << QList<int>{0, 0, 0, 0}
                             << "battle list line 10: slot \"-1\" is not a number from 0 to 150";
    QTest::newRow("slots at the ends of the range")
        << reply("4", {battle("150.5", "Halcyne"), battle("-0.4", "Halcyne"), battle("1e2", "Halcyne"),
                       battle("\t150 ", "Halcyne")})
        << QVariant(stamp) << 4 << QList<int>{4, 0, 0, 0} << "";
}

void TestBattleDocument::documentRules()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expectedStamp);
    QFETCH(int, total);
    QFETCH(QList<int>, counts);
    QFETCH(QString, error);
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(text, catalogue);
    QCOMPARE(parse.error.value_or(QString()), error);
    QCOMPARE(parse.stamp.has_value(), expectedStamp.isValid());
    if (parse.stamp)
        QCOMPARE(*parse.stamp, expectedStamp.toString());
    QCOMPARE(int(catalogue.battleTotal), total);
    QCOMPARE(countsOf(catalogue), counts);
}

void TestBattleDocument::fieldsOfABattleLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("seven fields") << "3|Halcyne|T|C|R|V|Plot" << crlf << 3 << QStringList{"T", "C", "R", "V", "Plot"};
    QTest::newRow("line feeds alone keep the plot whole")
        << "3|Halcyne|T|C|R|V|Plot" << lf << 3 << QStringList{"T", "C", "R", "V", "Plot"};
    QTest::newRow("line feeds alone, empty plot")
        << "3|Halcyne|T|C|R|V|" << lf << 3 << QStringList{"T", "C", "R", "V", ""};
    QTest::newRow("only the CR before the line feed goes")
        << "3|Halcyne|T|C|R|V|P\rQ\r" << crlf << 3 << QStringList{"T", "C", "R", "V", "P\rQ\r"};
    QTest::newRow("four bars") << "3|Halcyne|T|C|R" << crlf << 3 << QStringList{"T", "C", "R", "R", "R"};
    QTest::newRow("more than six bars")
        << "3|Halcyne|T|C|R|V|P|extra|more" << crlf << 3 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("ticker marks kept") << "3|Halcyne|\u00B5T\u00B5|C|R|\u00D7V|P" << crlf << 3
                                       << QStringList{"\u00B5T\u00B5", "C", "R", "\u00D7V", "P"};
    QTest::newRow("blanks kept, rating not a number")
        << "1|Halcyne| T | C |4.50| V | P " << crlf << 1 << QStringList{" T ", " C ", "4.50", " V ", " P "};
    QTest::newRow("slot with blanks and a half") << " 2.5 |Halcyne|T|C|R|V|P" << crlf << 2
                                                 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("slot with a leading point, half to even")
        << " .5 |Halcyne|T|C|R|V|P" << crlf << 0 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("slot with a trailing point") << "5.|Halcyne|T|C|R|V|P" << crlf << 5
                                                << QStringList{"T", "C", "R", "V", "P"};
}

void TestBattleDocument::fieldsOfABattleLine()
{
    QFETCH(QString, line);
    QFETCH(QString, lineEnd);
    QFETCH(int, slot);
    QFETCH(QStringList, fields);
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(reply("1", {line}, lineEnd), catalogue);
    QCOMPARE(parse.error.value_or(QString()), QString());
    QCOMPARE(catalogue.table(DivisionId::HN).count, qint16(1));
    QCOMPARE(fieldsOf(catalogue.table(DivisionId::HN).records[std::size_t(slot)]), fields);
}

void TestBattleDocument::linesNameTheirOwnSlots()
{
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(
        reply("4", {battle("0", "Umbrel", "Zero"), "2|Umbrel|First|A|1|V1|P1", "2|Umbrel|Second|B|2|V2|P2",
                    battle("5", "Ferros", "Other division")}),
        catalogue);
    QCOMPARE(parse.error.value_or(QString()), QString());
    const DivisionTable &um = catalogue.table(DivisionId::UM);
    QCOMPARE(um.count, qint16(3)); // every accepted line counts, whatever its slot
    QCOMPARE(um.records[0].Title, QStringLiteral("Zero"));
    QCOMPARE(fieldsOf(um.records[2]), QStringList({"Second", "B", "2", "V2", "P2"}));
    QCOMPARE(fieldsOf(um.records[1]), QStringList({"", "", "", "", ""}));
    QCOMPARE(catalogue.table(DivisionId::FRS).records[5].Title, QStringLiteral("Other division"));
    QCOMPARE(um.records[5].Title, QString());
}

QTEST_APPLESS_MAIN(TestBattleDocument)
#include "test_battledocument.moc"
