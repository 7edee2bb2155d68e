#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The reply's lines as the program numbers them: cut at line feeds, counted
// from 1, headers included; a line keeps the carriage return before its line
// feed. Text after the last line feed is one more line.
class ReplyLines {
public:
    explicit ReplyLines(const QString &text);

    qint64 count() const { return m_starts.size(); }
    // Line `number` without its line end (CR LF, LF, or a CR before the text's
    // end); empty past the last line.
    QString line(qint64 number) const;
    // The line that holds the character at `position` (0-based).
    qint64 lineAt(qsizetype position) const;
    // Where line `number` starts (0-based); the text's end past the last line.
    qsizetype startOf(qint64 number) const;
    // Whether line `number` ends with a line feed that no carriage return precedes.
    bool endsInBareLineFeed(qint64 number) const;

private:
    const QString &m_text;
    QList<qsizetype> m_starts;
};

// How many lines the server put before the document: its status and header
// lines and the blank line that ends them.
struct ServerHeader {
    bool present = false;       // line 1 is an HTTP status line
    bool ended = false;         // a blank line ends it
    qint64 linesBeforeDocument = 0;
    QString statusLine;
    std::optional<int> statusCode; // the status line's three digits

    // The value of the first header line named `name` (letter case aside).
    std::optional<QString> field(const ReplyLines &lines, QLatin1StringView name) const;
};

ServerHeader findServerHeader(const QString &text);
