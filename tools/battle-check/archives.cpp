#include "archives.h"

#include "install/battlearchive.h"
#include "tools/pkunzip/archivecheck.h"
#include "tools/pkunzip/entryname.h"
#include "tools/pkunzip/windowsname.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <map>
#include <string>
#include <vector>

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// What the installer's download would get: the body, or why there is none.
std::optional<QByteArray> download(const QUrl &url, std::chrono::milliseconds patience, QString &problem)
{
    QNetworkAccessManager manager;
    QNetworkRequest get(url);
    get.setTransferTimeout(int(patience.count()));
    QNetworkReply *reply = manager.get(get);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        problem = QStringLiteral("the server answers %1 %2")
                      .arg(status.toInt())
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed())
                      .trimmed();
        return std::nullopt;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        problem = QStringLiteral("no data for %1 ms").arg(patience.count());
        return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        problem = reply->errorString();
        return std::nullopt;
    }
    QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        problem = QStringLiteral("the server sends no data");
        return std::nullopt;
    }
    return body;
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
    if (const auto problem = windowsNameProblem(entry.storedName, *entry.missionName))
        return std::string(*problem);
    return windowsPathProblem(defaultMissionUnits, *entry.missionName);
}

void describe(ArchiveReport &report, const pkunzip::ArchiveCheck &check)
{
    if (check.problem != pkunzip::Problem::None) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = fromStd(check.reason);
        return;
    }
    QStringList unusable;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.refusesArchive() && entry.problem != pkunzip::Problem::UnusableName) {
            report.outcome = ArchiveReport::Outcome::Refused;
            report.problem = shown(entry.storedName) + QStringLiteral(": ") + fromStd(entry.reason);
            return;
        }
        if (entry.kind != pkunzip::EntryKind::File)
            continue;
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
    std::vector<std::string> order;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.kind == pkunzip::EntryKind::Folder)
            continue;
        const QString stored = shown(entry.storedName);
        if (!entry.isUnpacked()) {
            report.skipped << stored + QStringLiteral(": ") + fromStd(entry.reason);
            continue;
        }
        if (const auto problem = windowsRefusal(entry))
            report.refusedOnWindows << stored + QStringLiteral(": ") + fromStd(*problem);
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
    if (report.landedNames.isEmpty() && report.skipped.isEmpty()) {
        report.outcome = ArchiveReport::Outcome::Refused;
        report.problem = QString::fromUtf8(pkunzip::noFilesReason);
    } else if (!report.refusedOnWindows.isEmpty()) {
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
    const QString fileName = report.battle + QStringLiteral(".zip");

    QString path;
    QTemporaryFile fetched;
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
        const std::optional<QByteArray> body = download(url, source.patience, report.problem);
        if (!body) {
            report.outcome = ArchiveReport::Outcome::Missing;
            return report;
        }
        if (!fetched.open() || fetched.write(*body) != body->size() || !fetched.flush()) {
            report.outcome = ArchiveReport::Outcome::Missing;
            report.problem = QStringLiteral("cannot keep the download: ") + fetched.errorString();
            return report;
        }
        path = fetched.fileName();
    }
    describe(report, pkunzip::checkArchive(QFile::encodeName(path).toStdString(), pkunzip::CheckDepth::Data));
    return report;
}
