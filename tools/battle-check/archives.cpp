#include "archives.h"

#include "install/battlearchive.h"
#include "install/battledownload.h"
#include "install/installfailure.h"
#include "tools/pkunzip/archivecheck.h"
#include "tools/pkunzip/windowsname.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <map>

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

QString bytes(qint64 count)
{
    return QLocale(QLocale::English).toString(count);
}

// Why the installer's download of `url` would bring no archive, in
// battle-check's words, or nothing when it brings one (left in `path`).
QString download(const QUrl &url, std::chrono::milliseconds patience, const QString &path)
{
    using Kind = DownloadOutcome::Kind;
    BattleDownload fetch(nullptr);
    std::optional<DownloadOutcome> ended;
    QEventLoop loop;
    QObject::connect(&fetch, &BattleDownload::finished, &loop, [&](const DownloadOutcome &outcome) {
        ended = outcome;
        loop.quit();
    });
    fetch.start(url, path, patience);
    loop.exec();
    const DownloadOutcome &outcome = *ended;
    if (outcome.kind == Kind::Received) {
        QString error;
        return fetch.commit(error) ? QString() : QStringLiteral("cannot keep the download: ") + error;
    }
    // The box members get says the same in its first line.
    const QString members =
        QStringLiteral("; members see \"%1\"")
            .arg(installfailure::downloadFailed(QString(), outcome, path, QFileInfo(path).path()).status);
    const QString redirect = outcome.redirects.isEmpty()
        ? QString()
        : QStringLiteral(" (%1 redirects to %2)").arg(outcome.url.toString(), outcome.lastUrl().toString());
    switch (outcome.kind) {
    case Kind::Received:
        break;
    case Kind::ServerAnswered:
        return QStringLiteral("the server answers %1 %2").arg(outcome.httpStatus).arg(outcome.reasonPhrase).trimmed()
            + redirect;
    case Kind::TimedOut:
        return QStringLiteral("no data came for %1 s, the program's limit for an archive").arg(
                   std::chrono::duration<double>(patience).count())
            + redirect + members;
    case Kind::Empty:
        return QStringLiteral("the server sends no data") + redirect;
    case Kind::TooLarge:
        return QStringLiteral("the server declares %1 bytes, more than a disk with %2 bytes free holds with 1 MiB to "
                              "spare, as the installer keeps")
                   .arg(bytes(outcome.declared), bytes(outcome.room))
            + redirect + members;
    case Kind::NoRoom:
        return QStringLiteral("the download was stopped after %1 bytes, with %2 bytes left free on the disk, where "
                              "the installer keeps 1 MiB to spare")
                   .arg(bytes(outcome.received), bytes(outcome.room))
            + redirect + members;
    case Kind::NotSaved:
        return QStringLiteral("cannot keep the download: ") + outcome.saveError;
    case Kind::BadEncoding:
        return QStringLiteral("the server sends it %1-encoded, and undoing that failed: %2")
                   .arg(outcome.encoding, outcome.description)
            + redirect + members;
    case Kind::Failed:
        break;
    }
    const QString host = outcome.lastUrl().host();
    switch (outcome.network) {
    case DownloadOutcome::Network::TlsUnavailable:
        return QStringLiteral("TLS unavailable: no secure connection to %1 can be made here").arg(host) + redirect
            + members;
    case DownloadOutcome::Network::Untrusted:
        return QStringLiteral("certificate not trusted: %1 (%2)").arg(host, outcome.description) + redirect + members;
    default:
        break;
    }
    return outcome.description + redirect;
}

void describe(ArchiveReport &report, const pkunzip::ArchiveCheck &check)
{
    if (check.refused()) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = fromStd(check.refusal());
        return;
    }
    // The stored names that land under each name, in archive order.
    std::map<QString, QStringList> landings;
    QStringList collided;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.kind == pkunzip::EntryKind::Folder)
            continue;
        const QString stored = fromStd(entry.storedName);
        if (!entry.isUnpacked()) {
            report.skipped << stored + QStringLiteral(": ") + fromStd(entry.reason);
            continue;
        }
        const QString landed = fromStd(*entry.missionName);
        if (const auto problem = windowsNameProblem(entry.storedName, *entry.missionName))
            report.refusedOnWindows << stored + QStringLiteral(": ") + QString::fromUtf8(problem->data(), problem->size());
        if (!landings.contains(landed))
            report.landedNames << landed;
        landings[landed] << stored;
        if (entry.collides && !collided.contains(landed))
            collided << landed;
    }
    for (const QString &landed : std::as_const(collided))
        report.collisions << landings[landed].join(QStringLiteral(", ")) + QStringLiteral(" all land as ") + landed
                                 + QStringLiteral(": the last one wins");
    if (report.landedNames.isEmpty() && report.skipped.isEmpty()) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = QString::fromUtf8(pkunzip::noFilesReason);
    } else if (!report.skipped.isEmpty() || !report.collisions.isEmpty() || !report.refusedOnWindows.isEmpty()) {
        report.outcome = ArchiveReport::Outcome::Incomplete;
    }
}

} // namespace

ArchiveReport checkBattleArchive(const ArchiveSource &source, const QString &code, int number)
{
    ArchiveReport report;
    report.battle = code + QString::number(number);
    const QString fileName = report.battle + QStringLiteral(".zip");

    QString path;
    QTemporaryDir fetched;
    if (source.kind == ArchiveSource::Kind::Folder) {
        path = QDir(source.folder).filePath(QStringLiteral("morv/battles/") + fileName);
        report.location = path;
        if (!QFileInfo(path).isFile()) {
            report.outcome = ArchiveReport::Outcome::Missing;
            report.problem = QFileInfo::exists(path) ? QStringLiteral("not a file") : QStringLiteral("no such file");
            return report;
        }
    } else {
        const QUrl url = battleArchiveUrl(source.server.asWritten, code, qint16(number));
        report.location = url.toString();
        path = fetched.filePath(fileName);
        report.problem = fetched.isValid() ? download(url, source.patience, path)
                                           : QStringLiteral("cannot keep the download: ") + fetched.errorString();
        if (!report.problem.isEmpty()) {
            report.outcome = ArchiveReport::Outcome::Missing;
            return report;
        }
    }
    describe(report, pkunzip::checkArchive(QFile::encodeName(path).toStdString(), pkunzip::CheckDepth::Data));
    return report;
}
