#pragma once

#include "report.h"

#include "catalogue/battledocument.h"

#include <QList>
#include <QString>

#include <optional>

// The words findings are written in, shared by the checks below.
namespace findingtext {

// Reply lines the program reads: the stamp, the battle total, the first battle line.
inline constexpr qint64 stampLineNumber = 7;
inline constexpr qint64 totalLineNumber = 9;
inline constexpr qint64 firstBattleLineNumber = firstBattleLine; // the parse's own
// How a last-update line begins (letter case aside).
inline constexpr QLatin1StringView lastUpdatedLabel("Last updated");

QString quoted(const QString &text);
QString numberList(const QList<int> &numbers); // "1, 4 and 6"
QString lineList(const QList<qint64> &lines);
QString lineSpans(const QList<qint64> &lines);  // ascending: "line 4", "lines 10 to 31", "lines 3, 5 and 8 to 9"
QString listRange(qint16 count);                // what a list of count entries offers: "1 to 5"
QString lineRange(qint64 first, qint64 last);   // "line 11 is", "lines 11 to 12 are"
QString seconds(std::chrono::milliseconds time); // "40.2 s"
QString linesWord(qint64 n);                    // "1 line", "2 lines"
QString standing(qint64 n);                     // "1 line stands", "2 lines stand"

// Where a reply line is for the webmaster: "binfo.txt line 6 (reply line 12)",
// or "reply line 4, in the server's header".
QString place(const Report &report, qint64 line);
// The line of binfo.txt a reply line is; none inside the server's header.
std::optional<qint64> documentLine(const Report &report, qint64 line);

void error(Report &report, const QString &kind, std::optional<qint64> line, const QString &text);
void note(Report &report, const QString &kind, std::optional<qint64> line, const QString &text);

} // namespace findingtext

// The checks that fill a report, each on its own part of the reply.
void identifyServer(Report &report, const ReplyLines &lines);
bool statusAcceptsList(const Report &report); // a 2xx status, or no status line to go by
void checkStatus(Report &report, const ReplyLines &lines);
void checkLayout(Report &report, const ReplyLines &lines);
void numberFirstLines(Report &report, const ReplyLines &lines);
void readWhatMembersSee(Report &report, const QString &text, const ReplyLines &lines);
void checkEncoding(Report &report, const QString &text, const ReplyLines &lines);
