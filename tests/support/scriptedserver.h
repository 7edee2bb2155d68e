#pragma once

// Winsock's header goes before any that may bring in windows.h.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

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

    // Ends the connection with a reset instead of an orderly close: a
    // zero linger time makes the socket's close send RST. Qt offers no
    // option for it, hence the socket call.
    void resetConnection()
    {
        const linger abortive{1, 0};
#ifdef _WIN32
        ::setsockopt(SOCKET(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&abortive), sizeof abortive);
#else
        ::setsockopt(int(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
#endif
        m_peer->abort();
    }

    const QByteArray &received() const { return m_received; }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_received;
};
