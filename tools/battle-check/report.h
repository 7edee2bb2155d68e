#pragma once

#include "archives.h"
#include "catalogue/battlecatalogue.h"
#include "receivedreply.h"
#include "replylines.h"

#include <QList>
#include <QString>

#include <array>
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

struct Report {
    QString source;

    // The reply as received.
    ReceivedReply::Ending ending = ReceivedReply::Ending::Closed;
    int arrivals = 0;
    qsizetype characters = 0;
    std::optional<qint64> endMarkerLine;
    ServerHeader header;
    QList<NumberedLine> firstLines;
    QString layoutAdvice; // where the document must start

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
// saved: the reply comes from a file, not from the server.
Report makeReport(const QString &source, const ReceivedReply &reply, const ArchiveSource &archiveSource,
                  bool saved);

QString textReport(const Report &report);
QString jsonReport(const Report &report);
