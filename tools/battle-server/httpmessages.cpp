/*
 * Turns a request line into a method and path or an error status, and builds the replies as byte
 * arrays. Parsing reports failure through the status field, which the caller can pass straight to
 * errorReply(). The functions keep no state between calls.
 */
#include "httpmessages.h"

#include <QList>
#include <QString>

namespace httpmessages {

namespace {

// Upper case only: "get" is malformed and gets 400, while "POST" passes here and gets 405 later.
bool isMethodToken(const QByteArray &token)
{
    if (token.isEmpty())
        return false;
    for (char c : token) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

bool isHttp1Version(const QByteArray &version)
{
    // The size test comes first, so that index 7 exists. HTTP/1.1 passes; HTTP/2.0 and HTTP/1.10
    // do not.
    return version.size() == 8 && version.startsWith("HTTP/1.") && version[7] >= '0' && version[7] <= '9';
}

// The path part of the target, or an empty array when the target has neither form.
QByteArray pathOfTarget(const QByteArray &target)
{
    QByteArray path;
    if (target.startsWith('/')) {
        path = target;
    } else {
        static const QByteArray scheme = "http://";
        if (target.size() <= scheme.size() || target.left(scheme.size()).toLower() != scheme)
            return {};
        const qsizetype slash = target.indexOf('/', scheme.size());
        if (slash == scheme.size())
            return {}; // no host
        path = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype end = path.indexOf('?') >= 0 ? path.indexOf('?') : path.indexOf('#');
    return end >= 0 ? path.left(end) : path;
}

} // namespace

RequestLine parseRequestLine(const QByteArray &line)
{
    RequestLine request;
    // split() keeps empty parts, so two spaces in a row make a fourth part and the line is
    // refused.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isMethodToken(parts[0]) || !isHttp1Version(parts[2])) {
        request.status = 400;
        return request;
    }
    request.method = parts[0];
    request.path = pathOfTarget(parts[1]);
    // A bad target outranks a wrong method: the 405 is given only for a usable path.
    if (request.path.isEmpty())
        request.status = 400;
    else if (request.method != "GET")
        request.status = 405;
    return request;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    default: return "Internal Server Error";
    }
}

QByteArray replyHead(int status, const QByteArray &contentType, qint64 contentLength)
{
    QByteArray head = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Server: orrim-battle-server\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    if (status == 405)
        head += "Allow: GET\r\n";
    head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

QByteArray errorReply(int status)
{
    // For 404 the body is "404 Not Found" with CR LF, so 15 is announced as its length.
    const QByteArray body = QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    return replyHead(status, "text/plain", body.size()) + body;
}

QByteArray contentTypeFor(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".txt")))
        return "text/plain";
    if (lower.endsWith(QLatin1String(".zip")))
        return "application/zip";
    return "application/octet-stream";
}

} // namespace httpmessages
