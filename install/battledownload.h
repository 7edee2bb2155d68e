#pragma once

#include "install/downloadoutcome.h"

#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Fetches one battle archive straight into a QSaveFile, arrival by arrival,
// so memory stays flat whatever its size. It stops as soon as the body would
// leave less than the extractor's margin free on the save file's disk, or its
// declared length already would. The file replaces the one at the path only
// on commit(), after a whole 2xx body; every other end leaves that file as it
// was and no partial file beside it.
class BattleDownload : public QObject {
    Q_OBJECT

public:
    // Room the disk must keep: pkunzip's own margin.
    static const qint64 spareBytes;

    // Uses `manager` (not owned), or an own manager when null.
    explicit BattleDownload(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~BattleDownload() override;

    // Ignored while one is running or waits for its commit.
    void start(const QUrl &url, const QString &savePath, std::chrono::milliseconds transferTimeout);
    bool isRunning() const;
    qint64 received() const { return m_outcome.received; }
    qint64 declared() const { return m_outcome.declared; }
    // After finished() with Kind::Received: puts the file in place; false,
    // with the reason in `error`, when that failed (the old file stays).
    bool commit(QString &error);
    // Drops the download or the uncommitted file. Emits nothing.
    void abandon();

signals:
    // Bytes of the body written so far.
    void progress(qint64 received);
    void finished(const DownloadOutcome &outcome);

private:
    void onReadyRead();
    void onFinished();
    bool judgeHead();
    void end(DownloadOutcome::Kind kind);
    void classifyError();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    QString m_savePath;
    QByteArray m_folder; // the save file's folder, as the system names it
    std::chrono::milliseconds m_timeout{0};
    DownloadOutcome m_outcome;
    QList<QSslError> m_sslErrors;
    bool m_headJudged = false;
    bool m_refused = false; // a reply other than 2xx: its body is not read
};
