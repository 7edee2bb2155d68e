#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// How a battle archive's download ended, as BattleDownload saw it.
struct DownloadOutcome {
    enum class Kind {
        Received,       // the whole body is in the save file, not yet committed
        ServerAnswered, // the last answer was a real reply other than 2xx
        Failed,         // the transfer failed on the way: `network`, `description`
        TimedOut,       // no data came for the time limit
        Empty,          // a 2xx reply without a body
        TooLarge,       // its declared length would leave too little room: `declared`, `room`
        NoRoom,         // what came so far would leave too little room: `received`, `room`
        NotSaved,       // the save file could not be written: `saveError`
        BadEncoding,    // its content encoding (`encoding`) could not be undone safely
    };
    enum class Network { Refused, HostNotFound, Closed, TlsUnavailable, Untrusted, Other };

    Kind kind = Kind::Failed;
    QUrl url;             // the address asked for
    QList<QUrl> redirects; // the addresses it was sent on to, in order
    int httpStatus = 0;
    QString reasonPhrase;
    Network network = Network::Other;
    QString description; // the network's or the system's words
    QString encoding;
    QString saveError;
    qint64 received = 0;  // body bytes written
    qint64 declared = -1; // Content-Length, -1 without one
    qint64 room = -1;     // bytes free on the save file's disk at the stop, -1 unknown

    // The address the last request went to.
    QUrl lastUrl() const { return redirects.isEmpty() ? url : redirects.last(); }
};
