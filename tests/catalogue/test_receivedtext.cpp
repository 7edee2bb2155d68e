// What the parse is handed of the received text, and how the reply's lines
// are named for the webmaster: the server's header, the lines of binfo.txt,
// the server's answer when the list never came.

#include "catalogue/reception.h"

#include <QtTest>

namespace {

// Seventeen characters, so 19 with CR LF and 18 with a line feed alone; the lengths in the rows
// count them.
const QString marker = QStringLiteral("---END OF FILE---");

// `length` characters: a list of dots, then the marker's line, then `after`.
QString listOf(qsizetype length, const QString &markerLine, const QString &after)
{
    // `length` takes in the marker's line: 100 with the CR LF marker is 81 dots and 19 characters.
    // A length below the marker line's own would give no dots and a text longer than asked for.
    return QString(length - markerLine.size(), u'.') + markerLine + after;
}

} // namespace

// QtTest fills each test slot from the slot of the same name plus _data, so the two must be
// renamed together.
class TestReceivedText : public QObject {
    Q_OBJECT

private slots:
    void documentText_data();
    void documentText();
    void placeOfLine_data();
    void placeOfLine();
    void unfinishedListError_data();
    void unfinishedListError();
};

void TestReceivedText::documentText_data()
{
    QTest::addColumn<QString>("received");
    // QtTest checks each value against its column's type, which is why the rows write
    // qsizetype(...) and not a bare int.
    QTest::addColumn<qsizetype>("parsed"); // characters handed to the parse, from the first
    const QString markerLine = marker + QStringLiteral("\r\n");
    QTest::newRow("32,766 in all: whole") << listOf(32766, markerLine, QString()) << qsizetype(32766);
    QTest::newRow("short list, short footer: whole")
        << listOf(100, markerLine, QStringLiteral("footer\r\n")) << qsizetype(108);
    // The cut falls after the marker's line break: of 32,766 + 4,030 = 36,796 characters the first
    // 32,766 stay.
    QTest::newRow("marker line ends at 32,766, a footer after: cut there")
        << listOf(32766, markerLine, QString(4030, u'f')) << qsizetype(32766);
    QTest::newRow("marker line ends at 32,706, a footer after: cut there")
        << listOf(32706, markerLine, QString(4030, u'f')) << qsizetype(32706);
    // The marker's line ends at 32,767 here, so the footer's one character stays too, 32,768 in
    // all.
    QTest::newRow("one character past: whole")
        << listOf(32767, markerLine, QStringLiteral("f")) << qsizetype(32768);
    QTest::newRow("a marker line with a line feed alone")
        << listOf(32000, marker + QStringLiteral("\n"), QString(1000, u'f')) << qsizetype(32000);
    // Without a line break right after it the marker ends nothing, and all 33,000 characters stay.
    QTest::newRow("the footer on the marker's own line: whole")
        << listOf(32000, marker, QString(1000, u'f')) << qsizetype(33000);
    QTest::newRow("no marker: whole") << QString(40000, u'.') << qsizetype(40000);
    // The first marker ends the list, as it ended the reception.
    QTest::newRow("a second marker in the footer")
        << listOf(32000, markerLine, QString(1000, u'f') + markerLine) << qsizetype(32000);
}

void TestReceivedText::documentText()
{
    QFETCH(QString, received);
    QFETCH(qsizetype, parsed);
    // first() must not be asked for more than the text holds, so `parsed` may not exceed the
    // length a row builds.
    QCOMPARE(reception::documentText(received), received.first(parsed));
}

void TestReceivedText::placeOfLine_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("place");
    const QString six = QStringLiteral("HTTP/1.0 200 OK\r\nServer: s\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\nLast updated\r\n");
    QTest::newRow("six before the document, reply line 12") << six << qint64(12) << "binfo.txt line 6";
    QTest::newRow("the document's first line") << six << qint64(7) << "binfo.txt line 1";
    QTest::newRow("the blank line ends the header") << six << qint64(6) << "reply line 6, in the server's header";
    QTest::newRow("the status line") << six << qint64(1) << "reply line 1, in the server's header";
    QTest::newRow("a blank line of a line feed alone")
        << QStringLiteral("HTTP/1.1 200 OK\nServer: s\n\nLast updated\n") << qint64(5) << "binfo.txt line 2";
    // The blank line here ends no header, as no status line opened one, so nothing is subtracted.
    QTest::newRow("no status line: the reply is the file")
        << QStringLiteral("Korvessa\r\n\r\nLast updated\r\n") << qint64(12) << "binfo.txt line 12";
    const QString endless = QStringLiteral("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\nG: 7\r\n");
    QTest::newRow("a header that never ends") << endless << qint64(8) << "reply line 8, in the server's header";
    QTest::newRow("past a header that never ends") << endless << qint64(9) << "binfo.txt line 1";
}

void TestReceivedText::placeOfLine()
{
    QFETCH(QString, reply);
    QFETCH(qint64, line);
    QFETCH(QString, place);
    QCOMPARE(reception::placeOfLine(reception::replyHeader(reply), line), place);
}

void TestReceivedText::unfinishedListError_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("error");
    // The tested call passes reception::CutShortError, so this wording and that one must agree.
    const QString cutShort = QStringLiteral("The battle list was cut short.");
    QTest::newRow("404") << "HTTP/1.1 404 Not Found\r\n\r\n<html>" << "the server answered 404 Not Found.";
    // "500 " and 53 letters are 57 characters, three dots make 60, and the fourth dot is the
    // sentence's full stop.
    QTest::newRow("500 with a long reason")
        << QStringLiteral("HTTP/1.0 500 ") + QString(100, u'x') + QStringLiteral("\r\n")
        << QStringLiteral("the server answered 500 ") + QString(53, u'x') + QStringLiteral("....");
    QTest::newRow("200") << "HTTP/1.0 200 OK\r\n\r\nLast updated" << cutShort;
    QTest::newRow("299 is 2xx") << "HTTP/1.0 299 Odd\r\n" << cutShort;
    QTest::newRow("300 is not") << "HTTP/1.0 300 Multiple Choices\r\n" << "the server answered 300 Multiple Choices.";
    QTest::newRow("no status line") << "<html>404</html>" << cutShort;
    QTest::newRow("nothing at all") << "" << cutShort;
    // Taking just the first three digits would read this as a 404.
    QTest::newRow("four digits are no status") << "HTTP/1.0 4040 Nope\r\n" << cutShort;
}

void TestReceivedText::unfinishedListError()
{
    QFETCH(QString, received);
    QFETCH(QString, error);
    QCOMPARE(reception::unfinishedListError(received, reception::CutShortError), error);
}

// Runs without a display. The moc file is included because the Q_OBJECT class is defined in this
// .cpp.
QTEST_GUILESS_MAIN(TestReceivedText)
#include "test_receivedtext.moc"
