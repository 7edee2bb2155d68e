#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

// A loopback HTTPS server for "localhost" whose certificate, signed by
// itself, openssl makes for the test in `folder`: no system trusts it unless
// told to. Every request gets one reply, then the connection is closed.
class TlsServer : public QTcpServer {
public:
    explicit TlsServer(const QString &folder);

    // Empty once it listens with its certificate; else why not.
    const QString &error() const { return m_error; }
    const QSslCertificate &certificate() const { return m_certificate; }
    void answerWith(const QByteArray &response) { m_response = response; }
    // How many connections ended their handshake.
    int encrypted() const { return m_encrypted; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_response;
    QString m_error;
    int m_encrypted = 0;
};
