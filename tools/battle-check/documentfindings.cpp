// What the program's parse makes of the document, and what of it members see oddly.
#include "documentreading.h"
#include "checks.h"

#include "catalogue/reception.h"

#include <QMap>
#include <QSet>

#include <algorithm>

using namespace findingtext;

namespace {

// In the order of a battle line's fields, so field n is at index n - 1; checkBattleLines relies on
// that to name the fields a short line repeats.
const QStringList fieldNames = {"slot", "division", "title", "creator", "rating", "vega", "plot"};

// The division a field 2 nearly names, and how it differs.
QString nearMiss(const QString &field2)
{
    // Blanks are removed everywhere, inside the field as well as at its ends, so a name with a gap
    // in the middle is still recognised.
    QString compact = field2;
    compact.removeIf([](QChar c) { return c.isSpace(); });
    for (const Division &d : divisions()) {
        if (compact.compare(d.documentName, Qt::CaseInsensitive) != 0)
            continue;
        // After the match above only case and blanks can differ. The last wording below assumes
        // blanks when case agrees, since this is asked only for a field that named no division.
        const bool byCase = compact != d.documentName;
        const bool byBlanks = compact != field2;
        const QString how = byCase && byBlanks ? QStringLiteral("in letter case and blanks")
                            : byCase           ? QStringLiteral("in letter case")
                                               : QStringLiteral("by blanks");
        return QStringLiteral("; it differs from %1 only %2").arg(quoted(d.documentName), how);
    }
    return {};
}

// Expects that the parse got as far as choosing a stamp line. The cases exclude each other, so at
// most one finding comes out.
void checkStamp(Report &report)
{
    // 0 means that no reply line gave the stamp, so the finding carries no line number.
    if (report.stampLine == 0) {
        note(report, QStringLiteral("stamp-line"), std::nullopt,
             QStringLiteral("the battle total %1 leaves the program no line to take the stamp from: members see "
                            "an empty stamp")
                 .arg(report.total));
        return;
    }
    // In a short reply the stamp comes from the last line, so stampLine is also the number of
    // lines: a reply of 4 lines has stampLine 4 and is told to have "only 4 lines".
    if (report.stampLine != stampLineNumber) {
        error(report, QStringLiteral("no-stamp-line"), report.stampLine,
              QStringLiteral("the reply has only %1, so it has no line 7 for the stamp, which the program then "
                             "takes from its last line: members see the stamp %2")
                  .arg(linesWord(report.stampLine), quoted(report.stamp)));
        return;
    }
    if (report.header.linesBeforeDocument >= stampLineNumber)
        return; // told as an error already
    if (!report.stampLineText.startsWith(lastUpdatedLabel, Qt::CaseInsensitive))
        note(report, QStringLiteral("stamp-label"), stampLineNumber,
             QStringLiteral("the stamp line %1 is not a \"Last updated\" line: members see the stamp %2")
                 .arg(quoted(report.stampLineText), quoted(report.stamp)));
}

void checkTotal(Report &report, const ReplyLines &lines, const DocumentReading &reading)
{
    // The comparisons below measure the total against the end marker, so without one there is
    // nothing to compare.
    if (!report.endMarkerLine)
        return;
    if (!reading.total->lineFound) {
        error(report, QStringLiteral("no-battle-total"), std::nullopt,
              QStringLiteral("the reply has only %1, so it has no line 9 for the battle total, which the program "
                             "then takes as 0: members see an empty battle list in every division")
                  .arg(linesWord(lines.count())));
        return;
    }
    const qint64 marker = *report.endMarkerLine;
    const qint64 between = std::max<qint64>(0, marker - firstBattleLineNumber);
    if (report.total <= 0) {
        qint64 following = 0;
        // Blank lines are not counted, so a zero total followed by nothing but blank lines up to
        // the marker is a note, not an error.
        for (qint64 k = firstBattleLineNumber; k < marker; ++k)
            following += lines.line(k).trimmed().isEmpty() ? 0 : 1;
        if (following > 0)
            error(report, QStringLiteral("total-zero"), totalLineNumber,
                  QStringLiteral("%1 gives the battle total %2, but %3 follow it before the end marker: no "
                                 "battle is listed")
                      .arg(quoted(reading.totalText))
                      .arg(report.total)
                      .arg(linesWord(following)));
        else
            note(report, QStringLiteral("total-none"), totalLineNumber,
                 QStringLiteral("%1 gives the battle total %2: members see an empty battle list in every division")
                     .arg(quoted(reading.totalText))
                     .arg(report.total));
        return;
    }
    if (report.total < between)
        note(report, QStringLiteral("total-mismatch"), totalLineNumber,
             QStringLiteral("the battle total is %1, but %2 between line 9 and the end marker: %3 never read")
                 .arg(report.total)
                 .arg(standing(between), lineRange(firstBattleLineNumber + report.total, marker - 1)));
    else if (marker < firstBattleLineNumber)
        note(report, QStringLiteral("total-mismatch"), totalLineNumber,
             QStringLiteral("the battle total is %1, but the end marker stands before it, on line %2: %3 read as "
                            "battle lines all the same")
                 .arg(report.total)
                 .arg(marker)
                 .arg(lineRange(firstBattleLineNumber, report.lastBattleLine)));
    else if (report.total > between)
        note(report, QStringLiteral("total-mismatch"), totalLineNumber,
             QStringLiteral("the battle total is %1, but only %2 between line 9 and the end marker: %3 read "
                            "as battle lines too, the end marker's line among them")
                 .arg(report.total)
                 .arg(standing(between), lineRange(marker, report.lastBattleLine)));
}

// Works in two passes: the first goes through the lines and notes which of them stored each slot,
// the second holds those slots against each division's count. report.divisions must already carry
// the counts, and its lists must be empty, since entries are appended.
void checkBattleLines(Report &report, const DocumentReading &reading)
{
    // The lines that stored each slot, per division, in the order read.
    std::array<QMap<int, QList<qint64>>, 4> slotLines;
    for (const DocumentReading::BattleLine &line : reading.battleLines) {
        if (!line.division) {
            // Lines from the marker on are read only because the total is too large, so a note for
            // each would repeat that finding.
            if (report.endMarkerLine && line.line >= *report.endMarkerLine)
                continue; // told with the battle total
            note(report, QStringLiteral("ignored-line"), line.line,
                 line.bars == 0 ? QStringLiteral("ignored: the line holds no \"|\", so it names no division")
                                : QStringLiteral("ignored: field 2 %1 names no division%2")
                                      .arg(quoted(line.field2), nearMiss(line.field2)));
            continue;
        }
        const QString name = division(*line.division).documentName;
        slotLines[std::size_t(*line.division)][line.slot].append(line.line);
        // Seven fields need six bars. With 4 bars the line has five fields, and the text of field
        // 5 also serves as fields 6 and 7, so the note names fields 5 to 7: rating, vega, plot.
        if (line.bars < 6) {
            const int firstRepeated = line.bars + 1;
            note(report, QStringLiteral("short-line"), line.line,
                 QStringLiteral("%1 slot %2 is stored from a line with only %3 \"|\" of six: fields %4 to 7 (%5) "
                                "all hold %6")
                     .arg(name)
                     .arg(line.slot)
                     .arg(line.bars)
                     .arg(firstRepeated)
                     .arg(fieldNames.mid(firstRepeated - 1).join(QStringLiteral(", ")), quoted(line.lastField)));
        }
    }

    for (DivisionSummary &summary : report.divisions) {
        const Division &d = division(summary.id);
        const QMap<int, QList<qint64>> &filled = slotLines[std::size_t(summary.id)];
        QList<int> empty;
        // The count grows with each stored line and is not the highest slot. Slots 1, 2, 2 give a
        // count of 3: slot 2 is reused and slot 3 is empty. Slots 1 and 5 give a count of 2: slot
        // 2 is empty and slot 5 is never listed.
        for (int n = 1; n <= summary.count; ++n) {
            ListEntry entry{n, std::nullopt, QString()};
            if (filled.contains(n)) {
                // Lines were appended in reading order and a later one overwrites the slot, so the
                // last is the one members see.
                entry.line = filled[n].last();
                entry.title = reading.catalogue->table(summary.id).records[std::size_t(n)].Title;
                entry.title.detach(); // the report outlives the catalogue whose text it points into
            } else {
                empty << n;
            }
            summary.list.append(entry);
        }
        // Goes over the filled slots rather than the listed numbers, since a slot outside 1 to
        // count is absent from the list built above. The map's order puts these notes in ascending
        // slot order.
        for (auto slot = filled.cbegin(); slot != filled.cend(); ++slot) {
            const QList<qint64> &used = slot.value();
            if (used.size() > 1)
                note(report, QStringLiteral("slot-reused"), used.last(),
                     QStringLiteral("%1 slot %2 is filled by lines %3: line %4 wins, and the count still grows "
                                    "by one for each")
                         .arg(d.documentName)
                         .arg(slot.key())
                         .arg(lineList(used))
                         .arg(used.last()));
            if (slot.key() < 1 || slot.key() > summary.count)
                note(report, QStringLiteral("unlisted-slot"), used.last(),
                     QStringLiteral("%1 slot %2 is stored but never listed: the list offers %3")
                         .arg(d.documentName)
                         .arg(slot.key())
                         .arg(listRange(summary.count)));
        }
        // One note names all the gaps of a division; no line is to blame for them, so it carries
        // none.
        if (!empty.isEmpty())
            note(report, QStringLiteral("empty-slot"), std::nullopt,
                 QStringLiteral("%1 lists %2, but no line fills slot %3: %4 an empty battle")
                     .arg(d.documentName, listRange(summary.count))
                     .arg(numberList(empty))
                     .arg(empty.size() == 1 ? QStringLiteral("that number shows")
                                            : QStringLiteral("those numbers show")));
    }
}

// The end of a plot, as much as shows it: "...no reinforcements."
QString plotEnd(const QString &plot)
{
    // The end is kept because that is where a dropped character shows. A plot of 24 characters
    // appears whole, one of 25 as three dots and its last 24.
    constexpr qsizetype shown = 24;
    return plot.size() <= shown ? plot : QStringLiteral("...") + plot.right(shown);
}

// Battle lines that end in a line feed alone: what the program makes of them.
void checkLineEnds(Report &report, const ReplyLines &lines, const DocumentReading &reading)
{
    // Gathers the battle lines with a bare line feed and picks one as the example. Whether that
    // example lost a character decides between an error and a note for the whole group.
    QList<qint64> bare;
    const DocumentReading::BattleLine *example = nullptr;
    for (const DocumentReading::BattleLine &line : reading.battleLines) {
        // Lines without a division are stored nowhere, so their line ends change nothing that
        // members see.
        if (!line.division || !lines.endsInBareLineFeed(line.line))
            continue;
        bare << line.line;
        // The first bare line is the example until one that lost characters turns up. That one
        // then stays, so a single cut plot is enough to reach the error below.
        if (!example || (example->lastFieldCut == 0 && line.lastFieldCut > 0))
            example = &line;
    }
    if (bare.isEmpty())
        return;
    const QString where = QStringLiteral("%1 of the battle list %2 in a line feed alone, without the carriage "
                                         "return before it")
                              .arg(lineSpans(bare), bare.size() == 1 ? QStringLiteral("ends") : QStringLiteral("end"));
    const QString fix = QStringLiteral("save binfo.txt with CR LF line ends");
    if (example->lastFieldCut > 0) {
        // Rebuilds the plot as the file has it by putting back the characters cut from the line's
        // end: a plot read as "The end" with a cut of 1 gets its "." back from the raw line.
        const QString whole = example->lastField + lines.line(example->line).right(example->lastFieldCut);
        error(report, QStringLiteral("bare-line-feeds"), example->line,
              QStringLiteral("%1: the program drops the character before each line feed, so members see every "
                             "plot cut short: line %2's ends %3 where the file has %4; %5")
                  .arg(where)
                  .arg(example->line)
                  .arg(quoted(plotEnd(example->lastField)), quoted(plotEnd(whole)), fix));
        return;
    }
    note(report, QStringLiteral("bare-line-feeds"), example->line,
         QStringLiteral("%1: the program reads each of them whole (members see line %2's plot end %3), but a "
                        "reader that drops the character before each line feed would cut every plot short; %4")
             .arg(where)
             .arg(example->line)
             .arg(quoted(plotEnd(example->lastField)), fix));
}

// The battle a line would be, were the program to read it as a battle line:
// the program's own parse, given the line as its line 10 and a total of 1.
class BattleProbe : public BattleDocumentObserver {
public:
    std::optional<DocumentReading::BattleLine> probe(QStringView lineWithItsEnd)
    {
        if (m_found)
            m_catalogue = BattleCatalogue{}; // its counts must not add up over the probes
        // The observer sets this only when the line names a division, so without the reset a line
        // that is no battle would return the battle of an earlier probe.
        m_found.reset();
        QString text = QStringLiteral("\n\n\n\n\n\n\n\n1\n");
        text += lineWithItsEnd;
        parseBattleDocument(text, m_catalogue, this);
        return m_found;
    }

    void battleLineRead(const BattleLineReading &r) override
    {
        // The fields are views into the text built in probe, which is gone once probe returns, so
        // they are copied into strings. The line number and the last field are left blank: the
        // probed position is not the real one, and the caller knows the line.
        if (r.division) {
            m_found = DocumentReading::BattleLine{0, r.bars, r.fields[1].toString(), r.division, r.slot, {}, 0};
            m_title = r.fields[2].toString();
        }
    }

    // Belongs to the last probe that found a battle; a probe without a result leaves the older
    // title in place, so ask only after a hit.
    QString title() const { return m_title; }

private:
    BattleCatalogue m_catalogue; // written by the probes, never read
    std::optional<DocumentReading::BattleLine> m_found;
    QString m_title;
};

// Lines the program would take for battles, but never reads as battle lines.
void checkUnreadBattles(Report &report, const QString &text, const ReplyLines &lines, const DocumentReading &reading)
{
    // Holds the lines that the parse took as battle lines, ignored ones included, since
    // checkBattleLines has already dealt with those.
    QSet<qint64> read;
    for (const DocumentReading::BattleLine &line : reading.battleLines)
        read.insert(line.line);
    BattleProbe probe;
    for (qint64 k = 1; k <= lines.count(); ++k) {
        if (read.contains(k))
            continue;
        // The slice runs from the line's start through its line feed, so a carriage return, or the
        // lack of one, acts in the probe as it does in the reply.
        const qsizetype start = lines.startOf(k);
        const qsizetype lineFeed = text.indexOf(u'\n', start);
        if (lineFeed < 0)
            break; // without its line feed not even line 10 would be read
        const std::optional<DocumentReading::BattleLine> battle =
            probe.probe(QStringView(text).sliced(start, lineFeed + 1 - start));
        if (!battle)
            continue;
        QString why;
        if (k == stampLineNumber)
            why = QStringLiteral("the program takes the stamp from this line");
        else if (k == totalLineNumber)
            why = QStringLiteral("the program reads this line as the battle total");
        else if (k < firstBattleLineNumber)
            why = QStringLiteral("the program reads battle lines from line %1 on").arg(firstBattleLineNumber);
        else if (report.lastBattleLine < firstBattleLineNumber)
            why = QStringLiteral("the battle total %1 lets the program read no battle line").arg(report.total);
        else
            why = QStringLiteral("the battle total %1 covers %2 only")
                      .arg(report.total)
                      .arg(report.lastBattleLine == firstBattleLineNumber
                               ? QStringLiteral("line %1").arg(firstBattleLineNumber)
                               : QStringLiteral("lines %1 to %2").arg(firstBattleLineNumber).arg(report.lastBattleLine));
        error(report, QStringLiteral("unread-battle"), k,
              QStringLiteral("members never see this battle, %1 slot %2 %3: %4")
                  .arg(division(*battle->division).documentName)
                  .arg(battle->slot)
                  .arg(quoted(probe.title()), why));
    }
}

} // namespace

// Parses the reply once, copies the outcome into the report and then runs the checks on both. The
// copying comes first because the checks read the stamp, the total and the division counts from
// the report.
void readWhatMembersSee(Report &report, const QString &text, const ReplyLines &lines)
{
    const DocumentReading reading = readDocument(text);
    report.stampSet = reading.parse.stamp.has_value();
    report.stamp = reading.parse.stamp.value_or(QString());
    report.stampLine = reading.stampLine.value_or(0);
    report.stampLineText = reading.stampLineText;
    report.totalRead = reading.total.has_value();
    if (reading.total) {
        report.total = reading.total->total;
        report.lastBattleLine = reading.total->lastBattleLine;
    }
    // Pairs the divisions with the catalogue's tables by position, so both must keep the same
    // order. The lists start empty and are filled by checkBattleLines.
    for (std::size_t k = 0; k < report.divisions.size(); ++k)
        report.divisions[k] = {divisions()[k].id, reading.catalogue->tables[k].count, {}};

    if (reading.breach) {
        report.status = QStringLiteral("Error: ") + reception::documentError(text, reading.parse);
        error(report, QStringLiteral("limit-breach"),
              reading.breach->line > 0 ? std::optional<qint64>(reading.breach->line) : std::nullopt,
              QStringLiteral("the program stops reading here and members see %1; the lines before it stay listed")
                  .arg(quoted(report.status)));
    }
    // Asks the reading, not the report: there, 0 can mean either that the parse never came to the
    // stamp or that it found no line for it, and only the second is a finding.
    if (reading.stampLine)
        checkStamp(report);
    if (reading.total)
        checkTotal(report, lines, reading);
    checkBattleLines(report, reading);
    // After a breach the remaining lines are unread because the program stopped, so the reasons
    // that this check gives, such as the total, would be wrong.
    if (!reading.breach)
        checkUnreadBattles(report, text, lines, reading);
    checkLineEnds(report, lines, reading);
}
