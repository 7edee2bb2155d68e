#pragma once

#include "catalogue/battledocument.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The hand-spoken HTTP/1.0 request for the battle-information document and
// the test for its end marker.
namespace reception {

inline constexpr QStringView EndMarker = u"---END OF FILE---";

// The status texts of the reception: once connected, at each arrival (with
// that arrival's byte count), and at an end without an error of the
// connection's own ("Error: " goes before the last two).
inline constexpr QStringView ConnectedStatus = u"Connected, sending request...";
QString downloadingStatus(qsizetype arrivalBytes);
inline constexpr QStringView RetrievedStatus = u"Data retrieved.";
inline constexpr QStringView TooLongError = u"The battle list is too long.";
inline constexpr QStringView CutShortError = u"The battle list was cut short.";

// Longest received text a document can be: positions in it are 16-bit.
inline constexpr qsizetype LongestDocument = 32766;

// "GET http://<server>/~tavik/binfo.txt HTTP/1.0", "Accept: */*",
// "Accept: text/html", each with CR LF, then CR LF. server is the setting
// as written ("host" or "host:port").
QByteArray battleInformationRequest(const QString &server);

// Whether this arrival completes the end marker: it holds the marker, or the
// marker begins in the last characters received before it.
bool completesDocument(const QString &receivedBefore, const QString &arrival);

enum class ArrivalOutcome {
    Waiting,  // no end marker yet: read on
    Complete, // the end marker has arrived: close, then parse receiveBuffer
    TooLong,  // no marker, and already longer than any document: stop reading
};

// Decodes one arrival (Windows-1252) and appends it to receiveBuffer.
ArrivalOutcome takeArrival(QString &receiveBuffer, QByteArrayView data);

// What the parse reads once the marker has come: the whole received text,
// unless only what follows the marker's line takes it past LongestDocument.
// Then the text up to the end of the marker's line, so that a server's
// footer cannot cost the list, whether it came with the marker or after it.
QString documentText(const QString &receiveBuffer);

// The server's status and header lines ahead of the document, as a
// webmaster's editor never shows them: line 1 an HTTP status line, up to the
// first blank line (empty, or a carriage return alone).
struct ReplyHeader {
    bool present = false;           // line 1 begins "HTTP/"
    bool ended = false;             // a blank line ends it
    qint64 linesBeforeDocument = 0; // the blank line's number; every line when it never ends; 0 without
    QString statusLine;             // line 1 without its line end
    std::optional<int> statusCode;  // its three digits
    QString statusAnswer;           // what follows the version: "404 Not Found"
};
ReplyHeader replyHeader(QStringView reply);

// A reply line as the webmaster finds it: "binfo.txt line 6", or "reply line
// 4, in the server's header" for a line the header holds.
QString placeOfLine(const ReplyHeader &header, qint64 replyLine);

// The status's error text for a document that breaks a limit, its line named
// as placeOfLine names it: "binfo.txt line 4: slot "x" is not a number ...".
QString documentError(const QString &documentText, const BattleDocumentParse &parse);

// The status's error text when the reading ended without the marker: the
// server's answer when it is not 2xx ("the server answered 404 Not Found."),
// otherwise `otherwise`.
QString unfinishedListError(const QString &receiveBuffer, QStringView otherwise);

} // namespace reception
