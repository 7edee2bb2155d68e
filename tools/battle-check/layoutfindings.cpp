// Where the server's header ends and where the document must start.
#include "checks.h"

#include <algorithm>

using namespace findingtext;

namespace {

// At most this many header lines and the blank line let a document put its
// stamp on line 7.
constexpr qint64 mostLinesBeforeDocument = stampLineNumber - 1;

// Where a header line's name stands in `names`, letter case aside; -1 when not.
qsizetype indexOfName(const QStringList &names, const QString &name)
{
    // The first match wins. linesToRemove relies on this, since its last-resort list can hold a
    // name twice and the earlier place must count.
    for (qsizetype k = 0; k < names.size(); ++k)
        if (names[k].compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// The header lines a server can most easily do without, first: those the
// recipes remove, then any line the program's reading has no use for, then
// the plain ones, in the order the server's recipe gives them up.
QList<NumberedLine> linesToRemove(const Report &report, const ReplyLines &lines, qint64 count)
{
    // The place in this list is the rank, 0 to 3, and lower ranks are removed first. A name in
    // neither list gets 4, and the last-resort names follow from 5.
    QStringList order{"ETag", "Last-Modified", "Accept-Ranges", "Vary"};
    const QStringList plain{"Content-Length", "Content-Type", "Server", "Date", "Connection"};
    QStringList lastResort;
    if (report.server.name == QLatin1String("Apache"))
        lastResort << "Content-Type";
    else if (report.server.name == QLatin1String("lighttpd"))
        lastResort << "Server";
    // The server's own choice now stands before the plain names and is repeated among them. For
    // Apache, Content-Type ranks 5, Content-Length 6 and Server 8; the second Content-Type, at 7,
    // is never reached.
    lastResort << plain;

    struct Candidate {
        qint64 line;
        int rank;
    };
    QList<Candidate> candidates;
    for (qint64 k = 2; k < report.header.linesBeforeDocument; ++k) {
        const QString text = lines.line(k);
        // A line without a colon yields its whole text as the name, matches nothing and ranks with
        // the unknown headers.
        const QString name = text.section(u':', 0, 0).trimmed();
        qsizetype rank = indexOfName(order, name);
        if (rank < 0) {
            const qsizetype resort = indexOfName(lastResort, name);
            rank = resort < 0 ? order.size() : order.size() + 1 + resort;
        }
        candidates.append({k, int(rank)});
    }
    // The sort must be stable: header lines of equal rank, such as several unknown ones, then go
    // in the order they were sent.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.rank < b.rank; });
    QList<qint64> chosen;
    // checkLayout asks for four lines fewer than there are candidates (the lines before the
    // document less 6, against less 2), so its count is always met; the bound protects the index
    // for any other count.
    for (qsizetype k = 0; k < std::min<qsizetype>(count, candidates.size()); ++k)
        chosen << candidates[k].line;
    // Chosen by rank, but listed in reply order, so that a reader finds them from top to bottom of
    // the header.
    std::sort(chosen.begin(), chosen.end());
    QList<NumberedLine> remove;
    for (qint64 line : chosen)
        remove.append({line, lines.line(line), QString()});
    return remove;
}

// An Apache reply that only mod_headers can shorten: the ETag line is gone
// (FileETag, which a .htaccess may hold) but Last-Modified or Accept-Ranges
// stays, as public_html.htaccess leaves it on a host without the module.
void checkApacheWithoutHeaders(Report &report, const ReplyLines &lines)
{
    // With the ETag line still there, the usual list of lines to remove is advice enough, and this
    // finding does not apply.
    if (report.server.name != QLatin1String("Apache") || report.header.field(lines, QLatin1StringView("ETag")))
        return;
    QStringList left;
    for (const QLatin1StringView name : {QLatin1StringView("Last-Modified"), QLatin1StringView("Accept-Ranges")})
        if (report.header.field(lines, name))
            left << name;
    // With neither line left, something else makes the header too long, and mod_headers is not the
    // point.
    if (left.isEmpty())
        return;
    // The finding can concern two header lines at once, so it names no line of its own.
    error(report, QStringLiteral("apache-needs-mod-headers"), std::nullopt,
          QStringLiteral("Apache sends %1 without its ETag line, as it does when a .htaccess (such as "
                         "site-recipes/apache2/public_html.htaccess) is read on a host without mod_headers: the host "
                         "must enable mod_headers (a2enmod headers) for the battle list. Apache writes Last-Modified "
                         "and Accept-Ranges for every file it sends whole and only mod_headers' \"Header unset\" "
                         "removes them, so no .htaccess alone can give the list its six lines; the archives are "
                         "served all the same")
              .arg(left.join(QStringLiteral(" and "))));
}

// Where the settings for this server are, for a header of the wrong size.
QString whereTheRecipeIs(const Report &report)
{
    // Each text returned starts with a space, because checkLayout appends it straight to a
    // finished sentence. Apache is tested first: it has a second place for its settings, the
    // .htaccess, which the general branch below would not mention.
    const ServerIdentity &server = report.server;
    if (server.name == QLatin1String("Apache"))
        return QStringLiteral(" The Server line %1 names Apache: %2 holds the settings that give its reply six "
                              "lines; on a shared host, where only a .htaccess in your public_html is yours, "
                              "site-recipes/apache2/public_html.htaccess does it if the host has mod_headers.")
            .arg(quoted(server.serverLine), server.recipe);
    // Only a recipe under site-recipes/ can be pointed to directly; any other server gets the
    // general list of recipes, with its Server line quoted if it sent one.
    if (server.recipe.startsWith(QLatin1String("site-recipes/")))
        return QStringLiteral(" The Server line %1 names %2: %3 holds the settings that give its reply six "
                              "lines.")
            .arg(quoted(server.serverLine), server.name, server.recipe);
    const QString recipes = QStringLiteral("site-recipes/ holds the settings that give six lines for nginx, "
                                           "apache2, lighttpd and caddy.");
    if (!server.serverLine.isEmpty())
        return QStringLiteral(" The Server line names %1: %2").arg(quoted(server.serverLine), recipes);
    return QStringLiteral(" No Server line names the server: %1").arg(recipes);
}

} // namespace

// Where the document must start for its stamp to land on line 7.
void checkLayout(Report &report, const ReplyLines &lines)
{
    // Reads the header, server and stamp already stored in the report, so those must be filled in
    // first. The cases run from the least usable reply to the best: a refused status, a header
    // that never ends, a header too long, then a document that can be laid out. Each sets
    // layoutAdvice.
    const ServerHeader &header = report.header;
    const qint64 before = header.linesBeforeDocument;
    if (!statusAcceptsList(report)) {
        report.layoutAdvice = QStringLiteral("The server answers %1, with no battle list, so its lines before "
                                             "the document tell nothing: see the errors below.")
                                  .arg(quoted(header.statusLine));
        return;
    }
    if (header.present && !header.ended) {
        report.layoutAdvice = QStringLiteral("No blank line ends the server's header: the whole reply is header.");
        if (lines.count() >= stampLineNumber)
            error(report, QStringLiteral("stamp-in-header"), stampLineNumber,
                  QStringLiteral("the stamp line lies inside the server's header, which never ends"));
        return;
    }
    // The blank line is part of the count, so the header lines are one fewer: 6 lines before the
    // document read as "5 header lines and the blank line".
    const QString sent = header.present ? QStringLiteral("The server puts %1 before the document (%2 and the "
                                                         "blank line)")
                                              .arg(linesWord(before), before == 2 ? QStringLiteral("1 header line")
                                                                                  : QStringLiteral("%1 header lines")
                                                                                        .arg(before - 1))
                                        : QStringLiteral("Line 1 is no HTTP status line, so the reply has no server "
                                                         "header");
    if (before > mostLinesBeforeDocument) {
        checkApacheWithoutHeaders(report, lines);
        // Just as many lines as are over the limit: with 8 before the document, two must go to
        // leave six.
        report.headerLinesToRemove = linesToRemove(report, lines, before - mostLinesBeforeDocument);
        report.layoutAdvice =
            sent + QStringLiteral(": reply line 7 lies inside the server's header, and no document can put its "
                                  "stamp there. The server's header must shrink to six lines or fewer (five "
                                  "header lines and the blank line).")
            + whereTheRecipeIs(report);
        // When the parse took a stamp, it came from a header line, and quoting it shows what
        // members have on screen.
        const QString seen = report.stampSet ? QStringLiteral(": members see the stamp %1").arg(quoted(report.stamp))
                                           : QString();
        // The three values go in with one arg call, so a "%2" inside the quoted header text is not
        // taken for a place marker.
        error(report, QStringLiteral("stamp-in-header"), stampLineNumber,
              QStringLiteral("the stamp line lies inside the server's header (%1)%2; the server's header must "
                             "shrink from %3 to six lines or fewer")
                  .arg(quoted(lines.line(stampLineNumber)), seen, linesWord(before)));
        return;
    }
    const qint64 stampLineOfDocument = stampLineNumber - before;
    QString advice = sent;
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
        // Looks at no more than the first 20 lines of the document, for a line that begins with
        // the label in any letter case.
        if (!lines.line(k).startsWith(lastUpdatedLabel, Qt::CaseInsensitive))
            continue;
        if (k < stampLineNumber)
            advice += QStringLiteral(" Its last-update line is reply line %1: %2 too early.")
                          .arg(k)
                          .arg(linesWord(stampLineNumber - k));
        else if (k > stampLineNumber)
            advice += QStringLiteral(" Its last-update line is reply line %1: %2 too late.")
                          .arg(k)
                          .arg(linesWord(k - stampLineNumber));
        // Only the first such line counts; a later one that starts the same way must not add a
        // second, conflicting sentence.
        break;
    }
    // A list laid out for six lines, as the demo site's, needs a server that sends six.
    if (header.present && before != mostLinesBeforeDocument)
        advice += whereTheRecipeIs(report);
    report.layoutAdvice = advice;
}

// Fills the numbered extract of the reply's start, each line with remarks on what the program took
// it for. It needs the parse results and the header in the report before it runs.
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
        // stampLine is 0 when no line was taken; k starts at 1, so no line is then marked.
        if (report.parsed && k == report.stampLine)
            remarks << QStringLiteral("stamp %1").arg(quoted(report.stamp));
        if (report.totalRead && k == totalLineNumber)
            remarks << QStringLiteral("battle total %1").arg(report.total);
        // A last battle line before the first means that the total leaves no battle lines, so
        // nothing is marked as one.
        if (report.totalRead && k == firstBattleLineNumber && report.lastBattleLine >= firstBattleLineNumber)
            remarks << QStringLiteral("first battle line");
        // An empty optional equals no number, so a reply without an end marker needs no test of
        // its own.
        if (report.endMarkerLine == k)
            remarks << QStringLiteral("end marker");
        report.firstLines.append({k, lines.line(k), remarks.join(QStringLiteral("; "))});
    }
}
