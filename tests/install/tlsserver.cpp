/*
 * The constructor has openssl write a key and a certificate into the folder, loads the pair and
 * only then listens; a step that fails leaves its reason in m_error and ends the set-up. Qt then
 * hands each connection to incomingConnection, which encrypts it with that pair, gathers the
 * request and sends m_response. This second half runs from signals, so the test's event loop must
 * turn.
 */
#include "tlsserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>

#include <memory>

TlsServer::TlsServer(const QString &folder)
{
    if (!QSslSocket::supportsSsl()) {
        m_error = QStringLiteral("no TLS backend here");
        return;
    }
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        m_error = QStringLiteral("openssl is not installed");
        return;
    }
    const QString keyPath = QDir(folder).filePath(QStringLiteral("key.pem"));
    const QString certificatePath = QDir(folder).filePath(QStringLiteral("certificate.pem"));
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase, since QSslKey below is given none.
    make.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                         QStringLiteral("-out"), certificatePath, QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                         QStringLiteral("subjectAltName=DNS:localhost")});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(make.readAll());
        return;
    }
    QFile key(keyPath), certificate(certificatePath);
    if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read what openssl made");
        return;
    }
    m_key = QSslKey(key.readAll(), QSsl::Rsa);
    m_certificate = QSslCertificate(certificate.readAll());
    if (m_key.isNull() || m_certificate.isNull()) {
        m_error = QStringLiteral("openssl's key or certificate does not load");
        return;
    }
    // Port 0 lets the system pick a free one, so servers can run side by side.
    if (!listen(QHostAddress::LocalHost, 0))
        m_error = errorString();
}

void TlsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Both must be set before startServerEncryption, as the handshake uses them.
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::encrypted, this, [this] { ++m_encrypted; });
    // A request may come in pieces, so they add up in the shared buffer until the blank line that
    // ends the headers; a body is not waited for.
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n"))
            return;
        socket->write(m_response);
        // Closing waits until the queued reply is written.
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    socket->startServerEncryption();
}
