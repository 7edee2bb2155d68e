#include "scriptedhttpserver.h"

#include <QTcpSocket>

#include <memory>

ScriptedHttpServer::ScriptedHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedHttpServer::answerWith(const QByteArray &response)
{
    m_response = response;
    m_quiet = false;
    m_streaming = false;
}

void ScriptedHttpServer::answerPath(const QString &path, const QByteArray &response)
{
    m_byPath.insert(path, response);
}

void ScriptedHttpServer::stayQuiet()
{
    m_quiet = true;
}

void ScriptedHttpServer::streamWith(const QByteArray &head, const QByteArray &block, qint64 blocks, bool thenQuiet)
{
    m_streaming = true;
    m_quiet = false;
    m_streamHead = head;
    m_block = block;
    m_blocks = blocks;
    m_thenQuiet = thenQuiet;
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
            if (hadHead || !request->contains("\r\n\r\n"))
                return;
            const QString path = QString::fromLatin1(request->split(' ').value(1));
            m_paths.append(path);
            if (m_quiet)
                return;
            if (m_holdUntil > 0) {
                m_held.append({socket, path});
                if (m_held.size() < m_holdUntil)
                    return;
                const auto held = std::exchange(m_held, {});
                for (const auto &[waiting, itsPath] : held) {
                    if (waiting)
                        answer(waiting, itsPath);
                }
                return;
            }
            answer(socket, path);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_left.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    if (m_streaming) {
        m_left.insert(socket, m_blocks);
        socket->write(m_streamHead);
        feed(socket);
        return;
    }
    socket->write(m_byPath.value(path, m_response));
    socket->disconnectFromHost();
}

void ScriptedHttpServer::feed(QTcpSocket *socket)
{
    const auto left = m_left.find(socket);
    if (left == m_left.end())
        return;
    while (socket->bytesToWrite() < 256 * 1024 && *left != 0) {
        socket->write(m_block);
        if (*left > 0)
            --*left;
    }
    if (*left == 0 && socket->bytesToWrite() == 0) {
        m_left.erase(left);
        if (!m_thenQuiet)
            socket->disconnectFromHost();
    }
}
