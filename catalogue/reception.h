#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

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

} // namespace reception
