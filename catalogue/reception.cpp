/*
 * Builds the request for the battle document and collects the reply piece by piece. Each arrival
 * is decoded, checked for the end marker and added to the caller's buffer, which carries all the
 * state between calls.
 */
#include "catalogue/reception.h"

#include "common/windows1252.h"

namespace reception {

QByteArray battleInformationRequest(const QString &server)
{
    const QString request = QStringLiteral("GET http://") + server
                            + QStringLiteral("/~tavik/binfo.txt HTTP/1.0\r\n"
                                             "Accept: */*\r\n"
                                             "Accept: text/html\r\n"
                                             "\r\n");
    return request.toLatin1();
}

QString downloadingStatus(qsizetype arrivalBytes)
{
    return QStringLiteral("Downloading %1 bytes...").arg(arrivalBytes);
}

bool completesDocument(const QString &receivedBefore, const QString &arrival)
{
    if (arrival.contains(EndMarker))
        return true;
    // A marker split across arrivals: its head is in the last characters
    // before this arrival. Searching only that tail keeps the cost per arrival.
    const qsizetype tail = qMin(receivedBefore.size(), EndMarker.size() - 1);
    // The marker has 17 characters, so a split one has at most 16 on either side.
    const QString joined = receivedBefore.right(tail) + arrival.left(EndMarker.size() - 1);
    return joined.contains(EndMarker);
}

ArrivalOutcome takeArrival(QString &receiveBuffer, QByteArrayView data)
{
    const QString arrival = windows1252::decode(data);
    // Must run before the append, or the tail searched would be the arrival's own.
    const bool complete = completesDocument(receiveBuffer, arrival);
    receiveBuffer += arrival;
    // The marker outranks the length: an overlong text that holds it is still Complete.
    if (complete)
        return ArrivalOutcome::Complete;
    return receiveBuffer.size() > LongestDocument ? ArrivalOutcome::TooLong : ArrivalOutcome::Waiting;
}

} // namespace reception
