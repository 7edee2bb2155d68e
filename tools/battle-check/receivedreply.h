#pragma once

#include "common/battleserver.h"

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
        Silence,         // the server went quiet before the marker: the program waits for ever
    };

    QString text;
    int arrivals = 0;
    Ending ending = Ending::Closed;
    QString connectionError; // for ConnectionError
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
