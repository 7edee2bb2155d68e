#include "report.h"

#include "catalogue/reception.h"
#include "checks.h"

#include <algorithm>

using namespace findingtext;

namespace {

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
