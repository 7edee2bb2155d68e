#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A loopback server whose replies the test writes by hand, arrival by
// arrival. It keeps the bytes the client sent it.
class ScriptedServer : public QObject {
public:
    ScriptedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            connect(m_peer, &QTcpSocket::readyRead, this, [this] { m_received += m_peer->readAll(); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString setting() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // Waits until the client has connected and sent a whole request head.
    bool waitForRequest(int ms = 5000)
    {
        const QDeadlineTimer deadline(ms);
        while (!m_received.contains("\r\n\r\n") && !deadline.hasExpired())
            QTest::qWait(5);
        return m_received.contains("\r\n\r\n");
    }

    void send(const QByteArray &bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }

    void closeConnection() { m_peer->disconnectFromHost(); }

    const QByteArray &received() const { return m_received; }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_received;
};
