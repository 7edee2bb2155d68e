#include "catalogue/battledocument.h"

#include "common/checked16.h"
#include "common/numbers.h"
#include "text/classTokenizer.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

const QString lineFeed = QStringLiteral("\n");

constexpr qint16 firstBattleLine = 10;
constexpr qint16 lastLineBeforeBattles = firstBattleLine - 1;
constexpr int highestSlot = 150;

QString lineError(qint64 line, const QString &what)
{
    return QStringLiteral("battle list line %1: %2").arg(line).arg(what);
}

// Index of the line feed that ends line `line`, or -1 when the text has fewer.
qsizetype endOfLine(const QString &text, qint16 line)
{
    qsizetype index = -1;
    for (qint16 k = 0; k < line; ++k) {
        index = text.indexOf(u'\n', index + 1);
        if (index < 0)
            break;
    }
    return index;
}

// The slot that field 1 names: a whole number, white space around it allowed,
// fractions rounded half to even.
std::optional<int> slotOf(const QString &field)
{
    const std::optional<double> value = numbers::parseWhole(field);
    if (!value)
        return std::nullopt;
    const double rounded = std::nearbyint(*value);
    if (!(rounded >= 0 && rounded <= highestSlot))
        return std::nullopt;
    return int(rounded);
}

} // namespace

BattleDocumentParse parseBattleDocument(const QString &receivedText, BattleCatalogue &catalogue)
{
    BattleDocumentParse parse;
    // Counting the lines below would overflow on a longer text.
    if (receivedText.size() > maxBattleDocumentLength) {
        parse.error = QStringLiteral("the battle list is %1 characters long, more than the %2 allowed")
                          .arg(receivedText.size())
                          .arg(maxBattleDocumentLength);
        return parse;
    }

    const classTokenizer tokenizer{};

    // Battle total. It is passed on as total + 10, which must fit 16 bits.
    constexpr qint16 largestTotal = std::numeric_limits<qint16>::max() - firstBattleLine;
    const QString totalLine = tokenizer.nthToken(receivedText, lastLineBeforeBattles, lineFeed);
    const double announced = numbers::leadingValue(totalLine);
    const double roundedTotal = std::nearbyint(announced);
    if (!(roundedTotal <= largestTotal)) {
        parse.error = lineError(lastLineBeforeBattles, QStringLiteral("the battle total %1 is more than %2")
                                                           .arg(announced)
                                                           .arg(largestTotal));
        return parse;
    }
    if (!(roundedTotal >= std::numeric_limits<qint16>::min())) {
        parse.error = lineError(lastLineBeforeBattles, QStringLiteral("the battle total %1 is less than %2")
                                                           .arg(announced)
                                                           .arg(std::numeric_limits<qint16>::min()));
        return parse;
    }
    const qint16 total = numbers::roundToInt16(announced);
    catalogue.battleTotal = total;

    // Stamp. A CR or LF in it would split the settings file line it is saved to.
    const QString stampLine =
        tokenizer.nthToken(receivedText, 7, lineFeed, checked16::add(total, firstBattleLine));
    QString stamp = stampLine.mid(15, 16);
    stamp.remove(u'\r');
    stamp.remove(u'\n');
    parse.stamp = stamp;

    // Battle lines, found by one forward search for line feeds.
    qsizetype lineStart = endOfLine(receivedText, lastLineBeforeBattles); // at the line feed before the line
    for (qint16 k = 0; k < total; ++k) {
        if (lineStart < 0)
            break;
        const qint64 lineNumber = qint64(firstBattleLine) + k;
        const qsizetype lineEnd = receivedText.indexOf(u'\n', lineStart + 1);
        if (lineEnd < 0) {
            parse.error = lineError(lineNumber, QStringLiteral("the line has no line feed at its end, though "
                                                               "line 9 announces %1 battle lines")
                                                    .arg(total));
            return parse;
        }
        // The slice keeps the line feed before the line (so field 1 begins with
        // it) and drops a carriage return that ends the line.
        qsizetype sliceLength = lineEnd - lineStart;
        if (lineEnd - 1 > lineStart && receivedText[lineEnd - 1] == u'\r')
            --sliceLength;
        QString fields = receivedText.mid(lineStart, sliceLength);
        lineStart = lineEnd;

        std::array<QString, 7> field;
        for (QString &f : field)
            f = tokenizer.pipeToken(fields);

        for (const Division &d : divisions()) {
            if (field[1] != d.documentName)
                continue;
            const std::optional<int> slot = slotOf(field[0]);
            if (!slot) {
                parse.error = lineError(lineNumber, QStringLiteral("slot \"%1\" is not a number from 0 to %2")
                                                        .arg(field[0].trimmed())
                                                        .arg(highestSlot));
                return parse;
            }
            DivisionTable &table = catalogue.table(d.id);
            table.records[std::size_t(*slot)] = BattleRecord{std::move(field[2]), std::move(field[3]),
                                                           std::move(field[4]), std::move(field[5]),
                                                           std::move(field[6])};
            table.count = checked16::add(table.count, 1);
        }
    }
    return parse;
}
