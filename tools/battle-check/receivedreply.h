#pragma once

#include "common/battleserver.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The reply as the program holds it when it stops reading: every arrival
// decoded and appended, and how the reading ended.
struct ReceivedReply {
    enum class Ending {
        EndMarker,       // the arrival that completed the end marker: the program parses
        Closed,          // the server closed first: the program shows the list as cut short
        TooLong,         // no marker within the longest document: the program gives up
        ConnectionError, // the connection failed midway: the program shows the error
        Silence,         // nothing more within the patience, the connection still open: the program waits on
    };

    QString text;
    QList<qsizetype> arrivalBytes; // each arrival's size, in order
    Ending ending = Ending::Closed;
    QString connectionError; // for ConnectionError
    // From the request to the end of the reading (the marker's arrival, the
    // close, or the last arrival before the silence); none for a saved reply.
    std::optional<std::chrono::milliseconds> elapsed;

    int arrivals() const { return int(arrivalBytes.size()); }
};

struct Unreachable {
    QString reason;
};

// Sends the program's request and reads arrival by arrival until the end
// marker or the close. patience bounds the wait for the connection and for
// each arrival. Empty with `unreachable` set when no connection was made.
std::optional<ReceivedReply> fetchReply(const BattleServer &server, std::chrono::milliseconds patience,
                                        Unreachable &unreachable);

// A saved reply, taken as one arrival.
std::optional<ReceivedReply> readSavedReply(const QString &path, QString &error);
