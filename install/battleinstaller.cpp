#include "install/battleinstaller.h"

#include "install/missionfolder.h"

#include "install/battledownload.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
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

QString lockPath(const QString &appDir)
{
    return appDir + tempArchiveName + QStringLiteral(".lock");
}

// Qt takes a lock over only when the process named in it has ended on this
// machine; without an age limit, which an extractor's unknown time rules out,
// it waits for ever on a lock left empty by a crash, one made on another
// machine, or one whose process id now belongs to another copy of the
// program. A live holder keeps its lock file open and locked (no delete
// sharing on Windows, flock elsewhere): a file nobody holds so is left over.
bool removeUnheldLock(const QString &path)
{
    // Qt's own guard of a removal: two takers never remove each other's new lock.
    QLockFile removing(path + QStringLiteral(".rmlock"));
    if (!removing.tryLock(0))
        return false;
#ifdef Q_OS_WIN
    return QFile::remove(path);
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    // Qt locks a lock file just after making it: one made this moment may
    // not be locked yet.
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
        && ::stat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
        && std::abs(std::difftime(std::time(nullptr), opened.st_mtime)) > 2;
    const bool removed = unheld && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
#endif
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
      m_transferTimeout(transferTimeout),
      m_archive(new BattleDownload(m_download, this)),
      m_lockRetry(new QTimer(this))
{
    connect(m_archive, &BattleDownload::finished, this, &BattleInstaller::onDownloadFinished);
    connect(m_archive, &BattleDownload::progress, this, [this](qint64 received) {
        const qint64 declared = m_archive->declared();
        emit detailChanged(declared >= 0 ? QStringLiteral("Downloading battle...\n%1 of %2 bytes received so far.")
                                               .arg(installfailure::countText(received), installfailure::countText(declared))
                                         : QStringLiteral("Downloading battle...\n%1 bytes received so far.")
                                               .arg(installfailure::countText(received)));
    });
    m_lockRetry->setInterval(100);
    connect(m_lockRetry, &QTimer::timeout, this, &BattleInstaller::putInPlace);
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
    m_request = request;
    m_archive->start(request.archiveUrl, archivePath(), m_transferTimeout);
}

bool BattleInstaller::isBusy() const
{
    return m_archive->isRunning() || m_extractor;
}

void BattleInstaller::abandon()
{
    m_lockRetry->stop();
    m_archive->abandon();
    if (ExtractorProcess *extractor = std::exchange(m_extractor, nullptr)) {
        // It puts files in place by renames once all are written, and cleans
        // up after itself: left alone, the battle ends up whole.
        extractor->disconnect(this);
        if (extractor->state() != QProcess::NotRunning)
            extractor->letGo();
        delete extractor;
    }
    m_lock.reset();
}

void BattleInstaller::onDownloadFinished(const DownloadOutcome &outcome)
{
    if (outcome.kind != DownloadOutcome::Kind::Received) {
        fail(installfailure::downloadFailed(m_request.battle, outcome, archivePath(), m_request.appDir));
        return;
    }
    putInPlace();
}

void BattleInstaller::putInPlace()
{
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockPath(m_request.appDir));
        // Stale only once its holder has ended, however long an extractor takes.
        m_lock->setStaleLockTime(0);
    }
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::LockFailedError && removeUnheldLock(lockPath(m_request.appDir)))
        locked = m_lock->tryLock(0);
    if (!locked) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            if (!m_lockRetry->isActive()) {
                emit detailChanged(QStringLiteral("Downloading battle...\n%1 bytes received. Waiting for another "
                                                  "window of the program to finish its install.")
                                       .arg(installfailure::countText(m_archive->received())));
                m_lockRetry->start();
            }
            return;
        }
        // A folder where no lock can be made: the save below tells why.
        m_lock.reset();
    }
    m_lockRetry->stop();
    QString error;
    if (!m_archive->commit(error)) {
        fail(installfailure::notSaved(m_request.battle, archivePath(), m_request.appDir, m_archive->received(),
                                      error));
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
    m_lock.reset();
    installfailure::ExtractorOutcome outcome;
    outcome.crashed = exitStatus == QProcess::CrashExit;
    outcome.exitCode = exitCode;
    outcome.placed = placedNames(extractor->readAllStandardOutput());
    outcome.errors = linesOf(extractor->readAllStandardError());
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

void BattleInstaller::fail(const InstallFailure &failure)
{
    // Let go before the box is shown: another window may go on meanwhile.
    m_lock.reset();
    emit failed(failure);
    emit finished();
}
