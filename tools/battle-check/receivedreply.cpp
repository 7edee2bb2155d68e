/*
 * Obtains a reply, from a server or from a file, and records how its reading ended. Both ways pass
 * their bytes through take, which hands them to the program's own reception code, so the text and
 * the verdict on the end marker are the same for each. The socket loop adds the endings that only
 * a connection can have: closed, failed or silent.
 */
#include "receivedreply.h"

#include "catalogue/reception.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

namespace {

// Takes one arrival as the program does; true when the reading ends with it.
bool take(ReceivedReply &reply, const QByteArray &data)
{
    // Recorded before the outcome is known, so the arrival that completes the marker is counted
    // too.
    reply.arrivalBytes.append(data.size());
    switch (reception::takeArrival(reply.text, data)) {
    case reception::ArrivalOutcome::Waiting:
        return false;
    case reception::ArrivalOutcome::Complete:
        reply.ending = ReceivedReply::Ending::EndMarker;
        return true;
    case reception::ArrivalOutcome::TooLong:
        reply.ending = ReceivedReply::Ending::TooLong;
        return true;
    }
    return false;
}

} // namespace

std::optional<ReceivedReply> fetchReply(const BattleServer &server, std::chrono::milliseconds patience,
                                        Unreachable &unreachable)
{
    // Bounds the connection and then each wait for data separately, so a reply in many arrivals
    // may take longer in all.
    const int waitMs = int(patience.count());
    QTcpSocket socket;
    socket.connectToHost(server.host, server.port);
    if (!socket.waitForConnected(waitMs)) {
        unreachable.reason = socket.error() == QAbstractSocket::SocketTimeoutError
                                 ? QStringLiteral("no connection within %1 ms").arg(waitMs)
                                 : socket.errorString();
        return std::nullopt;
    }
    socket.write(reception::battleInformationRequest(server.asWritten));
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    // Measured from the request, so the time taken to connect is left out.
    const auto now = [&sinceRequest] { return std::chrono::milliseconds(sinceRequest.elapsed()); };

    ReceivedReply reply;
    for (;;) {
        // Bytes already buffered are taken first, because waitForReadyRead waits for new ones and
        // could time out with data at hand.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(waitMs)) {
            reply.elapsed = now();
            if (take(reply, socket.readAll())) {
                socket.abort();
                return reply;
            }
            continue;
        }
        // After a timeout, elapsed keeps the time of the last arrival: data at 800 ms and then
        // silence gives 800 ms, without the wait. A close or a failure is an event of its own and
        // sets the time.
        if (socket.error() != QAbstractSocket::SocketTimeoutError)
            reply.elapsed = now();
        switch (socket.error()) {
        case QAbstractSocket::RemoteHostClosedError:
            reply.ending = ReceivedReply::Ending::Closed;
            break;
        case QAbstractSocket::SocketTimeoutError:
            reply.ending = ReceivedReply::Ending::Silence;
            break;
        default:
            reply.ending = ReceivedReply::Ending::ConnectionError;
            reply.connectionError = socket.errorString();
            break;
        }
        return reply;
    }
}

std::optional<ReceivedReply> readSavedReply(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    ReceivedReply reply;
    const QByteArray bytes = file.readAll();
    // An empty file counts as no arrival at all and keeps the default ending, Closed.
    if (!bytes.isEmpty())
        take(reply, bytes);
    // take's answer is not needed: a file without the marker also stays Closed, like a server that
    // closed too early.
    return reply;
}
