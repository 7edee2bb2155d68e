#include "report.h"

#include "catalogue/reception.h"
#include "documentreading.h"

#include <QMap>

#include <algorithm>

namespace {

// Reply lines the program reads: the stamp, the battle total, the first battle line.
constexpr qint64 stampLineNumber = 7;
constexpr qint64 totalLineNumber = 9;
constexpr qint64 firstBattleLineNumber = 10;
// At most this many header lines and the blank line let a document put its
// stamp on line 7.
constexpr qint64 mostLinesBeforeDocument = stampLineNumber - 1;

const QStringList fieldNames = {"slot", "division", "title", "creator", "rating", "vega", "plot"};

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString numberList(const QList<int> &numbers)
{
    QStringList words;
    for (int n : numbers)
        words << QString::number(n);
    if (words.size() <= 1)
        return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString lineList(const QList<qint64> &lines)
{
    QList<int> numbers;
    for (qint64 line : lines)
        numbers << int(line);
    return numberList(numbers);
}

// The numbers a list of `count` entries offers.
QString listRange(qint16 count)
{
    if (count < 1)
        return QStringLiteral("no number");
    return count == 1 ? QStringLiteral("number 1") : QStringLiteral("1 to %1").arg(count);
}

QString lineRange(qint64 first, qint64 last)
{
    return first == last ? QStringLiteral("line %1 is").arg(first)
                         : QStringLiteral("lines %1 to %2 are").arg(first).arg(last);
}

QString linesWord(qint64 n)
{
    return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
}

QString standing(qint64 n)
{
    return n == 1 ? QStringLiteral("1 line stands") : QStringLiteral("%1 lines stand").arg(n);
}

void add(Report &report, Finding::Severity severity, const QString &kind, std::optional<qint64> line,
         const QString &text)
{
    report.findings.append({severity, kind, line, text});
}

void error(Report &report, const QString &kind, std::optional<qint64> line, const QString &text)
{
    add(report, Finding::Severity::Error, kind, line, text);
}

void note(Report &report, const QString &kind, std::optional<qint64> line, const QString &text)
{
    add(report, Finding::Severity::Note, kind, line, text);
}

// The division a field 2 nearly names, and how it differs.
QString nearMiss(const QString &field2)
{
    QString compact = field2;
    compact.removeIf([](QChar c) { return c.isSpace(); });
    for (const Division &d : divisions()) {
        if (compact.compare(d.documentName, Qt::CaseInsensitive) != 0)
            continue;
        const bool byCase = compact != d.documentName;
        const bool byBlanks = compact != field2;
        const QString how = byCase && byBlanks ? QStringLiteral("in letter case and blanks")
                            : byCase           ? QStringLiteral("in letter case")
                                               : QStringLiteral("by blanks");
        return QStringLiteral("; it differs from %1 only %2").arg(quoted(d.documentName), how);
    }
    return {};
}

void checkReception(Report &report, const ReceivedReply &reply, bool saved)
{
    const QString marker = quoted(reception::EndMarker.toString());
    switch (reply.ending) {
    case ReceivedReply::Ending::EndMarker:
        report.status = reception::RetrievedStatus.toString();
        return;
    case ReceivedReply::Ending::Closed:
        report.status = QStringLiteral("Error: ") + reception::CutShortError.toString();
        error(report, QStringLiteral("no-end-marker"), std::nullopt,
              (saved ? QStringLiteral("the saved reply ends after %1 characters without the end marker %2")
                     : QStringLiteral("the server closed the connection after %1 characters without sending "
                                      "the end marker %2"))
                      .arg(reply.text.size())
                      .arg(marker)
                  + QStringLiteral(": members see %1 and an empty battle list").arg(quoted(report.status)));
        return;
    case ReceivedReply::Ending::TooLong:
        report.status = QStringLiteral("Error: ") + reception::TooLongError.toString();
        error(report, QStringLiteral("no-end-marker"), std::nullopt,
              QStringLiteral("no end marker %1 within the first %2 characters, the most a battle list can be: "
                             "members see %3 and an empty battle list")
                  .arg(marker)
                  .arg(reception::LongestDocument)
                  .arg(quoted(report.status)));
        return;
    case ReceivedReply::Ending::ConnectionError:
        report.status = QStringLiteral("Error: ") + reply.connectionError;
        error(report, QStringLiteral("connection-error"), std::nullopt,
              QStringLiteral("the connection failed after %1 characters, before the end marker %2: members see "
                             "%3 and an empty battle list")
                  .arg(reply.text.size())
                  .arg(marker)
                  .arg(quoted(report.status)));
        return;
    case ReceivedReply::Ending::Silence:
        error(report, QStringLiteral("no-end-marker"), std::nullopt,
              QStringLiteral("the server sent %1 characters and then nothing more, without the end marker %2: "
                             "members wait for ever with an empty battle list")
                  .arg(reply.text.size())
                  .arg(marker));
        return;
    }
}

// Where the document must start for its stamp to land on line 7.
void checkLayout(Report &report, const ReplyLines &lines)
{
    const ServerHeader &header = report.header;
    const qint64 before = header.linesBeforeDocument;
    if (header.present && !header.ended) {
        report.layoutAdvice = QStringLiteral("No blank line ends the server's header: the whole reply is header.");
        if (lines.count() >= stampLineNumber)
            error(report, QStringLiteral("stamp-in-header"), stampLineNumber,
                  QStringLiteral("the stamp line lies inside the server's header, which never ends"));
        return;
    }
    const QString sent = header.present ? QStringLiteral("The server puts %1 before the document (%2 and the "
                                                         "blank line)")
                                              .arg(linesWord(before), before == 2 ? QStringLiteral("1 header line")
                                                                                  : QStringLiteral("%1 header lines")
                                                                                        .arg(before - 1))
                                        : QStringLiteral("Line 1 is no HTTP status line, so the reply has no server "
                                                         "header: the document starts on line 1");
    if (before > mostLinesBeforeDocument) {
        report.layoutAdvice =
            sent + QStringLiteral(": reply line 7 lies inside the server's header, and no document can put its "
                                  "stamp there. The server's header must shrink to six lines or fewer (five "
                                  "header lines and the blank line).");
        const QString seen = report.stampSet ? QStringLiteral(": members see the stamp %1").arg(quoted(report.stamp))
                                           : QString();
        error(report, QStringLiteral("stamp-in-header"), stampLineNumber,
              QStringLiteral("the stamp line lies inside the server's header (%1)%2; the server's header must "
                             "shrink from %3 to six lines or fewer")
                  .arg(quoted(lines.line(stampLineNumber)), seen, linesWord(before)));
        return;
    }
    const qint64 stampLineOfDocument = stampLineNumber - before;
    QString advice = sent;
    if (header.present)
        advice += QStringLiteral(": the document's line 1 is reply line %1").arg(before + 1);
    if (stampLineOfDocument == 1)
        advice += QStringLiteral(", so the document must start with its last-update line; its battle total is "
                                 "its line 3.");
    else
        advice += QStringLiteral(", so the document must start with %1 before its last-update line, which is "
                                 "then its line %2; its battle total is its line %3.")
                      .arg(linesWord(stampLineOfDocument - 1))
                      .arg(stampLineOfDocument)
                      .arg(totalLineNumber - before);
    // Where the document's last-update line really is, when it is elsewhere.
    for (qint64 k = before + 1; k <= std::min<qint64>(lines.count(), before + 20); ++k) {
        if (!lines.line(k).startsWith(QLatin1String("Last updated"), Qt::CaseInsensitive))
            continue;
        if (k < stampLineNumber)
            advice += QStringLiteral(" Its last-update line is reply line %1: %2 too early.")
                          .arg(k)
                          .arg(linesWord(stampLineNumber - k));
        else if (k > stampLineNumber)
            advice += QStringLiteral(" Its last-update line is reply line %1: %2 too late.")
                          .arg(k)
                          .arg(linesWord(k - stampLineNumber));
        break;
    }
    report.layoutAdvice = advice;
}

void numberFirstLines(Report &report, const ReplyLines &lines)
{
    const qint64 shown =
        std::min<qint64>({lines.count(), std::max<qint64>(firstBattleLineNumber + 1,
                                                          report.header.linesBeforeDocument + 3),
                          30});
    for (qint64 k = 1; k <= shown; ++k) {
        QStringList remarks;
        if (report.header.present && report.header.ended && k == report.header.linesBeforeDocument)
            remarks << QStringLiteral("end of the server's header");
        if (k == report.header.linesBeforeDocument + 1)
            remarks << QStringLiteral("document line 1");
        if (report.parsed && k == report.stampLine)
            remarks << QStringLiteral("stamp %1").arg(quoted(report.stamp));
        if (report.totalRead && k == totalLineNumber)
            remarks << QStringLiteral("battle total %1").arg(report.total);
        if (report.totalRead && k == firstBattleLineNumber && report.lastBattleLine >= firstBattleLineNumber)
            remarks << QStringLiteral("first battle line");
        if (report.endMarkerLine == k)
            remarks << QStringLiteral("end marker");
        report.firstLines.append({k, lines.line(k), remarks.join(QStringLiteral("; "))});
    }
}

void checkStamp(Report &report)
{
    if (report.stampLine == 0) {
        note(report, QStringLiteral("stamp-line"), std::nullopt,
             QStringLiteral("the battle total %1 leaves the program no line to take the stamp from: members see "
                            "an empty stamp")
                 .arg(report.total));
        return;
    }
    if (report.stampLine != stampLineNumber) {
        note(report, QStringLiteral("stamp-line"), report.stampLine,
             QStringLiteral("the reply has only %1, so the stamp comes from its last line: members see %2")
                 .arg(linesWord(report.stampLine), quoted(report.stamp)));
        return;
    }
    if (report.header.linesBeforeDocument >= stampLineNumber)
        return; // told as an error already
    if (!report.stampLineText.startsWith(QLatin1String("Last updated"), Qt::CaseInsensitive))
        note(report, QStringLiteral("stamp-label"), stampLineNumber,
             QStringLiteral("the stamp line %1 is not a \"Last updated\" line: members see the stamp %2")
                 .arg(quoted(report.stampLineText), quoted(report.stamp)));
}

void checkTotal(Report &report, const ReplyLines &lines, const DocumentReading &reading)
{
    if (!report.endMarkerLine)
        return;
    const qint64 marker = *report.endMarkerLine;
    const qint64 between = std::max<qint64>(0, marker - firstBattleLineNumber);
    if (report.total <= 0) {
        qint64 following = 0;
        for (qint64 k = firstBattleLineNumber; k < marker; ++k)
            following += lines.line(k).trimmed().isEmpty() ? 0 : 1;
        if (following > 0)
            error(report, QStringLiteral("total-zero"), totalLineNumber,
                  QStringLiteral("%1 gives the battle total %2, but %3 follow it before the end marker: no "
                                 "battle is listed")
                      .arg(quoted(reading.totalText))
                      .arg(report.total)
                      .arg(linesWord(following)));
        return;
    }
    if (report.total < between)
        note(report, QStringLiteral("total-mismatch"), totalLineNumber,
             QStringLiteral("the battle total is %1, but %2 between line 9 and the end marker: %3 never read")
                 .arg(report.total)
                 .arg(standing(between), lineRange(firstBattleLineNumber + report.total, marker - 1)));
    else if (report.total > between)
        note(report, QStringLiteral("total-mismatch"), totalLineNumber,
             QStringLiteral("the battle total is %1, but only %2 between line 9 and the end marker: %3 read "
                            "as battle lines too, the end marker's line among them")
                 .arg(report.total)
                 .arg(standing(between), lineRange(marker, report.lastBattleLine)));
}

void checkBattleLines(Report &report, const DocumentReading &reading)
{
    // The lines that stored each slot, per division, in the order read.
    std::array<QMap<int, QList<qint64>>, 4> slotLines;
    for (const DocumentReading::BattleLine &line : reading.battleLines) {
        if (!line.division) {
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
        for (int n = 1; n <= summary.count; ++n) {
            ListEntry entry{n, std::nullopt, QString()};
            if (filled.contains(n)) {
                entry.line = filled[n].last();
                entry.title = reading.catalogue->table(summary.id).records[std::size_t(n)].Title;
            } else {
                empty << n;
            }
            summary.list.append(entry);
        }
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
        if (!empty.isEmpty())
            note(report, QStringLiteral("empty-slot"), std::nullopt,
                 QStringLiteral("%1 lists %2, but no line fills slot %3: %4 an empty battle")
                     .arg(d.documentName, listRange(summary.count))
                     .arg(numberList(empty))
                     .arg(empty.size() == 1 ? QStringLiteral("that number shows")
                                            : QStringLiteral("those numbers show")));
    }
}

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
        report.firstBattleLine = reading.total->firstBattleLine;
        report.lastBattleLine = reading.total->lastBattleLine;
    }
    for (std::size_t k = 0; k < report.divisions.size(); ++k)
        report.divisions[k] = {divisions()[k].id, reading.catalogue->tables[k].count, {}};

    if (reading.breach) {
        report.status = QStringLiteral("Error: ") + reading.breach->error;
        error(report, QStringLiteral("limit-breach"),
              reading.breach->line > 0 ? std::optional<qint64>(reading.breach->line) : std::nullopt,
              QStringLiteral("the program stops reading here and members see %1; the lines before it stay listed")
                  .arg(quoted(report.status)));
    }
    if (reading.stampLine)
        checkStamp(report);
    if (reading.total)
        checkTotal(report, lines, reading);
    checkBattleLines(report, reading);
}

void checkArchives(Report &report)
{
    if (report.archiveSource.kind == ArchiveSource::Kind::None)
        return;
    for (const DivisionSummary &summary : report.divisions) {
        const QString code = division(summary.id).code;
        for (int n = 1; n <= summary.count; ++n) {
            ArchiveReport archive = checkBattleArchive(report.archiveSource, code, n);
            const QString where = archive.battle + QStringLiteral(" (") + archive.location + QStringLiteral(")");
            switch (archive.outcome) {
            case ArchiveReport::Outcome::Sound:
                break;
            case ArchiveReport::Outcome::Missing:
                error(report, QStringLiteral("archive-missing"), std::nullopt,
                      where + QStringLiteral(": missing: ") + archive.problem);
                break;
            case ArchiveReport::Outcome::Refused:
                error(report, QStringLiteral("archive-refused"), std::nullopt,
                      where + QStringLiteral(": pkunzip refuses it: ") + archive.problem);
                break;
            case ArchiveReport::Outcome::Incomplete:
                for (const QString &skipped : std::as_const(archive.skipped))
                    error(report, QStringLiteral("archive-entry-refused"), std::nullopt,
                          where + QStringLiteral(": not unpacked: ") + skipped);
                for (const QString &collision : std::as_const(archive.collisions))
                    error(report, QStringLiteral("archive-names-collide"), std::nullopt,
                          where + QStringLiteral(": ") + collision);
                break;
            }
            report.archives.append(std::move(archive));
        }
    }
}

} // namespace

qsizetype Report::errorCount() const
{
    return std::count_if(findings.cbegin(), findings.cend(),
                         [](const Finding &f) { return f.severity == Finding::Severity::Error; });
}

qsizetype Report::noteCount() const
{
    return findings.size() - errorCount();
}

Report makeReport(const QString &source, const ReceivedReply &reply, const ArchiveSource &archiveSource,
                  bool saved)
{
    Report report;
    report.source = source;
    report.ending = reply.ending;
    report.arrivals = reply.arrivals;
    report.characters = reply.text.size();
    report.archiveSource = archiveSource;

    const ReplyLines lines(reply.text);
    const qsizetype marker = reply.text.indexOf(reception::EndMarker);
    if (marker >= 0)
        report.endMarkerLine = lines.lineAt(marker);
    report.header = findServerHeader(lines);

    checkReception(report, reply, saved);
    report.parsed = reply.ending == ReceivedReply::Ending::EndMarker;
    if (report.parsed)
        readWhatMembersSee(report, reply.text, lines);
    checkLayout(report, lines);
    numberFirstLines(report, lines);
    if (report.parsed)
        checkArchives(report);

    // Errors first; then by line, those about no one line ahead.
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const Finding &a, const Finding &b) {
        const auto order = [](const Finding &f) {
            return std::pair(f.severity == Finding::Severity::Error ? 0 : 1, f.line.value_or(0));
        };
        return order(a) < order(b);
    });
    return report;
}
