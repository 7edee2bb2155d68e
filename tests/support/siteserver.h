#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback stand-in for the club's server that answers each request with
// the reply stored for its path (absolute or origin form), or 404, and then
// closes. It records the paths asked for.
class SiteServer : public QObject {
public:
    SiteServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString setting() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // The whole reply for a path, header lines included.
    void put(const QByteArray &path, const QByteArray &reply) { m_replies.insert(path, reply); }
    // The same, with the connection then held open without a word more.
    void putHeldOpen(const QByteArray &path, const QByteArray &reply)
    {
        put(path, reply);
        m_heldOpen.insert(path);
    }
    static QByteArray ok(const QByteArray &body)
    {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    const QStringList &requestedPaths() const { return m_paths; }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray &head = m_heads[socket];
            head += socket->readAll();
            if (!head.contains("\r\n\r\n"))
                return;
            QByteArray target = head.split(' ').value(1);
            m_heads.remove(socket);
            if (target.startsWith("http://"))
                target = target.mid(target.indexOf('/', 7));
            m_paths << QString::fromLatin1(target);
            socket->write(m_replies.value(target, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
            if (!m_heldOpen.contains(target))
                socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_replies;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QSet<QByteArray> m_heldOpen;
    QStringList m_paths;
};
