#pragma once

#include "archives.h"
#include "catalogue/battlecatalogue.h"
#include "receivedreply.h"
#include "replylines.h"

#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

// Something the webmaster should know. Errors are what keeps members from
// the battle list or a battle; notes are what they will see oddly.
struct Finding {
    enum class Severity { Error, Note };
    Severity severity = Severity::Note;
    QString kind;               // a stable name for scripts
    std::optional<qint64> line; // the reply line it is about
    QString text;
};

struct NumberedLine {
    qint64 number = 0;
    QString text;
    QString remark; // what the program takes from it, or where the document starts
};

// One entry of a division's battle list and the line that filled its slot.
struct ListEntry {
    int number = 0;
    std::optional<qint64> line; // none: the slot is empty
    QString title;
};

struct DivisionSummary {
    DivisionId id = DivisionId::HN;
    qint16 count = 0;
    QList<ListEntry> list; // 1 to count
};

// What the check sent: the program's request to a server.
struct SentRequest {
    QString server; // the setting as written, which the request line names
    QString host;
    quint16 port = 80;
    QString requestLine;
    QString hostOnlyRequestLine; // what a program built for the host alone sends
};

// The web server that answered, as its Server line names it.
struct ServerIdentity {
    QString serverLine; // the Server line's value; empty when there is none
    QString name;       // "nginx", "Apache", ...; empty when unknown
    QString recipe;     // where the tree keeps what it needs, "site-recipes/nginx/"
};

struct Report {
    QString source;
    std::optional<SentRequest> request; // none for a saved reply
    std::chrono::milliseconds patience{0};

    // The reply as received.
    ReceivedReply::Ending ending = ReceivedReply::Ending::Closed;
    bool heldOpen = false; // silent after the whole reply its Content-Length announced
    int arrivals = 0;
    std::optional<std::chrono::milliseconds> elapsed;
    qsizetype characters = 0;
    std::optional<qint64> endMarkerLine;
    ServerHeader header;
    ServerIdentity server;
    QList<NumberedLine> firstLines;
    QString layoutAdvice;                  // where the document must start
    QList<NumberedLine> headerLinesToRemove; // for a header of more than six lines

    // What members will see. Without the end marker nothing is parsed.
    QString status; // the status line's text once the reception ends
    bool parsed = false;
    bool stampSet = false; // the program shows a new stamp (not when it refuses the document whole)
    QString stamp;
    qint64 stampLine = 0;
    QString stampLineText;
    bool totalRead = false; // not when the document is refused whole or its total breaks a limit
    qint16 total = 0;
    qint64 lastBattleLine = 9;
    std::array<DivisionSummary, 4> divisions;

    ArchiveSource archiveSource;
    QList<ArchiveReport> archives;

    QList<Finding> findings;

    qsizetype errorCount() const;
    qsizetype noteCount() const;
};

// Reads the reply as the program does and checks the archives it lists.
// server: whom the reply came from, with the patience the reading had;
// none for a reply saved in a file.
Report makeReport(const QString &source, const ReceivedReply &reply, const ArchiveSource &archiveSource,
                  const std::optional<BattleServer> &server, std::chrono::milliseconds patience);

QString textReport(const Report &report);
QString jsonReport(const Report &report);
