/*
 * Carries one install from download to unpacked files as a chain of callbacks on the event loop.
 * start() sends the GET, onDownloadFinished() judges the reply and passes its bytes to
 * saveAndUnpack(), and startExtractor() runs pkunzip on the saved file, whose end arrives in one
 * of two handlers. m_reply is set during the download and m_extractor during the unpacking, and
 * isBusy() looks at these two. The handlers take the pointer out before they report, so failed()
 * and finished() are emitted with the installer idle again.
 */
#include "install/battleinstaller.h"

#include "install/missionfolder.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Shared by archivePath() and extractorArguments(), so that the file saved and the file unpacked
// are the same.
const QString tempArchiveName = QStringLiteral("tempfile.zip");

// Trimming takes off the indentation and the carriage return of a Windows line end: "  extracted:
// a.tie\r" becomes "extracted: a.tie". Lines left empty are dropped.
QStringList linesOf(const QByteArray &output)
{
    QStringList lines;
#ifdef Q_OS_WIN
    // pkunzip.exe writes UTF-8, whatever the code page.
    const QString decoded = QString::fromUtf8(output);
#else
    const QString decoded = QString::fromLocal8Bit(output);
#endif
    for (const QString &line : decoded.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

// The files the extractor names as put in place: "  extracted: NAME".
QStringList placedNames(const QByteArray &output)
{
    // Written without the leading blanks of the output, because linesOf() has trimmed them.
    const QString marker = QStringLiteral("extracted: ");
    QStringList names;
    for (const QString &line : linesOf(output)) {
        if (line.startsWith(marker))
            names << line.mid(marker.size());
    }
    return names;
}

// A cancelled transfer does not come here: onDownloadFinished() handles it first, with a text of
// its own.
installfailure::Network networkKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return installfailure::Network::Refused;
    case QNetworkReply::HostNotFoundError:
        return installfailure::Network::HostNotFound;
    case QNetworkReply::TimeoutError:
        return installfailure::Network::Silent;
    default:
        return installfailure::Network::Other;
    }
}

} // namespace

// A QProcess kills its process when it is destroyed; an extractor still
// running at shut-down is let go instead.
class BattleInstaller::ExtractorProcess : public QProcess {
public:
    using QProcess::QProcess;
    // The destructor of QProcess kills only a process whose state is not NotRunning; setting that
    // state by hand makes it pass over the live one.
    void letGo() { setProcessState(QProcess::NotRunning); }
};

BattleInstaller::BattleInstaller(QNetworkAccessManager *download, QObject *parent,
                                 std::chrono::milliseconds transferTimeout)
    : QObject(parent),
      m_download(download ? download : new QNetworkAccessManager(this)),
      m_transferTimeout(transferTimeout)
{
}

BattleInstaller::~BattleInstaller()
{
    // Has to happen before the QObject destructor deletes the children: the extractor is one of
    // them, and deleting it while it runs would kill the process.
    abandon();
}

QString BattleInstaller::extractorPath(const QString &appDir)
{
#ifdef Q_OS_WIN
    return appDir + QStringLiteral("pkunzip.exe");
#else
    return appDir + QStringLiteral("pkunzip");
#endif
}

QStringList BattleInstaller::extractorArguments(const QString &appDir, const QString &mission)
{
    return {QStringLiteral("-o"), appDir + tempArchiveName, mission};
}

QString BattleInstaller::archivePath() const
{
    return m_request.appDir + tempArchiveName;
}

void BattleInstaller::start(const InstallRequest &request)
{
    if (isBusy())
        return;
    // Kept as a copy, since the later steps read it long after start() has returned.
    m_request = request;
    QNetworkRequest get(request.archiveUrl);
    // The limit is on silence, not on the whole transfer: a slow download goes on as long as bytes
    // keep coming.
    get.setTransferTimeout(int(m_transferTimeout.count()));
    m_reply = m_download->get(get);
    connect(m_reply, &QNetworkReply::finished, this, &BattleInstaller::onDownloadFinished);
}

bool BattleInstaller::isBusy() const
{
    return m_reply || m_extractor;
}

void BattleInstaller::abandon()
{
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // abort() signals the reply's end at once: disconnected first, so that
        // end is not taken for a failed download.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (ExtractorProcess *extractor = std::exchange(m_extractor, nullptr)) {
        // It puts files in place by renames once all are written, and cleans
        // up after itself: left alone, the battle ends up whole.
        extractor->disconnect(this);
        if (extractor->state() != QProcess::NotRunning)
            extractor->letGo();
        delete extractor;
    }
}

void BattleInstaller::onDownloadFinished()
{
    // This runs inside the reply's own signal, so the reply is deleted later and stays readable to
    // the end of this function.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const QString &battle = m_request.battle;
    const QUrl &url = m_request.archiveUrl;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is looked at before error(), because Qt reports a 404 as an error as well and the
    // server's own answer says more. It is not valid when no HTTP answer came, as with a refused
    // connection; a transfer that breaks off after a 200 goes on to the error branches.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        fail(installfailure::serverAnswered(
            battle, url, status.toInt(),
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed()));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels a reply that is still ours.
        fail(installfailure::downloadFailed(
            battle, url, installfailure::Network::Silent,
            QStringLiteral("No data came for %1 seconds")
                .arg(std::chrono::duration<double>(m_transferTimeout).count())));
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(installfailure::downloadFailed(battle, url, networkKind(reply->error()), reply->errorString()));
    } else {
        const QByteArray archive = reply->readAll();
        if (archive.isEmpty())
            fail(installfailure::emptyDownload(battle, url));
        else
            saveAndUnpack(archive);
    }
}

void BattleInstaller::saveAndUnpack(const QByteArray &archive)
{
    // QSaveFile writes a new file and renames it over the old one on commit,
    // so tempfile.zip is replaced whole or not at all.
    QSaveFile file(archivePath());
    // The order matters: commit() is reached only after a full write. When the open or the write
    // fails, the QSaveFile is destroyed uncommitted and an earlier tempfile.zip stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit()) {
        fail(installfailure::notSaved(m_request.battle, archivePath(), m_request.appDir, archive.size(),
                                      file.errorString()));
        return;
    }
    emit statusChanged(QStringLiteral("Download complete."));
    startExtractor();
}

void BattleInstaller::startExtractor()
{
    // Looked up after the download, so when it fails the saved archive stays in the program's
    // folder.
    const MissionFolder mission = findMissionFolder(m_request.installLocation, m_request.appDir);
    if (mission.found == MissionFolder::Found::None) {
        fail(installfailure::noMissionFolder(m_request.battle, m_request.installLocation, mission.locationExists));
        return;
    }
    if (mission.found == MissionFolder::Found::Several) {
        fail(installfailure::severalMissionFolders(m_request.battle, m_request.installLocation,
                                                   mission.candidates));
        return;
    }
    // Remembered for onExtractorFinished(), which names this folder when the extractor fails.
    m_mission = mission.path;
    m_extractor = new ExtractorProcess(this);
    m_extractor->setProgram(extractorPath(m_request.appDir));
    m_extractor->setArguments(extractorArguments(m_request.appDir, m_mission));
    m_extractor->setWorkingDirectory(m_request.appDir);
    // Reading from the null device ends at once, so the extractor cannot hang waiting for input.
    m_extractor->setStandardInputFile(QProcess::nullDevice());
    // A session (on Windows a process group) of its own: a stop meant for the
    // program's terminal or its process group does not reach the extractor.
#ifdef Q_OS_WIN
    m_extractor->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        // Added to the flags QProcess has already chosen, which must be kept. No console window
        // opens for the extractor.
        arguments->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
#else
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
    // setsid() is one.
    m_extractor->setChildProcessModifier([] { ::setsid(); });
#endif
    // QProcess sends no finished() after FailedToStart, so that case needs its own handler. A
    // crash is followed by finished(); handling it here as well would report the same failure
    // twice.
    connect(m_extractor, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onExtractorFailedToStart();
    });
    connect(m_extractor, &QProcess::finished, this, &BattleInstaller::onExtractorFinished);
    // Comes after the connections, since a failure to start may be signalled before start()
    // returns.
    m_extractor->start();
}

void BattleInstaller::onExtractorFailedToStart()
{
    // Called from the process's own signal: deleteLater() keeps the object alive for program() and
    // errorString() below.
    QProcess *extractor = std::exchange(m_extractor, nullptr);
    extractor->deleteLater();
    fail(installfailure::extractorNotStarted(m_request.battle, extractor->program(), extractor->errorString(),
                                             archivePath()));
}

void BattleInstaller::onExtractorFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QProcess *extractor = std::exchange(m_extractor, nullptr);
    extractor->deleteLater();
    installfailure::ExtractorOutcome outcome;
    outcome.crashed = exitStatus == QProcess::CrashExit;
    outcome.exitCode = exitCode;
    // Nothing reads the output while the extractor runs; QProcess has gathered it, and it is taken
    // here in one piece.
    outcome.placed = placedNames(extractor->readAllStandardOutput());
    outcome.errors = linesOf(extractor->readAllStandardError());
    // The exit code means nothing after a crash, so the crash is tested first.
    if (!outcome.crashed && exitCode == 0)
        succeed();
    else
        fail(installfailure::extractorFailed(m_request.battle, m_mission, archivePath(), outcome));
}

void BattleInstaller::succeed()
{
    emit statusChanged(QStringLiteral("Installation complete."));
    emit finished();
}

// finished() comes last here as in succeed(), so a listener has the failure in hand when the
// install ends.
void BattleInstaller::fail(const InstallFailure &failure)
{
    emit failed(failure);
    emit finished();
}
