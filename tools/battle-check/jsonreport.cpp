// The report as one JSON object for scripts.
#include "report.h"

#include "checks.h"

#include "catalogue/battledocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing line becomes null, not 0, so a script can tell "no line" from a number. JSON numbers
// are doubles, hence the cast; line numbers stay exact up to 2^53.
QJsonValue lineValue(std::optional<qint64> line)
{
    return line ? QJsonValue(double(*line)) : QJsonValue(QJsonValue::Null);
}

// Scripts match on these strings, so a changed name breaks them. Silence alone has two names:
// heldOpen decides between "held-open" and "timeout".
QString endingName(const Report &r)
{
    switch (r.ending) {
    case ReceivedReply::Ending::EndMarker: return QStringLiteral("end-marker");
    case ReceivedReply::Ending::Closed: return QStringLiteral("closed");
    case ReceivedReply::Ending::TooLong: return QStringLiteral("too-long");
    case ReceivedReply::Ending::ConnectionError: return QStringLiteral("connection-error");
    case ReceivedReply::Ending::Silence: return r.heldOpen ? QStringLiteral("held-open") : QStringLiteral("timeout");
    }
    // Reached only by a value outside the enumerators; without a default case, a compiler can warn
    // when a new Ending has no name here.
    return {};
}

// Shared by replyObject's two line lists. The first lines carry remarks; the header lines to
// remove are built with empty ones, so their objects leave the key out altogether.
QJsonArray linesArray(const Report &r, const QList<NumberedLine> &lines, bool remarks)
{
    QJsonArray array;
    for (const NumberedLine &line : lines) {
        // "line" counts from the start of the reply, "documentLine" from the start of the
        // document; the second is null where documentLine gives no number.
        QJsonObject object{{"line", double(line.number)},
                           {"documentLine", lineValue(findingtext::documentLine(r, line.number))},
                           {"text", line.text}};
        if (remarks)
            object.insert("remark", line.remark);
        array.append(object);
    }
    return array;
}

// Gives null when the report holds no request, so the "request" key is there in either case.
QJsonValue requestValue(const Report &r)
{
    if (!r.request)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"server", r.request->server},
                       {"host", r.request->host},
                       {"port", int(r.request->port)},
                       {"requestLine", r.request->requestLine}};
}

QString outcomeName(ArchiveReport::Outcome outcome)
{
    switch (outcome) {
    case ArchiveReport::Outcome::Sound: return QStringLiteral("sound");
    case ArchiveReport::Outcome::Missing: return QStringLiteral("missing");
    case ArchiveReport::Outcome::Refused: return QStringLiteral("refused");
    case ArchiveReport::Outcome::Incomplete: return QStringLiteral("incomplete");
    case ArchiveReport::Outcome::RefusedOnWindows: return QStringLiteral("refused-on-windows");
    }
    return {};
}

// Every key is written for every reply; what could not be found out is null. A saved reply, for
// example, has no elapsed time, so its "elapsedMs" is null.
QJsonObject replyObject(const Report &r)
{
    // A default-constructed QJsonValue is null, so an empty server text comes out as null and not
    // as "".
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    return QJsonObject{
        {"characters", double(r.characters)},
        {"arrivals", r.arrivals},
        {"ending", endingName(r)},
        {"elapsedMs", r.elapsed ? QJsonValue(double(r.elapsed->count())) : QJsonValue()},
        {"endMarkerLine", lineValue(r.endMarkerLine)},
        {"serverHeader", r.header.present},
        {"serverHeaderEnds", r.header.ended},
        {"statusLine", r.header.present ? QJsonValue(r.header.statusLine) : QJsonValue()},
        {"statusCode", r.header.statusCode ? QJsonValue(*r.header.statusCode) : QJsonValue()},
        {"server", QJsonObject{{"serverLine", orNull(r.server.serverLine)},
                               {"name", orNull(r.server.name)},
                               {"recipe", orNull(r.server.recipe)}}},
        {"linesBeforeDocument", double(r.header.linesBeforeDocument)},
        {"firstLines", linesArray(r, r.firstLines, true)},
        {"layout", r.layoutAdvice},
        {"headerLinesToRemove", linesArray(r, r.headerLinesToRemove, false)},
    };
}

// Without a parse the object holds only "status" and "parsed", so a script must look at "parsed"
// before it reads the stamp, the total or the divisions.
QJsonObject membersObject(const Report &r)
{
    QJsonObject members{{"status", r.status}, {"parsed", r.parsed}};
    if (!r.parsed)
        return members;
    // stampSet decides the text, so a stamp that was set but is empty stays "" while an unset one
    // is null. A stampLine of 0 means that no line was taken and becomes null.
    members.insert("stamp", QJsonObject{{"text", r.stampSet ? QJsonValue(r.stamp) : QJsonValue()},
                                        {"line", r.stampLine > 0 ? QJsonValue(double(r.stampLine)) : QJsonValue()},
                                        {"lineText", r.stampLineText}});
    // The value is null unless a total was read; "line" is 9 either way, as the total has a fixed
    // place in the reply.
    members.insert("battleTotal", QJsonObject{{"value", r.totalRead ? QJsonValue(r.total) : QJsonValue()},
                                              {"line", 9},
                                              {"firstBattleLine", double(firstBattleLine)},
                                              {"lastBattleLine", double(r.lastBattleLine)}});
    QJsonArray divisionArray;
    for (const DivisionSummary &summary : r.divisions) {
        QJsonArray list;
        // An entry without a line is an empty slot: its "line" is null and its "empty" true, both
        // from the same optional, so they cannot disagree.
        for (const ListEntry &entry : summary.list)
            list.append(QJsonObject{{"number", entry.number},
                                    {"line", lineValue(entry.line)},
                                    {"title", entry.title},
                                    {"empty", !entry.line.has_value()}});
        const Division &d = division(summary.id);
        divisionArray.append(QJsonObject{
            {"code", d.code}, {"name", d.documentName}, {"count", summary.count}, {"list", list}});
    }
    members.insert("divisions", divisionArray);
    return members;
}

// Null means that no archive check applies: there is no source for archives, or no parse to take
// battles from. An empty array means that a source and a parse were there but no archive was
// reported.
QJsonValue archivesValue(const Report &r)
{
    if (r.archiveSource.kind == ArchiveSource::Kind::None || !r.parsed)
        return QJsonValue(QJsonValue::Null);
    QJsonArray archives;
    for (const ArchiveReport &a : r.archives)
        archives.append(QJsonObject{{"battle", a.battle},
                                    {"location", a.location},
                                    {"outcome", outcomeName(a.outcome)},
                                    {"problem", a.problem},
                                    {"landedNames", QJsonArray::fromStringList(a.landedNames)},
                                    {"skipped", QJsonArray::fromStringList(a.skipped)},
                                    {"collisions", QJsonArray::fromStringList(a.collisions)},
                                    {"refusedOnWindows", QJsonArray::fromStringList(a.refusedOnWindows)}});
    return archives;
}

} // namespace

QString jsonReport(const Report &r)
{
    QJsonArray findings;
    // A finding about the reply as a whole has no line, so both its line values are null; the test
    // on f.line must come before *f.line is read.
    for (const Finding &f : r.findings)
        findings.append(QJsonObject{
            {"severity", f.severity == Finding::Severity::Error ? QStringLiteral("error") : QStringLiteral("note")},
            {"kind", f.kind},
            {"line", lineValue(f.line)},
            {"documentLine", lineValue(f.line ? findingtext::documentLine(r, *f.line) : std::nullopt)},
            {"text", f.text}});
    // QJsonObject keeps its keys sorted, so the output does not follow the order written here.
    // "sound" looks at errors only: a report with notes and no errors is sound, which matches the
    // program's exit code.
    const QJsonObject report{
        {"source", r.source},
        {"request", requestValue(r)},
        {"reply", replyObject(r)},
        {"members", membersObject(r)},
        {"archives", archivesValue(r)},
        {"findings", findings},
        {"errors", double(r.errorCount())},
        {"notes", double(r.noteCount())},
        {"sound", r.errorCount() == 0},
    };
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
}
