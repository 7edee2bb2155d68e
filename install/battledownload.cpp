#include "install/battledownload.h"

#include "tools/pkunzip/extractor.h"
#include "tools/pkunzip/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslSocket>

#include <utility>

const qint64 BattleDownload::spareBytes = qint64(::spareBytes);

namespace {

// What the program's disk can still take; nothing when it will not tell.
std::optional<std::uint64_t> freeBytes(const QString &folder)
{
    platform::Failure failure;
    const std::optional<platform::FreeSpace> space = platform::freeSpace(folder.toStdString(), failure);
    return space ? std::optional<std::uint64_t>(space->bytes) : std::nullopt;
}

// Reads of at most this much at a time, and at most this much held unread:
// a server faster than the disk waits instead of filling memory.
constexpr qint64 chunkBytes = 64 * 1024;
constexpr qint64 readBufferBytes = 256 * 1024;

std::string systemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

} // namespace

BattleDownload::BattleDownload(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager ? manager : new QNetworkAccessManager(this))
{
}

BattleDownload::~BattleDownload() { abandon(); }

bool BattleDownload::isRunning() const { return m_reply || m_file; }

void BattleDownload::start(const QUrl &url, const QString &savePath, std::chrono::milliseconds transferTimeout)
{
    if (isRunning())
        return;
    m_outcome = DownloadOutcome{};
    m_outcome.url = url;
    m_sslErrors.clear();
    m_headJudged = false;
    m_refused = false;
    m_savePath = savePath;
    m_timeout = transferTimeout;
    m_folder = QByteArray::fromStdString(systemPath(QFileInfo(savePath).absolutePath()));

    QNetworkRequest get(url);
    get.setTransferTimeout(int(transferTimeout.count()));
    m_reply = m_manager->get(get);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &BattleDownload::judgeHead);
    connect(m_reply, &QNetworkReply::readyRead, this, &BattleDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &BattleDownload::onFinished);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &to) { m_outcome.redirects << to; });
#ifndef QT_NO_SSL
    connect(m_reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors << errors; });
#endif
}

void BattleDownload::abandon()
{
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // abort() signals the reply's end at once: disconnected first.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Destroyed uncommitted, it removes what it wrote.
    m_file.reset();
}

bool BattleDownload::commit(QString &error)
{
    if (!m_file)
        return false;
    const std::unique_ptr<QSaveFile> file = std::move(m_file);
    if (file->commit())
        return true;
    error = file->errorString();
    return false;
}

// False once the reply's head has ended the download.
bool BattleDownload::judgeHead()
{
    if (m_refused)
        return false;
    if (m_headJudged)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    // A redirect's head, which the manager follows, comes before the one that counts.
    static const QList<int> followed{301, 302, 303, 305, 307, 308};
    if (followed.contains(status.toInt()) && m_reply->hasRawHeader("Location"))
        return true;
    m_headJudged = true;
    if (!isSuccess(status.toInt())) {
        // Its body (an error page) is of no use, however long.
        m_outcome.httpStatus = status.toInt();
        m_outcome.reasonPhrase = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        // Ended once the reply's own signal has returned: an abort inside it
        // makes the reply report its end twice.
        m_refused = true;
        QMetaObject::invokeMethod(
            this,
            [this, reply = QPointer<QNetworkReply>(m_reply)] {
                if (reply && m_reply == reply)
                    end(DownloadOutcome::Kind::ServerAnswered);
            },
            Qt::QueuedConnection);
        return false;
    }
    m_outcome.encoding = QString::fromLatin1(m_reply->rawHeader("Content-Encoding")).trimmed();
    bool known = false;
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // A negative one is no length: the body runs to the close.
    if (known && declared >= 0 && m_outcome.encoding.isEmpty()) {
        m_outcome.declared = declared;
        const std::optional<std::uint64_t> room = freeBytes(m_folder);
        if (room && std::uint64_t(declared) + std::uint64_t(spareBytes) > *room) {
            m_outcome.room = qint64(*room);
            end(DownloadOutcome::Kind::TooLarge);
            return false;
        }
    }
    return true;
}

void BattleDownload::onReadyRead()
{
    if (!judgeHead())
        return;
    if (!m_file) {
        m_file = std::make_unique<QSaveFile>(m_savePath);
        // Unbuffered: the disk's free space then counts every byte taken.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            m_outcome.saveError = m_file->errorString();
            end(DownloadOutcome::Kind::NotSaved);
            return;
        }
    }
    // Asked once an arrival: the reads below take at most what is held
    // unread, and each write takes its bytes off the answer.
    std::optional<std::uint64_t> room = freeBytes(m_folder);
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(chunkBytes);
        if (room && std::uint64_t(chunk.size()) + std::uint64_t(spareBytes) > *room) {
            m_outcome.room = qint64(*room);
            m_outcome.received += chunk.size();
            end(DownloadOutcome::Kind::NoRoom);
            return;
        }
        if (m_file->write(chunk) != chunk.size()) {
            m_outcome.saveError = m_file->errorString();
            end(DownloadOutcome::Kind::NotSaved);
            return;
        }
        if (room)
            *room -= std::uint64_t(chunk.size());
        m_outcome.received += chunk.size();
    }
    emit progress(m_outcome.received);
}

void BattleDownload::onFinished()
{
    if (!m_reply)
        return;
    if (m_refused) {
        end(DownloadOutcome::Kind::ServerAnswered);
        return;
    }
    // What is still unread is the body's last part.
    if (m_reply->error() == QNetworkReply::NoError) {
        onReadyRead();
        if (!m_reply)
            return;
    }
    classifyError();
}

void BattleDownload::classifyError()
{
    using Kind = DownloadOutcome::Kind;
    using Network = DownloadOutcome::Network;
    const QNetworkReply::NetworkError error = m_reply->error();
    m_outcome.description = m_reply->errorString();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QUrl last = m_outcome.lastUrl();
    // A failure of the connection itself, or of a redirect, comes before any
    // status: after a redirect the status is still that of the redirect.
    const bool transport = error != QNetworkReply::NoError
        && (int(error) < 200 || error == QNetworkReply::ProtocolUnknownError
            || (last.scheme() == QLatin1String("https") && !QSslSocket::supportsSsl()));
    if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels a reply that is still ours.
        m_outcome.description = QStringLiteral("No data came for %1 seconds")
                                    .arg(std::chrono::duration<double>(m_timeout).count());
        end(Kind::TimedOut);
    } else if (transport) {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            m_outcome.network = Network::Refused;
            break;
        case QNetworkReply::HostNotFoundError:
            m_outcome.network = Network::HostNotFound;
            break;
        case QNetworkReply::RemoteHostClosedError:
            m_outcome.network = Network::Closed;
            break;
        case QNetworkReply::TooManyRedirectsError:
            m_outcome.network = Network::TooManyRedirects;
            break;
        default:
            break;
        }
        if (last.scheme() == QLatin1String("https") && !QSslSocket::supportsSsl()) {
            m_outcome.network = Network::TlsUnavailable;
        } else if (!m_sslErrors.isEmpty()) {
            m_outcome.network = Network::Untrusted;
            QStringList said;
            for (const QSslError &sslError : std::as_const(m_sslErrors)) {
                if (!said.contains(sslError.errorString()))
                    said << sslError.errorString();
            }
            m_outcome.description = said.join(QStringLiteral("; "));
        }
        end(Kind::Failed);
    } else if (error != QNetworkReply::NoError && !m_outcome.encoding.isEmpty()
               && (error == QNetworkReply::UnknownContentError || !status.isValid() || isSuccess(status.toInt()))) {
        end(Kind::BadEncoding);
    } else if (status.isValid() && !isSuccess(status.toInt())) {
        m_outcome.httpStatus = status.toInt();
        m_outcome.reasonPhrase = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        end(Kind::ServerAnswered);
    } else if (error != QNetworkReply::NoError) {
        end(Kind::Failed);
    } else if (m_outcome.received == 0) {
        end(Kind::Empty);
    } else {
        end(Kind::Received);
    }
}

void BattleDownload::end(DownloadOutcome::Kind kind)
{
    m_outcome.kind = kind;
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    if (kind != DownloadOutcome::Kind::Received)
        m_file.reset();
    else if (!m_file) // a body of nothing but what the last read took
        m_outcome.kind = DownloadOutcome::Kind::Empty;
    emit finished(m_outcome);
}
