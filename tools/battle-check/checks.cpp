/*
 * Words the findings of the checks and appends them to a report. The number and line helpers only
 * build text, while error and note both end in one private function that appends to
 * report.findings, so findings stay in the order they are raised. Line arguments are reply lines
 * counted from 1, server's header included. documentLine and place turn them into lines of the
 * document, so report.header must be filled before either is called.
 */
#include "checks.h"

#include "catalogue/reception.h"

namespace findingtext {

namespace {

void add(Report &report, Finding::Severity severity, const QString &kind, std::optional<qint64> line,
         const QString &text)
{
    report.findings.append({severity, kind, line, text});
}

} // namespace

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString numberList(const QList<int> &numbers)
{
    QStringList words;
    for (int n : numbers)
        words << QString::number(n);
    // Joining a list of at most one word gives the word itself or an empty string, so takeLast
    // below never meets an empty list.
    if (words.size() <= 1)
        return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString lineList(const QList<qint64> &lines)
{
    QList<int> numbers;
    for (qint64 line : lines)
        numbers << int(line);
    return numberList(numbers);
}

QString lineSpans(const QList<qint64> &lines)
{
    QStringList spans;
    // Each round takes one run of consecutive numbers, from k to last: 3, 5, 8, 9 gives "3", "5"
    // and "8 to 9". The input must ascend, as a number out of order would start a span of its own.
    for (qsizetype k = 0; k < lines.size();) {
        qsizetype last = k;
        while (last + 1 < lines.size() && lines[last + 1] == lines[last] + 1)
            ++last;
        spans << (last == k ? QString::number(lines[k])
                            : QStringLiteral("%1 to %2").arg(lines[k]).arg(lines[last]));
        k = last + 1;
    }
    // The word follows the number of lines, not of spans: 10 to 31 is one span but still "lines".
    const QString word = lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ");
    if (spans.size() <= 1)
        return word + spans.join(QString());
    const QString last = spans.takeLast();
    return word + spans.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString seconds(std::chrono::milliseconds time)
{
    return QStringLiteral("%1 s").arg(double(time.count()) / 1000, 0, 'f', 1);
}

// The numbers a list of `count` entries offers.
QString listRange(qint16 count)
{
    if (count < 1)
        return QStringLiteral("no number");
    return count == 1 ? QStringLiteral("number 1") : QStringLiteral("1 to %1").arg(count);
}

QString lineRange(qint64 first, qint64 last)
{
    return first == last ? QStringLiteral("line %1 is").arg(first)
                         : QStringLiteral("lines %1 to %2 are").arg(first).arg(last);
}

QString linesWord(qint64 n)
{
    return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
}

QString standing(qint64 n)
{
    return n == 1 ? QStringLiteral("1 line stands") : QStringLiteral("%1 lines stand").arg(n);
}

std::optional<qint64> documentLine(const Report &report, qint64 line)
{
    if (report.header.present && line <= report.header.linesBeforeDocument)
        return std::nullopt;
    return line - report.header.linesBeforeDocument;
}

QString place(const Report &report, qint64 line)
{
    // The report keeps its own header type, so the fields are copied one by one; a field that
    // placeOfLine comes to need must be copied here too.
    reception::ReplyHeader header;
    header.present = report.header.present;
    header.ended = report.header.ended;
    header.linesBeforeDocument = report.header.linesBeforeDocument;
    const QString where = reception::placeOfLine(header, line);
    // The reply line is added only where the two counts differ: inside the header there is no
    // document line, and without a header both numbers are the same.
    if (!documentLine(report, line) || !report.header.present)
        return where;
    return where + QStringLiteral(" (reply line %1)").arg(line);
}

void error(Report &report, const QString &kind, std::optional<qint64> line, const QString &text)
{
    add(report, Finding::Severity::Error, kind, line, text);
}

void note(Report &report, const QString &kind, std::optional<qint64> line, const QString &text)
{
    add(report, Finding::Severity::Note, kind, line, text);
}

} // namespace findingtext
