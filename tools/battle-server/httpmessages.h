#pragma once

#include <QByteArray>

// The small part of HTTP/1.0 the battle server speaks: reading a request line
// and writing the fixed reply head.
namespace httpmessages {

struct RequestLine {
    int status = 200;        // 200 when the line is usable, else the error to answer with
    QByteArray method;
    QByteArray path;         // still percent-encoded, query and fragment removed
};

// `line` is the request line without its line end. Accepts the origin form
// ("GET /a/b HTTP/1.0") and the absolute form ("GET http://host:port/a/b HTTP/1.0").
RequestLine parseRequestLine(const QByteArray &line);

// The reply head: status line, Server, Content-Type, Content-Length,
// Connection and the empty line, each ended by CR LF. A 405 also names the
// allowed method.
QByteArray replyHead(int status, const QByteArray &contentType, qint64 contentLength);

// A short text/plain reply for an error status, head and body.
QByteArray errorReply(int status);

QByteArray contentTypeFor(const QString &fileName);
QByteArray reasonPhrase(int status);

} // namespace httpmessages
