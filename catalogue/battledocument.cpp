#include "catalogue/battledocument.h"

#include "common/checked16.h"
#include "common/numbers.h"
#include "text/classTokenizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

const QString lineFeed = QStringLiteral("\n");

constexpr qint16 lastLineBeforeBattles = firstBattleLine - 1;
constexpr int highestSlot = 150;

QString lineError(qint64 line, const QString &what)
{
    return QStringLiteral("battle list line %1: %2").arg(line).arg(what);
}

// Index of the first line feed in text at or after from, or -1.
qsizetype lineFeedFrom(QStringView text, qsizetype from)
{
    const qsizetype found = tokenizerDetail::characterIndex(text.utf16() + from, text.size() - from, u'\n');
    return found < 0 ? -1 : from + found;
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
std::optional<int> slotOf(QStringView field)
{
    // Nearly every slot is a line feed and one to three digits, which name the
    // slot as they stand; anything else goes through the full number grammar.
    if (field.size() >= 2 && field.size() <= 4 && field.front() == u'\n') {
        int slot = 0;
        bool digits = true;
        for (const QChar c : field.sliced(1)) {
            digits = digits && c >= u'0' && c <= u'9';
            slot = slot * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return slot <= highestSlot ? std::optional<int>(slot) : std::nullopt;
    }
    const std::optional<double> value = numbers::parseWhole(field);
    if (!value)
        return std::nullopt;
    const double rounded = std::nearbyint(*value);
    if (!(rounded >= 0 && rounded <= highestSlot))
        return std::nullopt;
    return int(rounded);
}

// Stops the parse at a breach, telling the observer.
BattleDocumentParse breach(BattleDocumentParse parse, qint64 line, QString error, BattleDocumentObserver *observer)
{
    if (observer)
        observer->limitBroken(BattleLimitBreach{line, error});
    parse.errorLine = line;
    const QString linePrefix = line > 0 ? lineError(line, QString()) : QString();
    parse.errorReason = error.startsWith(linePrefix) ? error.sliced(linePrefix.size()) : error;
    parse.error = std::move(error);
    return parse;
}

// The line the tokenizer takes as line `line` when told the text has
// `knownLines`: that line, the last one when the text has fewer, 0 for none.
qint64 lineTaken(const QString &text, qint16 line, qint16 knownLines)
{
    if (knownLines < line)
        return 0;
    return endOfLine(text, qint16(line - 1)) >= 0 ? line : text.count(u'\n') + 1;
}

// The catalogue's own hold on the received text, which its records point
// into. A text in a buffer Qt owns is shared, so the receive buffer's next
// append detaches from it and leaves the catalogue's text as it was; a text on
// raw data the caller owns is copied.
const QString &holdText(BattleCatalogue &catalogue, const QString &receivedText)
{
    QList<QString> &held = catalogue.heldTexts;
    if (!held.isEmpty() && held.constLast().isSharedWith(receivedText)
        && held.constLast().constData() == receivedText.constData() && held.constLast().size() == receivedText.size())
        return held.constLast();
    if (receivedText.data_ptr().isMutable())
        held.append(receivedText);
    else
        held.append(QString(receivedText.constData(), receivedText.size()));
    return held.constLast();
}

// Exact comparison, kept inline: field 2 of most lines is compared with
// several names, and the names differ from their first character.
bool sameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A record's text as a view into the held text, with nothing copied: what
// QString::fromRawData makes, built inline (the library call and the copy out
// of its result cost a tenth of the parse).
QString heldField(QStringView field)
{
    return QString(QString::DataPointer::fromRawData(field.utf16(), field.size()));
}

} // namespace

BattleDocumentParse parseBattleDocument(const QString &receivedText, BattleCatalogue &catalogue,
                                        BattleDocumentObserver *observer)
{
    BattleDocumentParse parse;
    // Counting the lines below would overflow on a longer text.
    if (receivedText.size() > maxBattleDocumentLength) {
        return breach(std::move(parse), 0,
                      QStringLiteral("the battle list is %1 characters long, more than the %2 allowed")
                          .arg(receivedText.size())
                          .arg(maxBattleDocumentLength),
                      observer);
    }
    const QString &text = holdText(catalogue, receivedText);

    const classTokenizer tokenizer{};

    // Battle total. It is passed on as total + 10, which must fit 16 bits.
    constexpr qint16 largestTotal = std::numeric_limits<qint16>::max() - firstBattleLine;
    const QString totalLine = tokenizer.nthToken(text, lastLineBeforeBattles, lineFeed);
    const double announced = numbers::leadingValue(totalLine);
    const double roundedTotal = std::nearbyint(announced);
    if (!(roundedTotal <= largestTotal)) {
        return breach(std::move(parse), lastLineBeforeBattles,
                      lineError(lastLineBeforeBattles,
                                QStringLiteral("the battle total %1 is more than %2").arg(announced).arg(largestTotal)),
                      observer);
    }
    if (!(roundedTotal >= std::numeric_limits<qint16>::min())) {
        return breach(std::move(parse), lastLineBeforeBattles,
                      lineError(lastLineBeforeBattles, QStringLiteral("the battle total %1 is less than %2")
                                                           .arg(announced)
                                                           .arg(std::numeric_limits<qint16>::min())),
                      observer);
    }
    const qint16 total = numbers::roundToInt16(announced);
    catalogue.battleTotal = total;
    // At the line feed before the first battle line, or -1 when there is none.
    qsizetype lineStart = endOfLine(text, lastLineBeforeBattles);
    if (observer) {
        BattleTotalReading reading;
        reading.lineFound = endOfLine(text, lastLineBeforeBattles - 1) >= 0;
        reading.lineEnded = lineStart >= 0;
        reading.text = totalLine;
        reading.announced = announced;
        reading.total = total;
        reading.lastBattleLine = qint64(lastLineBeforeBattles) + total;
        observer->totalRead(reading);
    }

    // Stamp. A CR or LF in it would split the settings file line it is saved to.
    const qint16 knownLines = checked16::add(total, firstBattleLine);
    const QString stampLine = tokenizer.nthToken(text, 7, lineFeed, knownLines);
    QString stamp = stampLine.mid(15, 16);
    stamp.remove(u'\r');
    stamp.remove(u'\n');
    parse.stamp = stamp;
    if (observer)
        observer->stampRead(BattleStampReading{lineTaken(text, 7, knownLines), stampLine, stamp});

    // Battle lines, found by one forward search for line feeds.
    const std::array<Division, 4> &allDivisions = divisions();
    for (qint16 k = 0; k < total; ++k) {
        if (lineStart < 0)
            break;
        const qint64 lineNumber = qint64(firstBattleLine) + k;
        const qsizetype lineEnd = lineFeedFrom(text, lineStart + 1);
        if (lineEnd < 0) {
            return breach(std::move(parse), lineNumber,
                          lineError(lineNumber, QStringLiteral("the line has no line feed at its end, though "
                                                               "line 9 announces %1 battle lines")
                                                    .arg(total)),
                          observer);
        }
        // The slice keeps the line feed before the line (so field 1 begins with
        // it) and drops a carriage return that ends the line.
        qsizetype sliceLength = lineEnd - lineStart;
        if (lineEnd - 1 > lineStart && text[lineEnd - 1] == u'\r')
            --sliceLength;
        // Views all the way: a record stores its fields as views too.
        const QStringView slice = QStringView(text).sliced(lineStart, sliceLength);
        QStringView fields = slice;
        // A braced list runs its calls in order, from field 1 to field 7.
        const std::array<QStringView, 7> field = {tokenizer.pipeToken(fields), tokenizer.pipeToken(fields),
                                                  tokenizer.pipeToken(fields), tokenizer.pipeToken(fields),
                                                  tokenizer.pipeToken(fields), tokenizer.pipeToken(fields),
                                                  tokenizer.pipeToken(fields)};

        std::optional<DivisionId> named;
        int storedSlot = -1;
        for (const Division &d : allDivisions) {
            if (!sameText(field[1], d.documentName))
                continue;
            // The names differ, so no later one can match.
            const std::optional<int> slot = slotOf(field[0]);
            if (!slot) {
                return breach(std::move(parse), lineNumber,
                              lineError(lineNumber, QStringLiteral("slot \"%1\" is not a number from 0 to %2")
                                                        .arg(field[0].trimmed())
                                                        .arg(highestSlot)),
                              observer);
            }
            named = d.id;
            storedSlot = *slot;
            DivisionTable &table = catalogue.table(d.id);
            table.records[std::size_t(*slot)] = BattleRecord{heldField(field[2]), heldField(field[3]),
                                                           heldField(field[4]), heldField(field[5]),
                                                           heldField(field[6])};
            table.count = checked16::add(table.count, 1);
            break;
        }
        if (observer) {
            // A field that a bar ended stops short of the slice's end.
            const int bars = int(
                std::count_if(field.begin(), field.end(), [&slice](QStringView f) { return f.end() != slice.end(); }));
            const QStringView lineText = QStringView(text).sliced(lineStart + 1, lineEnd - lineStart - 1);
            observer->battleLineRead(BattleLineReading{lineNumber, lineText, bars, field, named, storedSlot});
        }
        lineStart = lineEnd;
    }
    return parse;
}
