/*
 * Asks for the battle list over HTTP, gathers the reply and words what went wrong with it. The
 * caller owns the receive buffer: takeArrival adds to it until the outcome is no longer Waiting,
 * and documentText then picks the part to parse. Parse errors count lines over the whole reply, so
 * documentError uses replyHeader to turn them into lines of the header or of the document.
 */
#include "catalogue/reception.h"

#include "common/windows1252.h"

#include <QRegularExpression>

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

// Must run before the arrival is appended, since receivedBefore must not contain it yet.
bool completesDocument(const QString &receivedBefore, const QString &arrival)
{
    if (arrival.contains(EndMarker))
        return true;
    // A marker split across arrivals: its head is in the last characters
    // before this arrival. Searching only that tail keeps the cost per arrival.
    const qsizetype tail = qMin(receivedBefore.size(), EndMarker.size() - 1);
    // One character less than the marker from each side: enough for any split, even over several
    // arrivals.
    const QString joined = receivedBefore.right(tail) + arrival.left(EndMarker.size() - 1);
    return joined.contains(EndMarker);
}

ArrivalOutcome takeArrival(QString &receiveBuffer, QByteArrayView data)
{
    const QString arrival = windows1252::decode(data);
    const bool complete = completesDocument(receiveBuffer, arrival);
    receiveBuffer += arrival;
    // The marker outranks the length: an overlong buffer may still be cut to fit by documentText.
    if (complete)
        return ArrivalOutcome::Complete;
    return receiveBuffer.size() > LongestDocument ? ArrivalOutcome::TooLong : ArrivalOutcome::Waiting;
}

QString documentText(const QString &receiveBuffer)
{
    if (receiveBuffer.size() <= LongestDocument)
        return receiveBuffer;
    const qsizetype marker = receiveBuffer.indexOf(EndMarker);
    if (marker < 0)
        return receiveBuffer;
    // The marker's line is kept whole with its line feed, and whatever follows is dropped. If even
    // that is too long, the buffer goes back uncut.
    const qsizetype lineFeed = receiveBuffer.indexOf(u'\n', marker + EndMarker.size());
    const qsizetype lineEnd = lineFeed < 0 ? receiveBuffer.size() : lineFeed + 1;
    return lineEnd <= LongestDocument ? receiveBuffer.first(lineEnd) : receiveBuffer;
}

ReplyHeader replyHeader(QStringView reply)
{
    ReplyHeader header;
    const auto lineAt = [reply](qsizetype start, qsizetype &next) {
        const qsizetype lineFeed = reply.indexOf(u'\n', start);
        next = lineFeed < 0 ? reply.size() : lineFeed + 1;
        QStringView line = reply.sliced(start, (lineFeed < 0 ? reply.size() : lineFeed) - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line;
    };
    qsizetype next = 0;
    const QStringView first = lineAt(0, next);
    header.present = first.startsWith(QLatin1String("HTTP/"));
    if (!header.present)
        return header;
    header.statusLine = first.toString();
    // "HTTP/1.0 404 Not Found" gives code 404 and answer "404 Not Found"; a line that does not
    // match sets neither.
    static const QRegularExpression status(QStringLiteral("^HTTP/[0-9]+(?:\\.[0-9]+)? +(([0-9]{3})(?: .*)?)$"));
    const QRegularExpressionMatch match = status.match(header.statusLine);
    if (match.hasMatch()) {
        header.statusCode = match.captured(2).toInt();
        header.statusAnswer = match.captured(1).trimmed();
    }
    qint64 number = 1;
    while (next < reply.size()) {
        ++number;
        // start is passed by value, so next can be both the input and the output.
        if (lineAt(next, next).isEmpty()) {
            header.ended = true;
            break;
        }
    }
    header.linesBeforeDocument = number;
    return header;
}

QString placeOfLine(const ReplyHeader &header, qint64 replyLine)
{
    if (header.present && replyLine <= header.linesBeforeDocument)
        return QStringLiteral("reply line %1, in the server's header").arg(replyLine);
    return QStringLiteral("binfo.txt line %1").arg(replyLine - header.linesBeforeDocument);
}

QString documentError(const QString &documentText, const BattleDocumentParse &parse)
{
    if (parse.errorLine <= 0)
        return parse.error.value_or(QString());
    return placeOfLine(replyHeader(documentText), parse.errorLine) + QStringLiteral(": ") + parse.errorReason;
}

QString unfinishedListError(const QString &receiveBuffer, QStringView otherwise)
{
    const ReplyHeader header = replyHeader(receiveBuffer);
    if (!header.statusCode || (*header.statusCode >= 200 && *header.statusCode <= 299))
        return otherwise.toString();
    // The server's own words, cut to what a status line can show.
    constexpr qsizetype longest = 60;
    QString answer = header.statusAnswer;
    // 57 characters and three dots make 60.
    if (answer.size() > longest)
        answer = answer.first(longest - 3) + QStringLiteral("...");
    return QStringLiteral("the server answered %1.").arg(answer);
}

} // namespace reception
