// The settings-file reader on any bytes, and the round trip of what it read.
// Expected outcomes: InputPastEndOfFileFailure for a short file, and on line 4
// the number conversion's TypeMismatchFailure or OverflowFailure. Lines that
// are read hold no CR, so composing them and reading the result back must give
// the same install location and stamp, "TF" and the delay in print form.

#include "app/settingsfile.h"
#include "common/failures.h"
#include "common/numbers.h"
#include "common/windows1252.h"
#include "fuzz/finding.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace {

const QString path = QStringLiteral("config.txt");

std::optional<qint16> delayOf(const QString &line)
{
    try {
        return numbers::toInt16(line);
    } catch (const TypeMismatchFailure &) {
    } catch (const OverflowFailure &) {
    }
    return std::nullopt;
}

void checkRoundTrip(const SettingsLines &lines)
{
    for (const QString *line : {&lines.installLocation, &lines.lastUpdate, &lines.platform, &lines.tickerDelay})
        fuzzExpect(!line->contains(u'\r'), "a line read holds a carriage return");
    if (!windows1252::canEncode(lines.installLocation) || !windows1252::canEncode(lines.lastUpdate))
        fuzzFinding("a line read from bytes cannot be written back");

    const qint16 delay = delayOf(lines.tickerDelay).value_or(0);
    const QByteArray composed = settingsfile::compose(lines.installLocation, lines.lastUpdate, delay, path);
    const SettingsLines again = settingsfile::parse(composed, path);
    fuzzExpect(again.installLocation == lines.installLocation, "the install location changed on the round trip");
    fuzzExpect(again.lastUpdate == lines.lastUpdate, "the stamp changed on the round trip");
    fuzzExpect(again.platform == QStringLiteral("TF"), "line 3 did not come back as TF");
    fuzzExpect(again.tickerDelay == settingsfile::numericPrintForm(delay), "the delay did not come back");
    fuzzExpect(delayOf(again.tickerDelay) == delay, "the delay in print form reads back as another value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SettingsLines lines;
    try {
        lines = settingsfile::parse(bytes, path);
    } catch (const InputPastEndOfFileFailure &) {
        return 0;
    }
    checkRoundTrip(lines);
    return 0;
}
