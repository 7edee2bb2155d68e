/*
 * Finds out whether one battle's zip can be had and what would become of its entries, and puts the
 * answer into an ArchiveReport. checkBattleArchive() takes the zip from a folder or downloads it
 * into a temporary directory; if there is no file to examine, the outcome is Missing. Otherwise
 * describe() sorts the findings of pkunzip's check by gravity: reasons to refuse the whole
 * archive, then names refused on Windows, then skipped entries and names that land as one file.
 * With none of these the outcome keeps its initial value.
 */
#include "archives.h"

#include "install/battlearchive.h"
#include "install/battledownload.h"
#include "install/installfailure.h"
#include "tools/pkunzip/archivecheck.h"
#include "tools/pkunzip/entryname.h"
#include "tools/pkunzip/windowsname.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

QString bytes(qint64 count)
{
    // The English locale groups digits the same way on any machine: 1048576 reads 1,048,576.
    return QLocale(QLocale::English).toString(count);
}

// Why the installer's download of `url` would bring no archive, in
// battle-check's words, or nothing when it brings one (left in `path`).
QString download(const QUrl &url, std::chrono::milliseconds patience, const QString &path)
{
    using Kind = DownloadOutcome::Kind;
    BattleDownload fetch(nullptr);
    std::optional<DownloadOutcome> ended;
    // A local event loop turns the asynchronous download into a plain call. The handler stores the
    // outcome before it ends the loop, and the dereference of ended after exec() relies on that
    // order.
    QEventLoop loop;
    QObject::connect(&fetch, &BattleDownload::finished, &loop, [&](const DownloadOutcome &outcome) {
        ended = outcome;
        loop.quit();
    });
    fetch.start(url, path, patience);
    loop.exec();
    const DownloadOutcome &outcome = *ended;
    // Received data still has to be kept by commit(), which can fail. An empty string tells the
    // caller of success, so each failure must return some words.
    if (outcome.kind == Kind::Received) {
        QString error;
        return fetch.commit(error) ? QString() : QStringLiteral("cannot keep the download: ") + error;
    }
    // The box members get says the same in its first line.
    const QString members =
        QStringLiteral("; members see \"%1\"")
            .arg(installfailure::downloadFailed(QString(), outcome, path, QFileInfo(path).path()).status);
    // Stays empty without redirects, so it can be appended to a message unconditionally.
    const QString redirect = outcome.redirects.isEmpty()
        ? QString()
        : QStringLiteral(" (%1 redirects to %2)").arg(outcome.url.toString(), outcome.lastUrl().toString());
    switch (outcome.kind) {
    case Kind::Received:
        break;
    case Kind::ServerAnswered:
        // trimmed() drops the space left over when the server sends no reason phrase, as in "404
        // ".
        return QStringLiteral("the server answers %1 %2").arg(outcome.httpStatus).arg(outcome.reasonPhrase).trimmed()
            + redirect;
    case Kind::TimedOut:
        // Counting seconds as a double keeps fractions: 1500 ms reads as 1.5 s.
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
    // Leaves the switch, as a failed connection is told apart by its network cause below.
    case Kind::Failed:
        break;
    }
    // After a redirect the connection in question is the one to the last address, so its host is
    // named and not the one first asked.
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

QString shown(const std::string &name)
{
    return fromStd(printableName(name));
}

// The mission folder of the program's first install location, c:\tiecd:
// the shortest path a member on Windows is likely to have.
constexpr std::size_t defaultMissionUnits = sizeof("c:\\tiecd\\mission\\") - 1;
// What ext4 and most other Linux file systems take in a name part, in bytes.
constexpr std::size_t linuxNameMax = 255;

// Why members on Windows get no file of the archive for this entry, if so.
std::optional<std::string> windowsRefusal(const pkunzip::EntryCheck &entry)
{
    // The entry must have a missionName, which is read here without a test; describe() asks only
    // about entries that are unpacked. A problem with the name itself is reported before one with
    // the length of the path, to which the folder adds 17 characters.
    if (const auto problem = windowsNameProblem(entry.storedName, *entry.missionName))
        return std::string(*problem);
    return windowsPathProblem(defaultMissionUnits, *entry.missionName);
}

// Works from the gravest finding to the mildest. The returns for a refused archive come before
// landedNames, skipped and collisions are filled, so those lists gain nothing then.
void describe(ArchiveReport &report, const pkunzip::ArchiveCheck &check)
{
    if (check.problem != pkunzip::Problem::None) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = fromStd(check.reason);
        return;
    }
    QStringList unusable;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        // Content that refuses the archive outranks unusable names: the return drops those
        // gathered so far, whether they came from one entry or several.
        if (entry.refusesForItsContent()) {
            report.outcome = ArchiveReport::Outcome::Refused;
            report.problem = shown(entry.storedName) + QStringLiteral(": ") + fromStd(entry.reason);
            return;
        }
        if (entry.kind != pkunzip::EntryKind::File)
            continue;
        // The limit is in bytes, not letters: 130 letters that take two bytes each in UTF-8 make
        // 260 and are too long. The check's own verdict on the name goes first, so an entry is
        // listed once.
        if (entry.problem == pkunzip::Problem::UnusableName)
            unusable << shown(entry.storedName) + QStringLiteral(": ") + fromStd(entry.reason);
        else if (entry.missionName && entry.missionName->size() > linuxNameMax)
            unusable << shown(entry.storedName)
                            + QStringLiteral(": unusable file name: %1 bytes long, past the 255 that most Linux "
                                             "file systems take in a name")
                                  .arg(entry.missionName->size());
    }
    // Every name is judged first, as pkunzip does: one unusable name refuses the archive.
    if (!unusable.isEmpty()) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = (unusable.size() == 1 ? QStringLiteral("a file name cannot be made in mission: ")
                                               : QStringLiteral("%1 file names cannot be made in mission: ")
                                                     .arg(unusable.size()))
                         + unusable.join(QStringLiteral("; "));
        return;
    }
    // The stored names that land as one file, by the name Windows compares,
    // in archive order, and the name each lands under: the last one's.
    std::map<std::string, QStringList> landings;
    std::map<std::string, QString> landedAs;
    // The maps sort by key, so this list is what keeps the archive's order for the report.
    std::vector<std::string> order;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        // Folders are passed over silently: they count neither as landed nor as skipped.
        if (entry.kind == pkunzip::EntryKind::Folder)
            continue;
        const QString stored = shown(entry.storedName);
        if (!entry.isUnpacked()) {
            report.skipped << stored + QStringLiteral(": ") + fromStd(entry.reason);
            continue;
        }
        // A refusal on Windows does not end the entry's turn: it is still counted among the landed
        // names below, since the rule concerns Windows alone.
        if (const auto problem = windowsRefusal(entry))
            report.refusedOnWindows << stored + QStringLiteral(": ") + fromStd(*problem);
        // If Readme.txt and later README.TXT share a key, landings holds both stored names,
        // landedAs ends as README.TXT, and order has the key once, at the place of the first. The
        // test for the key must precede landings[key], which would create it.
        const std::string key = windowsCaseKey(*entry.missionName);
        if (!landings.contains(key))
            order.push_back(key);
        landings[key] << stored;
        landedAs[key] = shown(*entry.missionName);
    }
    for (const std::string &key : order) {
        report.landedNames << landedAs[key];
        const QStringList &stored = landings[key];
        if (stored.size() < 2)
            continue;
        report.collisions << stored.join(QStringLiteral(", ")) + QStringLiteral(" land as one file, ") + landedAs[key]
                                 + QStringLiteral(": members get the last, ") + stored.last()
                                 + QStringLiteral(" (names that differ only in letter case are one on Windows, "
                                                  "and pkunzip takes them so everywhere)");
    }
    // Links and devices are no files: an archive of nothing else is refused
    // whole, as pkunzip refuses it.
    if (report.landedNames.isEmpty()) {
        // Folders alone also end here, as they leave landedNames empty. The skipped entries, if
        // there are any, stay listed beside the refusal.
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = QString::fromUtf8(pkunzip::noFilesReason);
    } else if (!report.refusedOnWindows.isEmpty()) {
        // The graver outcome wins: an archive with both a name refused on Windows and a collision
        // is RefusedOnWindows, while the lists keep both findings.
        report.outcome = ArchiveReport::Outcome::RefusedOnWindows;
    } else if (!report.skipped.isEmpty() || !report.collisions.isEmpty()) {
        report.outcome = ArchiveReport::Outcome::Incomplete;
    }
}

} // namespace

ArchiveReport checkBattleArchive(const ArchiveSource &source, const QString &code, int number)
{
    ArchiveReport report;
    report.battle = code + QString::number(number);
    // Code ABC and number 7 give ABC7.zip, in the folder as well as for the download.
    const QString fileName = report.battle + QStringLiteral(".zip");

    QString path;
    // Its destructor deletes the directory and the zip in it, so it must live until describe() has
    // finished; declared inside the download branch it would be gone too early.
    QTemporaryDir fetched;
    if (source.kind == ArchiveSource::Kind::Folder) {
        path = QDir(source.folder).filePath(QStringLiteral("morv/battles/") + fileName);
        report.location = path;
        // isFile() is false both when nothing is there and when a folder bears the name; exists()
        // then tells the two apart.
        if (!QFileInfo(path).isFile()) {
            report.outcome = ArchiveReport::Outcome::Missing;
            report.problem = QFileInfo::exists(path) ? QStringLiteral("not a file") : QStringLiteral("no such file");
            return report;
        }
    } else {
        // The number is narrowed to 16 bits here, so callers must keep it at 32767 or below.
        const QUrl url = battleArchiveUrl(source.server.asWritten, code, qint16(number));
        report.location = url.toString();
        path = fetched.filePath(fileName);
        // The problem doubles as the sign of failure: download() leaves it empty when the zip is
        // at path, and any other text ends the check as Missing.
        report.problem = fetched.isValid() ? download(url, source.patience, path)
                                           : QStringLiteral("cannot keep the download: ") + fetched.errorString();
        if (!report.problem.isEmpty()) {
            report.outcome = ArchiveReport::Outcome::Missing;
            return report;
        }
    }
    // encodeName() gives the path in the bytes the file system uses, whereas a plain toStdString()
    // on the path would give UTF-8 regardless of the system's encoding.
    describe(report, pkunzip::checkArchive(QFile::encodeName(path).toStdString(), pkunzip::CheckDepth::Data));
    return report;
}
