/*
 * Judges one received reply and gathers the result in a Report, which each check reads and adds
 * findings to. makeReport runs the checks in a fixed order: the marker's line and the header come
 * first because later steps look them up, then how the reception ended, then, only if the end
 * marker came, the list itself and the archives it names. Line numbers come from one index over
 * the whole reply, apart from the parse of a shortened text. The findings are sorted last, once
 * they are all there.
 */
#include "report.h"

#include "catalogue/reception.h"
#include "checks.h"

#include <algorithm>
#include <tuple>

using namespace findingtext;

namespace {

// What the status line shows while the program waits after `arrivals` arrivals.
QString waitingStatus(const QList<qsizetype> &arrivalBytes, qsizetype arrivals)
{
    // `arrivals` is a count, so it must lie between 0 and the list's size: after 3 arrivals the
    // status shows the bytes at index 2.
    return arrivals == 0 ? reception::ConnectedStatus.toString()
                         : reception::downloadingStatus(arrivalBytes[arrivals - 1]);
}

// The server's reply is all there, as its Content-Length announces it.
bool wholeReplyArrived(const Report &report, const ReplyLines &lines, const QString &text)
{
    // Without the header's end there is no telling where the body starts, so its length cannot be
    // compared.
    if (!report.header.present || !report.header.ended)
        return false;
    bool number = false;
    // A missing Content-Length becomes an empty string, which does not convert, so `number` stays
    // false and the reply does not count as whole.
    const qint64 length =
        report.header.field(lines, QLatin1StringView("Content-Length")).value_or(QString()).toLongLong(&number);
    const qsizetype body = text.size() - lines.startOf(report.header.linesBeforeDocument + 1);
    return number && body >= length;
}

// Members wait with an empty list for a slow server, as long as it takes.
constexpr std::chrono::milliseconds slowReply{5000};

void checkReception(Report &report, const ReceivedReply &reply, const ReplyLines &lines)
{
    // A saved reply has no request. This changes only the wording for a reply that ends early: no
    // server can be said to have closed the connection.
    const bool saved = !report.request;
    const QString marker = quoted(reception::EndMarker.toString());
    // The failing cases set report.status before they word their finding, because the finding
    // quotes it as what members see.
    switch (reply.ending) {
    case ReceivedReply::Ending::EndMarker:
        report.status = reception::RetrievedStatus.toString();
        // A wait of exactly 5000 ms already counts as slow. The note quotes the status from before
        // the last arrival: of 3 arrivals, the one shown after the second. A reply without a
        // measured time gets no note.
        if (reply.elapsed && *reply.elapsed >= slowReply)
            note(report, QStringLiteral("slow-reply"), std::nullopt,
                 QStringLiteral("the end marker came %1 after the request: until then members see %2 and an "
                                "empty battle list")
                     .arg(seconds(*reply.elapsed),
                          quoted(waitingStatus(reply.arrivalBytes, reply.arrivalBytes.size() - 1))));
        return;
    case ReceivedReply::Ending::Closed:
        report.status = QStringLiteral("Error: ") + reception::unfinishedListError(reply.text, reception::CutShortError);
        error(report, QStringLiteral("no-end-marker"), std::nullopt,
              (saved ? QStringLiteral("the saved reply ends after %1 characters without the end marker %2")
                     : QStringLiteral("the server closed the connection after %1 characters without sending "
                                      "the end marker %2"))
                      .arg(reply.text.size())
                      .arg(marker)
                  + QStringLiteral(": members see %1 and an empty battle list").arg(quoted(report.status)));
        return;
    case ReceivedReply::Ending::TooLong:
        report.status = QStringLiteral("Error: ") + reception::unfinishedListError(reply.text, reception::TooLongError);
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
        // Here nothing more came, so the status is the one after all arrivals, or the connected
        // status if there were none.
        report.status = waitingStatus(reply.arrivalBytes, reply.arrivalBytes.size());
        // Needs report.header to be filled already. The flag picks between two findings: a server
        // that has sent all it announced will not send the marker, while another one may only be
        // slow.
        report.heldOpen = wholeReplyArrived(report, lines, reply.text);
        if (report.heldOpen)
            error(report, QStringLiteral("held-open"), std::nullopt,
                  QStringLiteral("the server sent its whole reply, %1 characters as its Content-Length announces, "
                                 "without the end marker %2, and keeps the connection open: members wait for ever "
                                 "with %3 and an empty battle list")
                      .arg(reply.text.size())
                      .arg(marker)
                      .arg(quoted(report.status)));
        else
            error(report, QStringLiteral("no-end-marker-yet"), std::nullopt,
                  QStringLiteral("no end marker %1 yet: the server sent %2 characters%3, and then nothing more "
                                 "for %4 (--timeout), its connection still open. The program waits as long as it "
                                 "takes: meanwhile members see %5 and an empty battle list, and they see the list "
                                 "only if the marker comes. A longer --timeout tells a slow server from one that "
                                 "never finishes")
                      .arg(marker)
                      .arg(reply.text.size())
                      .arg(reply.elapsed ? QStringLiteral(" (the last %1 after the request)").arg(seconds(*reply.elapsed))
                                         : QString())
                      .arg(seconds(report.patience), quoted(report.status)));
        return;
    }
}

// Text after the marker's line: a host's footer or script. The program reads
// it as lines of the list only when a battle total reaches that far, and
// drops it whole when only it would make the list too long.
void checkAfterMarker(Report &report, const QString &received, const QString &read)
{
    const qsizetype marker = received.indexOf(reception::EndMarker);
    const qsizetype lineFeed = received.indexOf(u'\n', marker + reception::EndMarker.size());
    // Nothing follows when the marker's line has no line feed or when that line feed is the last
    // character. The marker test also covers the dereference below, since makeReport sets
    // endMarkerLine from the same search in the same text.
    if (marker < 0 || lineFeed < 0 || lineFeed + 1 >= received.size())
        return;
    const qint64 line = *report.endMarkerLine + 1;
    // A battle total that reaches past the marker reads these lines: told with the total.
    if (read.size() == received.size() && report.totalRead && report.lastBattleLine >= line)
        return;
    // Counts from the character after the line feed: in a reply of 120 characters with the line
    // feed at position 99, 20 follow.
    const qsizetype after = received.size() - (lineFeed + 1);
    QString what = (after == 1 ? QStringLiteral("1 character follows")
                               : QStringLiteral("%1 characters follow").arg(after))
                   + QStringLiteral(" the end marker's line, as a host's footer or script adds them: members never "
                                    "see them");
    if (read.size() < received.size())
        what += QStringLiteral("; with them the reply is %1 characters, more than the %2 a list can be, so the "
                               "program reads up to the marker's line only, as it does when they come later")
                    .arg(received.size())
                    .arg(reception::LongestDocument);
    note(report, QStringLiteral("after-end-marker"), line, what);
}

// Checks one archive for each battle from 1 to the division's count, empty slots included. The
// counts must be in place by then: with the default count of 0 a division is passed over without a
// finding.
void checkArchives(Report &report)
{
    if (report.archiveSource.kind == ArchiveSource::Kind::None)
        return;
    for (const DivisionSummary &summary : report.divisions) {
        const QString code = division(summary.id).code;
        for (int n = 1; n <= summary.count; ++n) {
            ArchiveReport archive = checkBattleArchive(report.archiveSource, code, n);
            // Built before the switch because every finding below starts with it, and while
            // `archive` still holds its strings, which are moved away at the end of the loop.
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
            // Both outcomes go through all three lists, so an archive with several kinds of
            // trouble has each one reported, with one error for each entry.
            case ArchiveReport::Outcome::RefusedOnWindows:
                for (const QString &skipped : std::as_const(archive.skipped))
                    error(report, QStringLiteral("archive-entry-refused"), std::nullopt,
                          where + QStringLiteral(": not unpacked: ") + skipped);
                for (const QString &name : std::as_const(archive.refusedOnWindows))
                    error(report, QStringLiteral("archive-entry-refused-on-windows"), std::nullopt,
                          where + QStringLiteral(": pkunzip.exe refuses it for members on Windows, for ") + name);
                for (const QString &collision : std::as_const(archive.collisions))
                    error(report, QStringLiteral("archive-names-collide"), std::nullopt,
                          where + QStringLiteral(": ") + collision);
                break;
            }
            // Sound archives are kept too, because the text report lists every archive and not
            // only the failing ones.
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
    // A finding is either an error or a note, so a third severity would be counted here as a note.
    return findings.size() - errorCount();
}

Report makeReport(const QString &source, const ReceivedReply &reply, const ArchiveSource &archiveSource,
                  const std::optional<BattleServer> &server, std::chrono::milliseconds patience)
{
    Report report;
    report.source = source;
    const auto requestLine = [](const QString &setting) {
        // Keeps only what stands before the first CR LF, the request line, and drops the rest of
        // the request.
        return QString::fromLatin1(reception::battleInformationRequest(setting)).section(QStringLiteral("\r\n"), 0, 0);
    };
    // Holds the request line for the setting as written and for the host alone, so that the text
    // report can warn when the two differ. Without a server the request stays unset, which marks a
    // saved reply.
    if (server)
        report.request = SentRequest{server->asWritten, server->host, server->port, requestLine(server->asWritten),
                                     requestLine(server->host)};
    report.patience = patience;
    report.ending = reply.ending;
    report.arrivals = reply.arrivals();
    report.elapsed = reply.elapsed;
    report.characters = reply.text.size();
    report.archiveSource = archiveSource;

    const ReplyLines lines(reply.text);
    const qsizetype marker = reply.text.indexOf(reception::EndMarker);
    // Set for any ending as long as the marker is in the text, so a marker line alone does not
    // mean the reply was parsed.
    if (marker >= 0)
        report.endMarkerLine = lines.lineAt(marker);
    // Must come before the checks below: the reception check looks up Content-Length in this
    // header.
    report.header = findServerHeader(reply.text);
    identifyServer(report, lines);

    checkStatus(report, lines);
    checkReception(report, reply, lines);
    report.parsed = reply.ending == ReceivedReply::Ending::EndMarker;
    if (report.parsed) {
        // The parse reads what the program hands it, which may stop at the marker's line.
        const QString read = reception::documentText(reply.text);
        // A shortened text needs its own index, or lines past its end would still be found.
        // ReplyLines refers to the text it was given, so `read` has to be a named variable that
        // lives through the call.
        readWhatMembersSee(report, read, read.size() == reply.text.size() ? lines : ReplyLines(read));
        checkAfterMarker(report, reply.text, read);
    }
    // These run on the whole reply, parsed or not, so the webmaster gets layout and encoding
    // advice even when the end marker is missing.
    checkLayout(report, lines);
    checkEncoding(report, reply.text, lines);
    numberFirstLines(report, lines);
    // Without a parse there is no list to say which archives should exist.
    if (report.parsed)
        checkArchives(report);

    // Errors first, a refusing status ahead of all; then by line, those about
    // no one line ahead.
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const Finding &a, const Finding &b) {
        const auto order = [](const Finding &f) {
            return std::tuple(f.severity == Finding::Severity::Error ? 0 : 1,
                              f.kind == QLatin1String("http-status") ? 0 : 1, f.line.value_or(0));
        };
        return order(a) < order(b);
    });
    return report;
}
