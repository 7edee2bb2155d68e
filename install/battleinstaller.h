#pragma once

#include "install/battlearchive.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

struct InstallRequest {
    QUrl archiveUrl;
    QString appDir;          // the program's folder, native separator appended
    QString installLocation; // exactly as the member typed it
};

// Downloads a battle archive, saves it whole as appDir + "tempfile.zip" and
// unpacks it with the pkunzip beside the program into the install location's
// mission folder. Everything runs on the event thread without blocking it;
// progress and the outcome arrive through statusChanged(), and finished()
// marks the end of every install that start() began.
class BattleInstaller : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30000};
    static constexpr std::chrono::milliseconds defaultStopWait{10000};

    // Uses `download` (not owned) for the transfer, or an own manager when null.
    explicit BattleInstaller(QNetworkAccessManager *download, QObject *parent = nullptr,
                             std::chrono::milliseconds transferTimeout = defaultTransferTimeout,
                             std::chrono::milliseconds stopWait = defaultStopWait);
    ~BattleInstaller() override;

    // Ignored while an install is running.
    void start(const InstallRequest &request);
    bool isBusy() const;
    // For shut-down: drops a running download with nothing written, or asks
    // a running extractor to stop (SIGTERM, which it obeys by finishing its
    // renames or removing its temporary files) and waits for it at most
    // stopWait, handling every event but the member's input, so the window
    // stays painted. An extractor still running then is left to finish on
    // its own. Emits nothing.
    void abandon();

    static QString extractorPath(const QString &appDir);
    static QStringList extractorArguments(const InstallRequest &request);

signals:
    // "Download complete.", "Installation complete.", or "Error: ..." with isError.
    void statusChanged(const QString &text, bool isError);
    void finished();

private:
    void onDownloadFinished();
    void saveAndUnpack(const QByteArray &archive);
    void startExtractor();
    void onExtractorFailedToStart();
    void onExtractorFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void end(const QString &status, bool isError);

    QNetworkAccessManager *m_download;
    std::chrono::milliseconds m_transferTimeout;
    std::chrono::milliseconds m_stopWait;
    InstallRequest m_request;
    QNetworkReply *m_reply = nullptr;
    class ExtractorProcess;
    ExtractorProcess *m_extractor = nullptr;
};
