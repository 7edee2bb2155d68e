/*
 * Answers one HTTP request per socket, driven by socket signals and a single timer. Bytes collect
 * in m_head until the empty line arrives; the request line is then parsed, mapped to a file under
 * the site root and answered with that file or an error. The state moves forward only, from
 * ReadingHead to Closing, by way of Sending when a file is served. The timer first limits the wait
 * for the head and is then restarted whenever the client takes data, so it catches stalled clients
 * and not slow ones.
 */
#include "connection.h"

#include "httpmessages.h"
#include "sitepath.h"

#include <QIODevice>
#include <QTcpSocket>

#include <cstdio>

namespace {

// sendMoreFile() stops adding chunks once 256 KiB are waiting. The last chunk may start just below
// that mark, so the buffer stays under 320 KiB.
constexpr qint64 chunkBytes = 64 * 1024;
constexpr qint64 writeBufferHighWater = 256 * 1024;

// Where the head ends (the empty line), or -1. Lines may end in CR LF or LF.
qsizetype endOfHead(const QByteArray &head)
{
    // The result is the index of the line feed that ends the last header line, not of the empty
    // line itself. Searching from that line feed also finds heads that mix both line ends.
    const qsizetype crlf = head.indexOf("\n\r\n");
    const qsizetype lf = head.indexOf("\n\n");
    if (crlf < 0)
        return lf;
    if (lf < 0)
        return crlf;
    return qMin(crlf, lf);
}

// Request text is outside input: keep the log to printable ASCII.
QByteArray printable(const QByteArray &text)
{
    QByteArray shown = text.left(200);
    for (char &c : shown) {
        // Bytes from 0x80 up are replaced whether char is signed or not: they are either negative
        // or above 0x7e.
        if (c < 0x20 || c > 0x7e)
            c = '?';
    }
    return shown;
}

} // namespace

Connection::Connection(QTcpSocket *socket, const QString &siteRoot, QIODevice *heads, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_siteRoot(siteRoot)
    , m_heads(heads)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &Connection::readHead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::sendMoreFile);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&m_timer, &QTimer::timeout, this, &Connection::onTimeout);
    m_timer.setSingleShot(true);
    m_timer.start(requestTimeoutMs);
    // A socket that is already closed will not emit disconnected again, so without this the object
    // would linger until the timer ran out.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        deleteLater(); // gone before it was taken up
        return;
    }
    readHead(); // bytes may have arrived before the signals were connected
}

void Connection::readHead()
{
    if (m_state != State::ReadingHead) {
        m_socket->readAll(); // a body or pipelined bytes: not ours to read
        return;
    }
    m_head += m_socket->readAll();
    // Empty lines ahead of a request line are allowed and skipped.
    qsizetype start = 0;
    while (start < m_head.size() && (m_head[start] == '\r' || m_head[start] == '\n'))
        ++start;
    m_skipped += m_head.left(start);
    m_head.remove(0, start);

    const qsizetype end = endOfHead(m_head);
    if (end < 0 && m_head.size() > maxHeadBytes) {
        sendError(400, m_head.left(m_head.indexOf('\n')));
        return;
    }
    if (end < 0)
        return;
    if (m_heads) {
        // For "GET / HTTP/1.0" with CR LF line ends, end is 15 and the byte after it is a CR, so
        // 18 bytes are recorded, empty line included.
        const qsizetype length = end + (m_head[end + 1] == '\r' ? 3 : 2); // "\n\r\n" or "\n\n"
        m_heads->write(m_skipped + m_head.left(length));
    }
    QByteArray requestLine = m_head.left(m_head.indexOf('\n'));
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    // A head that arrives whole in one read can exceed the limit without meeting the check above,
    // which handles heads still lacking their end.
    if (end > maxHeadBytes) {
        sendError(400, requestLine);
        return;
    }
    answer(requestLine);
}

void Connection::answer(const QByteArray &requestLine)
{
    const httpmessages::RequestLine request = httpmessages::parseRequestLine(requestLine);
    if (request.status != 200) {
        sendError(request.status, requestLine);
        return;
    }
    const SiteFile site = locateSiteFile(m_siteRoot, request.path);
    if (site.status != 200) {
        sendError(site.status, requestLine);
        return;
    }
    m_file.setFileName(site.filePath);
    if (!m_file.open(QIODevice::ReadOnly)) {
        sendError(403, requestLine);
        return;
    }
    // The size is read once and announced as Content-Length. A file that grows meanwhile is sent
    // up to this size and no further.
    m_fileBytesLeft = m_file.size();
    log(200, requestLine);
    // The state must change before sendMoreFile() is called, which does nothing while the head is
    // being read. An empty file goes straight on to Closing there.
    m_state = State::Sending;
    m_timer.start(stalledSendTimeoutMs);
    m_socket->write(httpmessages::replyHead(200, httpmessages::contentTypeFor(site.filePath), m_fileBytesLeft));
    sendMoreFile();
}

void Connection::sendError(int status, const QByteArray &requestLine)
{
    log(status, requestLine);
    m_state = State::Closing;
    m_timer.start(stalledSendTimeoutMs);
    m_socket->write(httpmessages::errorReply(status));
    m_socket->disconnectFromHost();
}

void Connection::sendMoreFile()
{
    if (m_state != State::Sending && m_state != State::Closing)
        return;
    // Reached on each bytesWritten, also in Closing, where the rest of the buffer still has to
    // drain.
    m_timer.start(stalledSendTimeoutMs);
    if (m_state != State::Sending)
        return;
    while (m_fileBytesLeft > 0 && m_socket->bytesToWrite() < writeBufferHighWater) {
        const QByteArray chunk = m_file.read(qMin(chunkBytes, m_fileBytesLeft));
        if (chunk.isEmpty()) {
            // The file shrank or cannot be read: a short reply must not look complete.
            std::fprintf(stderr, "battle-server: could not read %s\n", qPrintable(m_file.fileName()));
            m_socket->abort();
            deleteLater();
            return;
        }
        m_socket->write(chunk);
        m_fileBytesLeft -= chunk.size();
    }
    if (m_fileBytesLeft == 0) {
        m_file.close();
        m_state = State::Closing;
        m_socket->disconnectFromHost(); // after the write buffer has drained
    }
}

void Connection::onTimeout()
{
    // sendError() restarts the single-shot timer, so a client that does not take the 408 either is
    // cut off at the next timeout.
    if (m_state == State::ReadingHead) {
        sendError(408, m_head.left(m_head.indexOf('\n')));
        return;
    }
    m_socket->abort(); // the client stopped reading
    deleteLater();
}

void Connection::log(int status, const QByteArray &requestLine) const
{
    std::fprintf(stderr, "battle-server: %d %s\n", status, printable(requestLine).constData());
}
