#pragma once

#include "install/battlearchive.h"
#include "install/downloadoutcome.h"
#include "install/installfailure.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class BattleDownload;
class QLockFile;
class QNetworkAccessManager;
class QTimer;

struct InstallRequest {
    QString battle;          // "UM #2", as the confirmation names it
    QUrl archiveUrl;
    QString appDir;          // the program's folder, native separator appended
    QString installLocation; // exactly as the member typed it
};

// Downloads a battle archive straight to disk, puts it whole in place as
// appDir + "tempfile.zip" and unpacks it with the pkunzip beside the program
// into the install location's mission folder. Everything runs on the event
// thread without blocking it; progress arrives through statusChanged() and
// detailChanged(), a failure through failed(), and finished() marks the end
// of every install that start() began.
//
// Windows of the program started from one folder share tempfile.zip: an
// install holds a lock file beside it from putting it in place until its
// extractor has ended, and another window's install waits for that lock
// with its download kept aside, so neither battle is lost.
class BattleInstaller : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30000};

    // Uses `download` (not owned) for the transfer, or an own manager when null.
    explicit BattleInstaller(QNetworkAccessManager *download, QObject *parent = nullptr,
                             std::chrono::milliseconds transferTimeout = defaultTransferTimeout);
    // Abandons what is running, as abandon() does.
    ~BattleInstaller() override;

    // Ignored while an install is running.
    void start(const InstallRequest &request);
    bool isBusy() const;
    // For shut-down: drops a running download with nothing written, and lets
    // a running extractor finish by itself, with no signal and no wait. It
    // runs in a session of its own, so neither the program's end nor a stop
    // meant for the program's terminal reaches it. Emits nothing.
    void abandon();

    static QString extractorPath(const QString &appDir);
    static QStringList extractorArguments(const QString &appDir, const QString &mission);

signals:
    // "Download complete.", then "Installation complete."
    void statusChanged(const QString &text);
    // What the download is doing, for the status line's tooltip: the bytes
    // received so far, or the wait for another window's install.
    void detailChanged(const QString &detail);
    void failed(const InstallFailure &failure);
    void finished();

private:
    void onDownloadFinished(const DownloadOutcome &outcome);
    void putInPlace();
    void startExtractor();
    void onExtractorFailedToStart();
    void onExtractorFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void succeed();
    void fail(const InstallFailure &failure);
    QString archivePath() const;

    QNetworkAccessManager *m_download;
    std::chrono::milliseconds m_transferTimeout;
    InstallRequest m_request;
    QString m_mission; // the folder the running extractor unpacks into
    BattleDownload *m_archive;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_lockRetry;
    class ExtractorProcess;
    ExtractorProcess *m_extractor = nullptr;
};
