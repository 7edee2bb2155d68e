/*
 * Plays the battle server's part on the loopback address. Each connection gathers its bytes until
 * the blank line that ends a request head; then the path is recorded and the scripted reply is
 * sent before the connection closes, or nothing is sent when quiet. It all runs on signals, so
 * nothing is accepted or answered unless the test's event loop turns.
 */
#include "scriptedhttpserver.h"

#include <QTcpSocket>

#include <memory>

ScriptedHttpServer::ScriptedHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which port() then tells.
    m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedHttpServer::answerWith(const QByteArray &response)
{
    m_response = response;
    m_quiet = false;
}

void ScriptedHttpServer::stayQuiet()
{
    // The path of a request is still recorded, so a test can wait for its arrival.
    m_quiet = true;
}

QByteArray ScriptedHttpServer::response(int status, const QByteArray &reason, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: application/zip"
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void ScriptedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            const bool hadHead = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            // A head may come in several pieces, and bytes may follow it: only the read that
            // completes it goes on, so a request is recorded and answered once.
            if (hadHead || !request->contains("\r\n\r\n"))
                return;
            // "GET /a.zip HTTP/1.1" split at its blanks has "/a.zip" at index 1.
            m_paths.append(QString::fromLatin1(request->split(' ').value(1)));
            if (m_quiet)
                return;
            socket->write(m_response);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
