#include "install/battleinstaller.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString tempArchiveName = QStringLiteral("tempfile.zip");

QString downloadError(const QString &reason)
{
    // The status line holds two short lines: the reason alone says what failed.
    return QStringLiteral("Error: ") + reason;
}

// The extractor's own words for what went wrong: its last non-empty line.
QString lastLine(const QByteArray &output)
{
    const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

// A QProcess kills its process when it is destroyed; an extractor that
// outlasts the wait at shut-down must be let go instead.
class BattleInstaller::ExtractorProcess : public QProcess {
public:
    using QProcess::QProcess;
    void letGo() { setProcessState(QProcess::NotRunning); }
};

BattleInstaller::BattleInstaller(QNetworkAccessManager *download, QObject *parent,
                                 std::chrono::milliseconds transferTimeout, std::chrono::milliseconds stopWait)
    : QObject(parent),
      m_download(download ? download : new QNetworkAccessManager(this)),
      m_transferTimeout(transferTimeout),
      m_stopWait(stopWait)
{
}

BattleInstaller::~BattleInstaller()
{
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

QStringList BattleInstaller::extractorArguments(const InstallRequest &request)
{
    return {QStringLiteral("-o"), request.appDir + tempArchiveName,
            request.installLocation + QDir::separator() + QStringLiteral("mission")};
}

void BattleInstaller::start(const InstallRequest &request)
{
    if (isBusy())
        return;
    m_request = request;
    QNetworkRequest get(request.archiveUrl);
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
        extractor->disconnect(this);
        if (extractor->state() != QProcess::NotRunning) {
            QEventLoop wait;
            connect(extractor, &QProcess::finished, &wait, &QEventLoop::quit);
            QTimer::singleShot(m_stopWait, &wait, &QEventLoop::quit);
            extractor->terminate();
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (extractor->state() != QProcess::NotRunning)
            extractor->letGo();
        delete extractor;
    }
}

void BattleInstaller::onDownloadFinished()
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString phrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        end(downloadError(QStringLiteral("%1 %2").arg(status.toInt()).arg(phrase).trimmed()),
            true);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels a reply that is still ours.
        end(downloadError(QStringLiteral("no data for %1 seconds")
                              .arg(std::chrono::duration<double>(m_transferTimeout).count())),
            true);
    } else if (reply->error() != QNetworkReply::NoError) {
        end(downloadError(reply->errorString()), true);
    } else {
        const QByteArray archive = reply->readAll();
        if (archive.isEmpty())
            end(downloadError(QStringLiteral("no data from the server")), true);
        else
            saveAndUnpack(archive);
    }
}

void BattleInstaller::saveAndUnpack(const QByteArray &archive)
{
    // QSaveFile writes a new file and renames it over the old one on commit,
    // so tempfile.zip is replaced whole or not at all.
    QSaveFile file(m_request.appDir + tempArchiveName);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit()) {
        end(QStringLiteral("Error: ") + tempArchiveName + QStringLiteral(": ") + file.errorString(), true);
        return;
    }
    emit statusChanged(QStringLiteral("Download complete."), false);
    startExtractor();
}

void BattleInstaller::startExtractor()
{
    m_extractor = new ExtractorProcess(this);
    m_extractor->setProgram(extractorPath(m_request.appDir));
    m_extractor->setArguments(extractorArguments(m_request));
    m_extractor->setWorkingDirectory(m_request.appDir);
    m_extractor->setStandardInputFile(QProcess::nullDevice());
    m_extractor->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    m_extractor->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#endif
    connect(m_extractor, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onExtractorFailedToStart();
    });
    connect(m_extractor, &QProcess::finished, this, &BattleInstaller::onExtractorFinished);
    m_extractor->start();
}

void BattleInstaller::onExtractorFailedToStart()
{
    QProcess *extractor = std::exchange(m_extractor, nullptr);
    extractor->deleteLater();
    end(QStringLiteral("Error: ") + QFileInfo(extractor->program()).fileName()
            + QStringLiteral(" did not start: ") + extractor->errorString(),
        true);
}

void BattleInstaller::onExtractorFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QProcess *extractor = std::exchange(m_extractor, nullptr);
    extractor->deleteLater();
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        end(QStringLiteral("Installation complete."), false);
        return;
    }
    if (exitStatus == QProcess::CrashExit) {
        end(QStringLiteral("Error: the extractor stopped abnormally"), true);
        return;
    }
    QString reason = lastLine(extractor->readAllStandardError());
    if (reason.isEmpty())
        reason = QStringLiteral("the extractor failed (status %1)").arg(exitCode);
    end(QStringLiteral("Error: ") + reason, true);
}

void BattleInstaller::end(const QString &status, bool isError)
{
    emit statusChanged(status, isError);
    emit finished();
}
