#include "archives.h"

#include "install/battlearchive.h"
#include "tools/pkunzip/archivecheck.h"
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
    bool fileSkipped = false;
    for (const pkunzip::EntryCheck &entry : check.entries) {
        if (entry.kind == pkunzip::EntryKind::Folder)
            continue;
        const QString stored = fromStd(entry.storedName);
        if (!entry.isUnpacked()) {
            report.skipped << stored + QStringLiteral(": ") + fromStd(entry.reason);
            fileSkipped = fileSkipped || entry.kind == pkunzip::EntryKind::File;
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
    // Links and devices are no files: an archive of nothing else is refused
    // whole, as pkunzip refuses it.
    if (report.landedNames.isEmpty() && !fileSkipped) {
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
