#include "app/settingsfile.h"

#include "common/failures.h"
#include "common/numbers.h"
#include "common/quotedtext.h"
#include "common/windows1252.h"

#include <QFile>
#include <QSaveFile>

namespace settingsfile {
namespace {

constexpr int LineCount = 4;

const QString lineMeanings[LineCount] = {QStringLiteral("the install location"),
                                         QStringLiteral("the last-update stamp"),
                                         QStringLiteral("the platform (TF)"), QStringLiteral("the ticker delay")};

QString fileLine(const QString &path) { return QStringLiteral("File: ") + path + u'\n'; }

// A file with fewer lines than it needs; found counts them all, endedLines
// those that end in CR LF or CR (the last may end at the end of the file).
QString shortFileDetail(const QString &path, int found, int endedLines)
{
    return fileLine(path)
           + QStringLiteral("Line %1, %2, is missing.\nLines found: %3. Lines ending in CR LF or CR: %4.\n\n")
                 .arg(found + 1)
                 .arg(lineMeanings[found])
                 .arg(found)
                 .arg(endedLines)
           + QStringLiteral("The file needs four lines, each ending in CR LF: the install location, the "
                            "last-update stamp, TF, and the ticker delay (such as 600).\n\n"
                            "A file saved with LF line ends only reads as one line. To mend it, open it in a "
                            "text editor and save it with Windows (CR LF) line ends, or run: unix2dos config.txt");
}

QString delayLineDetail(const QString &path, const QString &line4)
{
    return fileLine(path)
           + QStringLiteral("Line 4, the ticker delay, holds %1, where a whole number of at most 32767 "
                            "belongs, such as 600.\n\n"
                            "Correct that line in a text editor and start the program again.")
                 .arg(quotedText(line4));
}

} // namespace

SettingsLines parse(const QByteArray &bytes, const QString &path)
{
    QByteArray lines[LineCount];
    int found = 0;
    int endedLines = 0;
    qsizetype start = 0;
    // Stopping at the end of the bytes means a final CR LF starts no further empty line, while an
    // empty line between two CRs does count. For "a\nb\n" there is no CR, so the whole text
    // becomes one line, with found 1 and endedLines 0.
    while (found < LineCount && start < bytes.size()) {
        qsizetype end = bytes.indexOf('\r', start);
        const bool endsWithCr = end >= 0;
        if (!endsWithCr)
            end = bytes.size();
        lines[found++] = bytes.sliced(start, end - start);
        start = end;
        if (endsWithCr) {
            ++endedLines;
            // Steps over the CR, then over an LF directly after it; otherwise that LF would open
            // the next line's text.
            ++start;
            if (start < bytes.size() && bytes[start] == '\n')
                ++start;
        }
    }
    // Anything after the fourth line is ignored, so a longer file is accepted.
    if (found < LineCount)
        throw InputPastEndOfFileFailure(shortFileDetail(path, found, endedLines));
    return {windows1252::decode(lines[0]), windows1252::decode(lines[1]),
            windows1252::decode(lines[2]), windows1252::decode(lines[3])};
}

SettingsLines read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileNotFoundFailure(path);
    const QByteArray bytes = file.readAll();
    file.close();
    return parse(bytes, path);
}

double tickerDelayValue(const QString &line4, const QString &path)
{
    const std::optional<double> value = numbers::parseWhole(line4);
    if (!value)
        throw TypeMismatchFailure(delayLineDetail(path, line4));
    return *value;
}

qint16 tickerDelayOf(double value, const QString &line4, const QString &path)
{
    try {
        return numbers::roundToInt16(value);
    } catch (const OverflowFailure &) {
        // Thrown anew so that the message names the file and quotes the line as it was written.
        throw OverflowFailure(delayLineDetail(path, line4));
    }
}

QString numericPrintForm(qint16 value)
{
    // Widened first because the magnitude of -32768 does not fit in 16 bits; it prints as "-32768
    // ".
    const QString digits = QString::number(qAbs(qint32(value)));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QStringLiteral(" ");
}

QByteArray compose(const QString &installLocation, const QString &lastUpdate, qint16 tickerDelay,
                   const QString &path)
{
    // Only a CR is refused below, because parse() ends lines at CR alone; a bare LF inside a
    // setting reads back as part of its line.
    const QString text = installLocation + QStringLiteral("\r\n") + lastUpdate + QStringLiteral("\r\n")
                         + QStringLiteral("TF\r\n") + numericPrintForm(tickerDelay)
                         + QStringLiteral("\r\n");
    // A line break inside a setting would shift every line after it.
    if (installLocation.contains(u'\r') || lastUpdate.contains(u'\r'))
        throw FileWriteFailure(path, QStringLiteral("a setting holds a line break"));
    const auto bytes = windows1252::encode(text);
    if (!bytes)
        throw FileWriteFailure(path, QStringLiteral("a setting holds a character that Windows-1252 cannot hold"));
    return *bytes;
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // A read-only folder cannot take the new file; a writable file in it can
    // still be rewritten in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteFailure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), which puts an error text of its own in place of the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWriteFailure(path, reason);
    }
    // The new file takes the old one's place only here, so errors can still surface at this point
    // even though every byte was accepted.
    if (!file.commit())
        throw FileWriteFailure(path, file.errorString());
}

} // namespace settingsfile
