// The battle-document parse on any received text. The parse never throws: a
// document that breaks a limit comes back as an error. Any exception, a stamp
// that could split the settings file, or a catalogue the parse cannot have
// filled is a finding.

#include "catalogue/battledocument.h"
#include "common/failures.h"
#include "common/windows1252.h"
#include "fuzz/finding.h"

#include <QString>

#include <cstdint>
#include <exception>

namespace {

void checkCatalogue(const BattleCatalogue &catalogue, const BattleDocumentParse &parse, qsizetype length)
{
    if (length > maxBattleDocumentLength) {
        fuzzExpect(parse.error.has_value() && !parse.stamp, "a document past the length limit must be refused");
        fuzzExpect(catalogue.battleTotal == 0, "a refused document changed the catalogue");
    }
    if (parse.stamp) {
        fuzzExpect(parse.stamp->size() <= 16, "the stamp is longer than 16 characters");
        fuzzExpect(!parse.stamp->contains(u'\r') && !parse.stamp->contains(u'\n'),
                   "the stamp holds a line end");
    }
    qint64 accepted = 0;
    for (const DivisionTable &table : catalogue.tables) {
        fuzzExpect(table.count >= 0, "a division count is negative");
        accepted += table.count;
    }
    fuzzExpect(accepted <= qMax<qint64>(catalogue.battleTotal, 0), "more lines accepted than announced");
    // Every accepted line begins at a line feed: at most one per line feed.
    fuzzExpect(accepted == 0 || accepted < length, "more lines accepted than the text can hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Received bytes are Windows-1252, one character per byte, as reception decodes them.
    const QString text = windows1252::decode(QByteArrayView(data, qsizetype(size)));
    BattleCatalogue catalogue;
    try {
        const BattleDocumentParse parse = parseBattleDocument(text, catalogue);
        checkCatalogue(catalogue, parse, text.size());
    } catch (const Failure &failure) {
        fuzzFinding(qPrintable(QStringLiteral("the parse threw the failure \"%1\"").arg(failure.name())));
    } catch (const std::exception &e) {
        fuzzFinding(e.what());
    }
    return 0;
}
