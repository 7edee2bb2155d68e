// The report as plain text for the webmaster.
#include "report.h"

#include "catalogue/battledocument.h"
#include "checks.h"

namespace {

// The widest a line's text gets in the table, counting the three dots of a shortened one.
constexpr qsizetype shownLineWidth = 50;

// Control characters as escapes, so a stray CR cannot garble the terminal.
QString visible(const QString &text)
{
    // Carriage return, line feed and tab get their usual short escapes; other characters below
    // 0x20, and 0x7f, become two hex digits, so 0x07 is shown as \x07. Everything else, letters
    // beyond ASCII included, passes unchanged.
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString plural(qsizetype n, const QString &one, const QString &many)
{
    // Only 1 takes the singular, so 0 reads as "0 errors".
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString receptionLine(const Report &r)
{
    QString line = QStringLiteral("Reply: %1 in %2")
                       .arg(plural(r.characters, QStringLiteral("character"), QStringLiteral("characters")),
                            plural(r.arrivals, QStringLiteral("arrival"), QStringLiteral("arrivals")));
    const QString seconds = r.elapsed ? findingtext::seconds(*r.elapsed) : QString();
    // Relies on endMarkerLine being set whenever the ending is EndMarker. The next branch takes a
    // marker without a measured time, as well as one found in a reply that ended some other way.
    if (r.ending == ReceivedReply::Ending::EndMarker && r.elapsed)
        line += QStringLiteral("; the end marker is on line %1, %2 after the request.")
                    .arg(*r.endMarkerLine)
                    .arg(seconds);
    else if (r.endMarkerLine)
        line += QStringLiteral("; the end marker is on line %1.").arg(*r.endMarkerLine);
    else if (r.elapsed)
        line += QStringLiteral("; no end marker (the last data came %1 after the request).").arg(seconds);
    else
        line += QStringLiteral("; no end marker.");
    return line;
}

// Which server the check asked, and that the program must name it alike.
QString requestLines(const Report &r)
{
    // A saved reply was not asked for, so the report then goes straight on to the reception line.
    if (!r.request)
        return {};
    const SentRequest &sent = *r.request;
    QString out = QStringLiteral("Asked %1, port %2, with the request line \"%3\", which a program built with the "
                                 "battle server setting \"%4\" sends (scripts/package --server, "
                                 "ORRIM_BATTLE_SERVER).\n")
                      .arg(sent.host)
                      .arg(sent.port)
                      .arg(sent.requestLine, sent.server);
    // Applies to a setting that spells out the default port, such as "host:80": the host alone
    // reaches the same port but sends another request line. If the two texts are equal there is
    // nothing to compare, and with another port the host alone would not connect to the same
    // place.
    if (sent.server != sent.host && sent.port == 80)
        out += QStringLiteral("A program built for \"%1\" connects to the same port but sends \"%2\" instead, and a "
                              "server with several sites may pick another one by it: check with the setting as "
                              "the program is built.\n")
                   .arg(sent.host, sent.hostOnlyRequestLine);
    else
        out += QStringLiteral("The program's setting must be this same text: the request line names it, and a "
                              "server with several sites picks one by it.\n");
    return out;
}

void numberedLines(QString &out, const Report &r)
{
    out += QStringLiteral("\nThe reply's first lines, as the program numbers them, and the line of binfo.txt "
                          "each one is (as an editor numbers it):\n");
    out += QStringLiteral("%1  %2\n").arg(QStringLiteral("reply"), 6).arg(QStringLiteral("binfo.txt"));
    for (const NumberedLine &line : r.firstLines) {
        QString text = visible(line.text);
        // Measured after escaping, since escapes make the text longer. A text of 60 characters
        // keeps its first 47 and gets three dots, which makes 50 again.
        if (text.size() > shownLineWidth)
            text = text.first(shownLineWidth - 3) + QStringLiteral("...");
        // A reply line that has no line in binfo.txt gets nine blanks in that column, so the texts
        // still line up.
        const std::optional<qint64> inFile = findingtext::documentLine(r, line.number);
        const QString numbers = QStringLiteral("%1  %2").arg(line.number, 6).arg(inFile ? QString::number(*inFile)
                                                                                          : QString(), 9);
        // Both strings go in with a single arg call, so a percent sign with a digit in the reply's
        // text is not taken for a placeholder.
        QString row = QStringLiteral("%1  %2").arg(numbers, text);
        // The 19 is what stands before the text: 6 for the reply line, 2 blanks, 9 for the file
        // line and 2 blanks. Padding to 19 + 50 puts the remarks in one column, whatever the
        // length of the text.
        if (!line.remark.isEmpty())
            row = row.leftJustified(19 + shownLineWidth) + QStringLiteral("  <- ") + visible(line.remark);
        // Removes the padding that an empty line would otherwise leave at the end of its row.
        while (row.endsWith(u' '))
            row.chop(1);
        out += row + QLatin1Char('\n');
    }
    out += QLatin1Char('\n') + r.layoutAdvice + QLatin1Char('\n');
    // The advice above is printed in any case; the list follows only when there are lines to
    // remove.
    if (r.headerLinesToRemove.isEmpty())
        return;
    out += QStringLiteral("Header lines to remove (%1):\n").arg(r.headerLinesToRemove.size());
    for (const NumberedLine &line : r.headerLinesToRemove)
        out += QStringLiteral("%1  %2\n").arg(line.number, 6).arg(visible(line.text));
}

// "binfo.txt line 4, reply line 10": where the line behind a list entry is.
QString entryPlace(const Report &r, qint64 line)
{
    const std::optional<qint64> inFile = findingtext::documentLine(r, line);
    if (!inFile)
        return QStringLiteral("reply line %1, in the server's header").arg(line);
    // Without a server header the document starts with the reply, so a single line number is
    // enough.
    if (!r.header.present)
        return QStringLiteral("binfo.txt line %1").arg(line);
    return QStringLiteral("binfo.txt line %1, reply line %2").arg(*inFile).arg(line);
}

void whatMembersSee(QString &out, const Report &r)
{
    out += QStringLiteral("\nWhat members will see\n");
    if (!r.status.isEmpty())
        out += QStringLiteral("  Status line: %1\n").arg(visible(r.status));
    // Stops here because the stamp, total and divisions still hold their defaults, which would
    // read like results.
    if (!r.parsed) {
        out += QStringLiteral("  The program does not read the list: the stamp stays as it was and the battle "
                              "list stays empty.\n");
        return;
    }
    if (!r.stampSet)
        out += QStringLiteral("  Last update: unchanged, the program takes no stamp from this reply");
    else
        out += QStringLiteral("  Last update: \"%1\"").arg(visible(r.stamp));
    // Lines count from 1, so a stampLine of 0 means that no line is known for the stamp, and the
    // place is left out.
    if (r.stampSet && r.stampLine > 0)
        out += QStringLiteral(" (characters 16 to 31 of line %1)").arg(r.stampLine);
    out += QLatin1Char('\n');
    if (!r.totalRead)
        out += QStringLiteral("  Battle total: not read\n");
    else if (r.lastBattleLine >= firstBattleLine)
        out += QStringLiteral("  Battle total: %1 (line 9): %2 read as battle %3\n")
                   .arg(r.total)
                   .arg(findingtext::lineRange(firstBattleLine, r.lastBattleLine),
                        r.total == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    else
        out += QStringLiteral("  Battle total: %1 (line 9): no line is read as a battle line\n").arg(r.total);
    for (const DivisionSummary &summary : r.divisions) {
        const Division &d = division(summary.id);
        out += QStringLiteral("  %1 (%2): %3\n")
                   .arg(d.documentName, d.code,
                        plural(summary.count, QStringLiteral("battle"), QStringLiteral("battles")));
        // Empty slots are printed as well, so the webmaster sees which numbers have no battle
        // behind them.
        for (const ListEntry &entry : summary.list) {
            out += QStringLiteral("    %1  ").arg(entry.number, 3);
            out += entry.line ? QStringLiteral("%1 (%2)").arg(visible(entry.title), entryPlace(r, *entry.line))
                              : QStringLiteral("(empty battle: no line fills this slot)");
            out += QLatin1Char('\n');
        }
    }
}

void archives(QString &out, const Report &r)
{
    // makeReport checks archives only after a parse, so "none" here would wrongly suggest an empty
    // list.
    if (!r.parsed)
        return;
    switch (r.archiveSource.kind) {
    case ArchiveSource::Kind::None:
        out += QStringLiteral("\nArchives: not checked; give --site FOLDER to check the files of the site.\n");
        return;
    case ArchiveSource::Kind::Folder:
        out += QStringLiteral("\nArchives, from %1/morv/battles/:\n").arg(r.archiveSource.folder);
        break;
    case ArchiveSource::Kind::Server:
        out += QStringLiteral("\nArchives, fetched from the server as the installer fetches them:\n");
        break;
    }
    // With a source to check, makeReport adds a report for every listed battle, sound or not, so
    // an empty list means that no battle is listed.
    if (r.archives.isEmpty())
        out += QStringLiteral("  none: no battle is listed.\n");
    for (const ArchiveReport &a : r.archives) {
        out += QStringLiteral("  %1  ").arg(a.battle.leftJustified(6));
        switch (a.outcome) {
        case ArchiveReport::Outcome::Missing:
            out += QStringLiteral("MISSING: ") + visible(a.problem);
            break;
        case ArchiveReport::Outcome::Refused:
            out += QStringLiteral("REFUSED: ") + visible(a.problem);
            break;
        // These three share a row because their archives do unpack, at least in part. The landed
        // names are shown for each, and a suffix marks the two that also have errors in the
        // findings.
        case ArchiveReport::Outcome::Sound:
        case ArchiveReport::Outcome::Incomplete:
        case ArchiveReport::Outcome::RefusedOnWindows:
            out += QStringLiteral("lands in mission as: ") + visible(a.landedNames.join(QStringLiteral(", ")));
            if (a.outcome == ArchiveReport::Outcome::Incomplete)
                out += QStringLiteral(" (INCOMPLETE)");
            if (a.outcome == ArchiveReport::Outcome::RefusedOnWindows)
                out += QStringLiteral(" (REFUSED ON WINDOWS)");
            break;
        }
        out += QLatin1Char('\n');
    }
}

void findings(QString &out, const Report &r, Finding::Severity severity, const QString &title)
{
    QStringList rows;
    for (const Finding &f : r.findings) {
        if (f.severity != severity)
            continue;
        // Rows keep the order makeReport sorted them into. A finding about no one line starts
        // directly with its text.
        rows << QStringLiteral("  ") + (f.line ? findingtext::place(r, *f.line) + QStringLiteral(": ") : QString())
                    + visible(f.text);
    }
    // Leaves out the heading too, so a report without notes has no "Notes (0)" section.
    if (rows.isEmpty())
        return;
    out += QStringLiteral("\n%1 (%2)\n").arg(title).arg(rows.size()) + rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString textReport(const Report &r)
{
    QString out = QStringLiteral("battle-check %1\n").arg(r.source);
    // Each part appends its own line ends, and some append nothing, so the parts can be joined
    // without testing here which of them apply.
    out += requestLines(r);
    out += receptionLine(r) + QLatin1Char('\n');
    numberedLines(out, r);
    whatMembersSee(out, r);
    archives(out, r);
    findings(out, r, Finding::Severity::Error, QStringLiteral("Errors"));
    findings(out, r, Finding::Severity::Note, QStringLiteral("Notes"));
    // Only errors decide the verdict: 0 errors and 3 notes still end with "sound."
    const qsizetype errors = r.errorCount();
    out += QStringLiteral("\nResult: %1, %2: %3\n")
               .arg(plural(errors, QStringLiteral("error"), QStringLiteral("errors")),
                    plural(r.noteCount(), QStringLiteral("note"), QStringLiteral("notes")),
                    errors > 0 ? QStringLiteral("fix the errors above.") : QStringLiteral("sound."));
    return out;
}
