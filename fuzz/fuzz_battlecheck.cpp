// battle-check's reading of a server's reply: the header, the document and
// the report made of them, on any bytes. The first byte chooses how the
// reply came (where the arrivals split, how a reading without the marker
// ended); the rest is the reply. A report must always be made, and the
// program's own reading of the same bytes must agree with it.

#include "catalogue/reception.h"
#include "common/failures.h"
#include "fuzz/finding.h"
#include "tools/battle-check/report.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <exception>

namespace {

// How a reading without the marker ended, as battle-check meets it live.
constexpr ReceivedReply::Ending unfinished[] = {ReceivedReply::Ending::Closed, ReceivedReply::Ending::Silence,
                                                ReceivedReply::Ending::ConnectionError};

ReceivedReply receive(QByteArrayView bytes, std::uint8_t how)
{
    ReceivedReply reply;
    // Up to 16 arrivals of equal size, as the program takes them.
    const qsizetype arrivals = 1 + (how & 0x0f);
    const qsizetype size = qMax<qsizetype>(1, bytes.size() / arrivals);
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        const QByteArrayView arrival = bytes.sliced(at, qMin(size, bytes.size() - at));
        reply.arrivalBytes.append(arrival.size());
        const reception::ArrivalOutcome outcome = reception::takeArrival(reply.text, arrival);
        if (outcome == reception::ArrivalOutcome::Complete) {
            reply.ending = ReceivedReply::Ending::EndMarker;
            return reply;
        }
        if (outcome == reception::ArrivalOutcome::TooLong) {
            reply.ending = ReceivedReply::Ending::TooLong;
            return reply;
        }
    }
    reply.ending = unfinished[(how >> 4) % 3];
    if (reply.ending == ReceivedReply::Ending::ConnectionError)
        reply.connectionError = QStringLiteral("The remote host closed the connection");
    if (how & 0x80)
        reply.elapsed = std::chrono::milliseconds(6000);
    return reply;
}

void checkReport(const Report &report, const ReceivedReply &reply)
{
    fuzzExpect(report.characters == reply.text.size(), "the report miscounts the reply's characters");
    fuzzExpect(report.parsed == (reply.ending == ReceivedReply::Ending::EndMarker),
               "the report parses a reply the program would not, or leaves one unparsed");
    fuzzExpect(!report.status.isEmpty(), "the report names no status line");
    const qsizetype errors = report.errorCount();
    fuzzExpect(errors >= 0 && errors <= report.findings.size(), "errors and notes do not add up");
    if (!report.parsed)
        fuzzExpect(errors > 0, "a reply the program never parses is called sound");
    if (report.parsed) {
        // The program's own reading of what it parses.
        BattleCatalogue catalogue;
        const QString read = reception::documentText(reply.text);
        fuzzExpect(read.size() <= reply.text.size(), "the parse reads more than was received");
        const BattleDocumentParse parse = parseBattleDocument(read, catalogue);
        for (std::size_t k = 0; k < catalogue.tables.size(); ++k)
            fuzzExpect(report.divisions[k].count == catalogue.tables[k].count,
                       "battle-check's count differs from the program's");
        const QString programStatus = parse.error ? QStringLiteral("Error: ") + reception::documentError(read, parse)
                                                  : reception::RetrievedStatus.toString();
        fuzzExpect(report.status == programStatus, "battle-check's status line differs from the program's");
    }
    for (const Finding &f : report.findings) {
        fuzzExpect(!f.text.isEmpty() && !f.kind.isEmpty(), "a finding without words or kind");
        if (f.line)
            fuzzExpect(*f.line >= 0, "a finding on a negative line");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The report's texts need no event loop, but Qt's text classes want an application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const ReceivedReply reply = receive(QByteArrayView(data + 1, qsizetype(size - 1)), data[0]);
    try {
        const Report report = makeReport(QStringLiteral("fuzz"), reply, ArchiveSource{}, std::nullopt,
                                         std::chrono::milliseconds(120000));
        checkReport(report, reply);
        fuzzExpect(!textReport(report).isEmpty(), "an empty text report");
        fuzzExpect(!jsonReport(report).isEmpty(), "an empty JSON report");
    } catch (const Failure &failure) {
        fuzzFinding(qPrintable(QStringLiteral("battle-check threw the failure \"%1\"").arg(failure.name())));
    } catch (const std::exception &e) {
        fuzzFinding(e.what());
    }
    return 0;
}
