/*
 * Answers HTTP requests on the local host with prepared bytes, for tests of a download. A
 * connection's bytes are gathered until the request's head is complete; its path is then noted and
 * the request is left unanswered, held back until enough others wait, or answered. An answer is a
 * script for that path, the stream set for all paths, or a fixed response, in that order. Scripts
 * and streams go out block by block as the socket drains, with what remains kept per socket in
 * m_left.
 */
#include "scriptedhttpserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

ScriptedHttpServer::ScriptedHttpServer()
{
    // Port 0 lets the system pick a free one.
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedHttpServer::answerWith(const QByteArray &response)
{
    // Answers set for single paths stay in force and still win over this one.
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
    // Requests are still noted in m_paths, and their connections stay open.
    m_quiet = true;
}

void ScriptedHttpServer::streamWith(const QByteArray &head, const QByteArray &block, qint64 blocks, bool thenQuiet)
{
    m_streaming = true;
    m_quiet = false;
    m_streamHead = head;
    m_block = block;
    // A negative count streams until the client leaves, as feed() counts down only from above
    // zero.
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
            // Only the read that completes the head goes on, so a connection gets one answer.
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
                // The list is emptied before answering, so the next group counts from zero. With
                // m_holdUntil at 3, two requests wait and the third releases all three.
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
            // The entry goes before the socket is deleted, or m_left would keep a dangling key.
            m_left.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    if (const auto script = m_scripts.constFind(path); script != m_scripts.constEnd()) {
        play(socket, *script);
        return;
    }
    if (m_streaming) {
        play(socket, {m_streamHead, 0, QByteArray(), m_block, m_blocks, m_thenQuiet});
        return;
    }
    socket->write(m_byPath.value(path, m_response));
    socket->disconnectFromHost();
}

void ScriptedHttpServer::play(QTcpSocket *socket, const Script &script)
{
    socket->write(script.head);
    const QPointer<QTcpSocket> alive(socket);
    // The script is captured by value, since the caller's may be gone after the pause; the socket
    // may be too, hence the QPointer.
    const auto rest = [this, alive, script] {
        if (!alive)
            return;
        alive->write(script.afterPause);
        // An empty block with a negative count would keep feed() looping for ever, so it counts as
        // no blocks.
        m_left.insert(alive, {script.block, script.block.isEmpty() ? 0 : script.blocks, script.thenQuiet});
        feed(alive);
    };
    if (script.pauseMs > 0)
        QTimer::singleShot(script.pauseMs, this, rest);
    else
        rest();
}

void ScriptedHttpServer::feed(QTcpSocket *socket)
{
    const auto stream = m_left.find(socket);
    if (stream == m_left.end())
        return;
    // Keeps about 256 KiB queued, so an endless stream does not fill memory; bytesWritten calls
    // again for more.
    while (socket->bytesToWrite() < 256 * 1024 && stream->left != 0) {
        socket->write(stream->block);
        if (stream->left > 0)
            --stream->left;
    }
    if (stream->left == 0 && socket->bytesToWrite() == 0) {
        // Read before erase(), which invalidates the iterator.
        const bool quiet = stream->thenQuiet;
        m_left.erase(stream);
        if (!quiet)
            socket->disconnectFromHost();
    }
}
