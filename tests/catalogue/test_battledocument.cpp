/*
 * Feeds made-up battle server replies, and one from a fixture file, to parseBattleDocument and
 * checks the stamp, error text and catalogue it gives back. Small helpers build a reply line by
 * line, so each data row changes just the part under test, and the line numbers in the expected
 * messages count from the first header line. RecordingObserver turns the parser's callbacks into
 * text lines, which fixes their order as well as their content. The last test overwrites the
 * source text after parsing to show that the catalogue does not depend on it. Each test function
 * parses into a catalogue of its own, so no state passes between tests.
 */
#include "catalogue/battledocument.h"
#include "common/windows1252.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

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

// Ends every line, the last included. A row that needs a final line without its line feed joins
// the lines before it and appends the last one by hand.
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

// The total is passed as text, so rows can give fractions, signs, blanks or words that an integer
// parameter could not carry.
QString reply(const QString &total, const QStringList &battleLines, const QString &lineEnd = crlf)
{
    return joined(serverHeader + documentLines(total, battleLines), lineEnd);
}

// Seven fields parted by six bars. The slot is text too, so that an empty or non-numeric one can
// be tried.
QString battle(const QString &slot, const QString &name, const QString &title = QStringLiteral("Title"))
{
    return slot + "|" + name + "|" + title + "|Creator|3|Vega|Plot";
}

// Adds filler behind the text's last line end, so the document's length changes but none of its
// numbered lines do. The length is in UTF-16 units, as QString counts, and should not be below the
// text's own size.
QString paddedTo(QString text, qsizetype length)
{
    text += QString(length - text.size(), u'x');
    return text;
}

// The counts come in the order of the catalogue's tables, which the expected lists rely on:
// Halcyne stands first and Solmarch last.
QList<int> countsOf(const BattleCatalogue &catalogue)
{
    QList<int> counts;
    for (const DivisionTable &table : catalogue.tables)
        counts << table.count;
    return counts;
}

// Lists fields 3 to 7 of a battle line in the line's own order, so an expected list reads like the
// input with slot and name taken off.
QStringList fieldsOf(const BattleRecord &r) { return {r.Title, r.Creator, r.Rating, r.Vega, r.Plot}; }

// An invalid QVariant means the parse hands back no stamp at all. It differs from QVariant(""),
// which is valid and expects a stamp that is present but empty.
const QVariant noStamp;

// Writes down what the parse tells, one line per event.
class RecordingObserver : public BattleDocumentObserver {
public:
    QStringList events;
    qint64 lastLine = 0;
    // No line can have -1 bars, so this value left in place shows that battleLineRead was not
    // called.
    int lastBars = -1;
    QString lastLineText;
    QStringList lastFields;

    void totalRead(const BattleTotalReading &r) override
    {
        // Shows the announced number before rounding and the total after it. Each arg() call fills
        // the lowest marker still in the string, so the text put in for %3 must hold no marker
        // such as %1 itself; the inputs here have no percent signs.
        QString event = QStringLiteral("total %1 -> %2 from \"%3\", lines %4-%5")
                            .arg(r.announced)
                            .arg(r.total)
                            .arg(r.text)
                            .arg(firstBattleLine)
                            .arg(r.lastBattleLine);
        if (!r.lineFound)
            event += QStringLiteral(", no line 9");
        else if (!r.lineEnded)
            event += QStringLiteral(", no line feed after it");
        events << event;
    }
    void stampRead(const BattleStampReading &r) override
    {
        events << QStringLiteral("stamp \"%1\" from line %2 \"%3\"").arg(r.stamp).arg(r.line).arg(r.text);
    }
    void battleLineRead(const BattleLineReading &r) override
    {
        // The slot is written just for a line that names a division. For an ignored line the field
        // that failed to match is shown instead, with its blanks and line breaks.
        if (r.division)
            events << QStringLiteral("line %1: %2 slot %3, %4 bars")
                          .arg(r.line)
                          .arg(division(*r.division).code)
                          .arg(r.slot)
                          .arg(r.bars);
        else
            events << QStringLiteral("line %1: ignored, field 2 \"%2\", %3 bars")
                          .arg(r.line)
                          .arg(r.fields[1])
                          .arg(r.bars);
        // Kept for ignored lines too, so these members describe the latest line told, whatever
        // became of it.
        lastLine = r.line;
        lastBars = r.bars;
        lastLineText = r.text.toString();
        // Without this the fields of successive lines would pile up in one list.
        lastFields.clear();
        // The fields arrive as views into text this class does not own; toString() makes copies
        // that outlast the callback.
        for (QStringView f : r.fields)
            lastFields << f.toString();
    }
    void limitBroken(const BattleLimitBreach &b) override
    {
        events << QStringLiteral("breach at line %1: %2").arg(b.line).arg(b.error);
    }
};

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
    void observerIsTold_data();
    void observerIsTold();
    void observerGetsTheFieldsOfAShortLine();
    void recordsOutliveTheReceivedText_data();
    void recordsOutliveTheReceivedText();
};

// The fixture is decoded as Windows-1252 before parsing, since the micro and multiplication signs
// are single bytes there. The four counts, 2 + 1 + 1 + 2, add up to the announced 6, so every
// announced line was stored.
void TestBattleDocument::parsesTheClubReply()
{
    QFile file(QFINDTESTDATA("fixtures/binfo-reply.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(windows1252::decode(file.readAll()), catalogue);
    // Comparing the message rather than a flag makes a failing run print what the parser objected
    // to.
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
    // Reading stops at the first character that cannot belong to a number, so this gives 0 and no
    // error, while the blank in front of " 4 battles" above is skipped.
    QTest::newRow("line 9 not starting with a number") << reply("Battles: 4", oneEach) << QVariant(stamp) << 0
                                                       << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("line 9 starting with a carriage return") << reply("\r4", oneEach) << QVariant(stamp) << 0
                                                           << QList<int>{0, 0, 0, 0} << "";

    // Fewer than nine line feeds: no battle line is read.
    QTest::newRow("eight lines") << joined(serverHeader + QStringList{stampLine}) + "Korvessa battles"
                                 << QVariant(stamp) << 0 << QList<int>{0, 0, 0, 0} << "";
    // Eight line feeds: the total 20 is read and kept, yet no battle line is tried, so the missing
    // twenty lines are no error.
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
    // "Last Updated:  12/21" is 20 characters, so the carriage return is the 21st and falls inside
    // the stamp's range of 16 to 31. It must be left out.
    QTest::newRow("short line 7 leaves its CR out")
        << joined(serverHeader + documentLines("1", {hn}, "Last Updated:  12/21")) << QVariant("12/21") << 1
        << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("long line 7 cut after 16")
        << joined(serverHeader + documentLines("1", {hn}, stampLine + ":59 UTC")) << QVariant(stamp) << 1
        << QList<int>{1, 0, 0, 0} << "";
    // "Updated" has 7 characters, fewer than the 15 of the label, which gives an empty stamp
    // rather than none.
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
    // The name is checked before the slot: "x" does no harm here, but the same slot on an Umbrel
    // line is an error further down. The ignored line still uses up one of the two announced.
    QTest::newRow("no division, slot not read") << reply("2", {battle("x", "Nowhere"), hn}) << QVariant(stamp)
                                                << 2 << QList<int>{1, 0, 0, 0} << "";
    // The whole line counts as one field, matches no division and is passed over, and the next
    // line is read as usual.
    QTest::newRow("line without any bar") << reply("2", {"1 Halcyne Title", hn}) << QVariant(stamp) << 2
                                          << QList<int>{1, 0, 0, 0} << "";

    // The total bounds the lines read, whatever follows.
    QTest::newRow("total counts the end-marker line") << reply("2", {hn}) << QVariant(stamp) << 2
                                                      << QList<int>{1, 0, 0, 0} << "";
    QTest::newRow("total below the real lines") << reply("3", oneEach) << QVariant(stamp) << 3
                                                << QList<int>{1, 1, 1, 0} << "";
    QTest::newRow("half total rounds to even, down") << reply("2.5", {hn, hn, hn}) << QVariant(stamp) << 2
                                                     << QList<int>{2, 0, 0, 0} << "";
    // Together with the row above this separates rounding to even from rounding half up: 2.5 and
    // 1.5 both give 2.
    QTest::newRow("half total rounds to even, up") << reply("1.5", {hn, hn, hn}) << QVariant(stamp) << 2
                                                   << QList<int>{2, 0, 0, 0} << "";
    for (const char *total : {"0", "-1", "-3"}) {
        QTest::addRow("total %s", total) << reply(total, oneEach) << QVariant(stamp) << QString(total).toInt()
                                                     << QList<int>{0, 0, 0, 0} << "";
    }
    // Here the stamp is present but empty, which is why the row expects QVariant("") and not
    // noStamp.
    QTest::newRow("total far below -3: no line 7") << reply("-20", oneEach) << QVariant("") << -20
                                                   << QList<int>{0, 0, 0, 0} << "";
    QTest::newRow("reply starting with a line feed")
        << joined(QStringList{""} + serverHeader.first(5) + documentLines("1", {hn}), lf) << QVariant(stamp) << 1
        << QList<int>{1, 0, 0, 0} << "";

    // Limits: the parse stops at the breach and keeps what came before it.
    QTest::newRow("32766 characters") << paddedTo(reply("1", {hn}), 32766) << QVariant(stamp) << 1
                                      << QList<int>{1, 0, 0, 0} << "";
    // One character more than the row above. The length is checked before anything is read, so
    // neither stamp nor total is set.
    QTest::newRow("32767 characters") << paddedTo(reply("1", {hn}), 32767) << noStamp << 0
                                      << QList<int>{0, 0, 0, 0}
                                      << "the battle list is 32767 characters long, more than the 32766 allowed";
    QTest::newRow("total 32758") << reply("32758", {hn}) << noStamp << 0 << QList<int>{0, 0, 0, 0}
                                 << "battle list line 9: the battle total 32758 is more than 32757";
    // 1e400 is too large for a double and becomes infinity, which the same upper limit catches and
    // the message prints as "inf".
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
    // An empty slot is refused, not taken as 0, which is a valid slot.
    QTest::newRow("slot empty") << reply("1", {battle("", "Ferros")}) << QVariant(stamp) << 1
                                << QList<int>{0, 0, 0, 0}
                                << "battle list line 10: slot \"\" is not a number from 0 to 150";
    QTest::newRow("slot 151") << reply("1", {battle("151", "Solmarch")}) << QVariant(stamp) << 1
                              << QList<int>{0, 0, 0, 0}
                              << "battle list line 10: slot \"151\" is not a number from 0 to 150";
    // The range is checked on the rounded value, 151, while the message quotes the slot as it was
    // written.
    QTest::newRow("slot rounding to 151") << reply("1", {battle("150.6", "Solmarch")}) << QVariant(stamp) << 1
                                          << QList<int>{0, 0, 0, 0}
                                          << "battle list line 10: slot \"150.6\" is not a number from 0 to 150";
    QTest::newRow("slot -1") << reply("1", {battle("-1", "Halcyne")}) << QVariant(stamp) << 1
                             << QList<int>{0, 0, 0, 0}
                             << "battle list line 10: slot \"-1\" is not a number from 0 to 150";
    // The values round to 150 (half to even), 0, 100 and 150. Slot 150 is used twice, yet the
    // count is 4, because it counts lines and not distinct slots.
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
    // Checked first, so that an unexpected error shows its message before the other comparisons
    // fail because of it.
    QCOMPARE(parse.error.value_or(QString()), error);
    // Presence is compared before content; the value is then read just when there is one, since an
    // empty optional must not be dereferenced.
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
    // The carriage return is dropped if it is there. Cutting the last character of every line
    // would lose the "t" of "Plot".
    QTest::newRow("line feeds alone keep the plot whole")
        << "3|Halcyne|T|C|R|V|Plot" << lf << 3 << QStringList{"T", "C", "R", "V", "Plot"};
    QTest::newRow("line feeds alone, empty plot")
        << "3|Halcyne|T|C|R|V|" << lf << 3 << QStringList{"T", "C", "R", "V", ""};
    // The line ends in two carriage returns before its line feed. One belongs to the line end and
    // goes; the other stays in the plot, as does the one in the middle.
    QTest::newRow("only the CR before the line feed goes")
        << "3|Halcyne|T|C|R|V|P\rQ\r" << crlf << 3 << QStringList{"T", "C", "R", "V", "P\rQ\r"};
    // With too few bars the last field found, "R", is repeated for the missing ones, and it comes
    // without the line's carriage return.
    QTest::newRow("four bars") << "3|Halcyne|T|C|R" << crlf << 3 << QStringList{"T", "C", "R", "R", "R"};
    // The plot ends at the seventh bar and the rest of the line is dropped.
    QTest::newRow("more than six bars")
        << "3|Halcyne|T|C|R|V|P|extra|more" << crlf << 3 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("ticker marks kept") << "3|Halcyne|\u00B5T\u00B5|C|R|\u00D7V|P" << crlf << 3
                                       << QStringList{"\u00B5T\u00B5", "C", "R", "\u00D7V", "P"};
    QTest::newRow("blanks kept, rating not a number")
        << "1|Halcyne| T | C |4.50| V | P " << crlf << 1 << QStringList{" T ", " C ", "4.50", " V ", " P "};
    // Blanks around the slot are skipped and 2.5 rounds to the even 2. The .5 in the next row goes
    // to 0 by the same rule.
    QTest::newRow("slot with blanks and a half") << " 2.5 |Halcyne|T|C|R|V|P" << crlf << 2
                                                 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("slot with a leading point, half to even")
        << " .5 |Halcyne|T|C|R|V|P" << crlf << 0 << QStringList{"T", "C", "R", "V", "P"};
    QTest::newRow("slot with a trailing point") << "5.|Halcyne|T|C|R|V|P" << crlf << 5
                                                << QStringList{"T", "C", "R", "V", "P"};
}

// Every row names Halcyne and announces one battle, so the record is looked up in the HN table at
// the slot the row expects.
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

// The slot in the line picks the record, not the order of the lines. The second line for slot 2
// replaces the first one's fields completely.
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
    // Slot 1 was not named and stays empty although the count is 3, so the count cannot serve as
    // the highest slot in use.
    QCOMPARE(fieldsOf(um.records[1]), QStringList({"", "", "", "", ""}));
    QCOMPARE(catalogue.table(DivisionId::FRS).records[5].Title, QStringLiteral("Other division"));
    // The Ferros line used slot 5 of its own table; the same slot under Umbrel must stay
    // untouched.
    QCOMPARE(um.records[5].Title, QString());
}

// The expected order is the total first, then the stamp, then the battle lines in turn. Raw line
// texts keep their carriage return, so the CRLF rows show "\r" before the closing quote.
void TestBattleDocument::observerIsTold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("events");
    const QString hn = battle("1", "Halcyne");
    const QString stampEvent =
        QStringLiteral("stamp \"12/21/2024 18:05\" from line 7 \"Last Updated:  12/21/2024 18:05\r\"");

    QTest::newRow("a slot used twice: the later line wins")
        << reply("3", {hn, battle("2", "Umbrel"), battle("1", "Halcyne", "Again")})
        << QStringList{"total 3 -> 3 from \"3\r\", lines 10-12", stampEvent, "line 10: HN slot 1, 6 bars",
                       "line 11: UM slot 2, 6 bars", "line 12: HN slot 1, 6 bars"};
    QTest::newRow("lines naming no division")
        << reply("4", {battle("1", "halcyne"), battle("2", "Umbrel "), "1 Halcyne Title"})
        << QStringList{"total 4 -> 4 from \"4\r\", lines 10-13",
                       stampEvent,
                       "line 10: ignored, field 2 \"halcyne\", 6 bars",
                       "line 11: ignored, field 2 \"Umbrel \", 6 bars",
                       "line 12: ignored, field 2 \"\n1 Halcyne Title\", 0 bars",
                       "line 13: ignored, field 2 \"\n---END OF FILE---\", 0 bars"};
    // The second line holds eight bars but is told as 7: the count goes no further than the bar
    // that closes the plot.
    QTest::newRow("fewer and more than six bars")
        << reply("2", {"3|Halcyne|T|C|R", "4|Ferros|T|C|R|V|P|extra|more"})
        << QStringList{"total 2 -> 2 from \"2\r\", lines 10-11", stampEvent, "line 10: HN slot 3, 4 bars",
                       "line 11: FRS slot 4, 7 bars"};
    QTest::newRow("half total rounded to even")
        << reply("2.5", {hn, hn, hn})
        << QStringList{"total 2.5 -> 2 from \"2.5\r\", lines 10-11", stampEvent, "line 10: HN slot 1, 6 bars",
                       "line 11: HN slot 1, 6 bars"};
    // The last battle line is 9 plus the total, so a total of 0 gives the empty range 10-9.
    QTest::newRow("total 0: no battle line read")
        << reply("0", {hn}) << QStringList{"total 0 -> 0 from \"0\r\", lines 10-9", stampEvent};
    // Total + 10 lines are known to the tokenizer: at -3 exactly seven, line 7 among them.
    QTest::newRow("total -3: seven known lines, stamp from line 7")
        << reply("-3", {hn}) << QStringList{"total -3 -> -3 from \"-3\r\", lines 10-6", stampEvent};
    QTest::newRow("total -4: six known lines, no stamp line")
        << reply("-4", {hn})
        << QStringList{"total -4 -> -4 from \"-4\r\", lines 10-5", "stamp \"\" from line 0 \"\""};
    // 9 - 20 is -11, which after the range's dash gives "10--11".
    QTest::newRow("total far below -3: no stamp line")
        << reply("-20", {hn})
        << QStringList{"total -20 -> -20 from \"-20\r\", lines 10--11", "stamp \"\" from line 0 \"\""};
    QTest::newRow("six lines: no line 9, stamp from the last")
        << joined(serverHeader.first(5)) + "Last Updated:  01/02/2003 04:05"
        << QStringList{"total 0 -> 0 from \"\", lines 10-9, no line 9",
                       "stamp \"01/02/2003 04:05\" from line 6 \"Last Updated:  01/02/2003 04:05\""};
    QTest::newRow("line 9 without its line feed")
        << joined(serverHeader + QStringList{stampLine, "Korvessa battles"}) + "20"
        << QStringList{"total 20 -> 20 from \"20\", lines 10-29, no line feed after it", stampEvent};
    QTest::newRow("line feeds alone")
        << joined(serverHeader + documentLines("1", {hn}), lf)
        << QStringList{"total 1 -> 1 from \"1\", lines 10-10",
                       "stamp \"12/21/2024 18:05\" from line 7 \"Last Updated:  12/21/2024 18:05\"",
                       "line 10: HN slot 1, 6 bars"};

    // A breach ends the telling, with the line that breaks the limit.
    QTest::newRow("bad slot after a stored line")
        << reply("3", {hn, battle("151", "Solmarch"), battle("2", "Ferros")})
        << QStringList{"total 3 -> 3 from \"3\r\", lines 10-12", stampEvent, "line 10: HN slot 1, 6 bars",
                       "breach at line 11: battle list line 11: slot \"151\" is not a number from 0 to 150"};
    QTest::newRow("total past the battle lines")
        << reply("3", {hn})
        << QStringList{"total 3 -> 3 from \"3\r\", lines 10-12", stampEvent, "line 10: HN slot 1, 6 bars",
                       "line 11: ignored, field 2 \"\n---END OF FILE---\", 0 bars",
                       "breach at line 12: battle list line 12: the line has no line feed at its end, though "
                       "line 9 announces 3 battle lines"};
    // The breach is the one event: the total is not told when it breaks its own limit.
    QTest::newRow("total too large")
        << reply("32758", {hn})
        << QStringList{"breach at line 9: battle list line 9: the battle total 32758 is more than 32757"};
    QTest::newRow("document too long")
        << paddedTo(reply("1", {hn}), 32767)
        << QStringList{"breach at line 0: the battle list is 32767 characters long, more than the 32766 allowed"};
}

// Parses the same text with and without an observer, and needs equal stamps, errors, totals,
// counts and records from both.
void TestBattleDocument::observerIsTold()
{
    QFETCH(QString, text);
    QFETCH(QStringList, events);
    RecordingObserver observer;
    BattleCatalogue observed;
    const BattleDocumentParse parse = parseBattleDocument(text, observed, &observer);
    QCOMPARE(observer.events, events);

    // Watching changes nothing the parse hands back.
    BattleCatalogue plain;
    const BattleDocumentParse plainParse = parseBattleDocument(text, plain);
    QCOMPARE(parse.stamp, plainParse.stamp);
    QCOMPARE(parse.error, plainParse.error);
    QCOMPARE(observed.battleTotal, plain.battleTotal);
    for (std::size_t t = 0; t < plain.tables.size(); ++t) {
        QCOMPARE(observed.tables[t].count, plain.tables[t].count);
        // Goes through every slot, not just those the text names, so a record written to a wrong
        // place would show up too.
        for (std::size_t slot = 0; slot < DivisionTable::slotCount; ++slot)
            QCOMPARE(fieldsOf(observed.tables[t].records[slot]), fieldsOf(plain.tables[t].records[slot]));
    }
}

void TestBattleDocument::observerGetsTheFieldsOfAShortLine()
{
    RecordingObserver observer;
    BattleCatalogue catalogue;
    parseBattleDocument(reply("1", {"3|Halcyne|T|C|R"}), catalogue, &observer);
    QCOMPARE(observer.lastLine, qint64(10));
    QCOMPARE(observer.lastBars, 4);
    QCOMPARE(observer.lastLineText, QStringLiteral("3|Halcyne|T|C|R\r"));
    QCOMPARE(observer.lastFields, QStringList({"\n3", "Halcyne", "T", "C", "R", "R", "R"}));
}

// The records are views into the text, so the text they view must be the
// catalogue's own: the receive buffer grows, is rewritten and goes away.
void TestBattleDocument::recordsOutliveTheReceivedText_data()
{
    QTest::addColumn<bool>("rawData");
    QTest::newRow("a buffer Qt owns, rewritten in place") << false;
    QTest::newRow("raw data of the caller's, overwritten") << true;
}

void TestBattleDocument::recordsOutliveTheReceivedText()
{
    QFETCH(bool, rawData);
    const QString document = reply("2", {"1|Umbrel|Cold Harbour|Tavik|4 of 5|\u00B5Vega\u00B5|Hold the station.",
                                         "2|Solmarch|Last Light|Orin|3|V|Escort the convoy."});
    BattleCatalogue catalogue;
    // Declared outside the inner block because fromRawData() copies nothing: the characters must
    // live at least as long as the string that refers to them.
    std::vector<QChar> storage(document.cbegin(), document.cend());
    {
        QString received;
        if (rawData) {
            received = QString::fromRawData(storage.data(), qsizetype(storage.size()));
        } else {
            received = document;
            // Without this the string would share its buffer with document; fill() would then move
            // it to a new buffer and leave the parsed characters unchanged, so the test would
            // prove nothing.
            received.detach(); // the only reference to its buffer, as the receive buffer is
        }
        parseBattleDocument(received, catalogue);
        if (!rawData) {
            // What the buffer's owner may do once the parse has returned.
            received.fill(u'#');
            // Growing by 100000 characters also makes the string reallocate, so views into the old
            // buffer would be left dangling and not just see changed text.
            received += QString(100000, u'+');
        }
    }
    // Overwrites the caller's characters once the string that referred to them is gone. In the raw
    // data case, records still viewing them would now read "#".
    std::fill(storage.begin(), storage.end(), QChar(u'#'));

    QCOMPARE(catalogue.table(DivisionId::UM).count, qint16(1));
    QCOMPARE(fieldsOf(catalogue.table(DivisionId::UM).records[1]),
             QStringList({"Cold Harbour", "Tavik", "4 of 5", "\u00B5Vega\u00B5", "Hold the station."}));
    QCOMPARE(fieldsOf(catalogue.table(DivisionId::SOLM).records[2]),
             QStringList({"Last Light", "Orin", "3", "V", "Escort the convoy."}));

    // A copy of the catalogue keeps its records when the original goes.
    auto copy = std::make_unique<BattleCatalogue>(catalogue);
    // Replaces the original with an empty catalogue, dropping whatever text it held, so the copy
    // has to keep its own hold on the characters its records view.
    catalogue = BattleCatalogue();
    QCOMPARE(copy->table(DivisionId::SOLM).records[2].Title, QStringLiteral("Last Light"));
}

// Makes no application object; unlike a widget test, the calls here are plain functions that need
// no event loop.
QTEST_APPLESS_MAIN(TestBattleDocument)
#include "test_battledocument.moc"
