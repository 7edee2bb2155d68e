/*
 * Runs the main window against a scripted local server and checks what it shows as a battle list
 * arrives whole, in pieces, broken or not at all. Apart from the refused connection and the direct
 * parse, each test creates the server, opens the window on its address, waits for the request,
 * then sends bytes and watches the window. The server has to come first, because its address is a
 * setting the window is built with. Arrivals are kept apart by waiting for the status text of one
 * before sending the next. The window's receive buffer, status label, number list and catalogue
 * are then compared with the expected result.
 */
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "support/battledocuments.h"
#include "support/panelpicture.h"
#include "support/programfolder.h"
#include "support/scriptedserver.h"

#include <QLabel>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The status label's colour tells the outcome: green while a connection or a finished download is
// in good order, red once an error is shown. Several tests wait on red because the exact error
// text is not fixed.
const QColor Olive(128, 128, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

// Each division lists a number of battles of its own, and the same number in
// two divisions holds different battles.
QByteArray fourDivisionReply()
{
    // The fields are slot, division, title, creator, rating, Vega and plot. Halcyne has one
    // battle, Umbrel two, Ferros three and Solmarch four, so a list filled from the wrong division
    // already shows in the count.
    return battleReply("2026-12-22 20:15", {"1|Halcyne|Dawn Patrol|Ana Vey|5|Escort|Guard the convoy.",
                                            "1|Umbrel|Shadow Run|Tor Kell|3|Recon|Scan the nebula.",
                                            "2|Umbrel|Cold Drift|Tor Kell|2|Patrol|Sweep the belt.",
                                            "1|Ferros|Iron Gate|Vel Ossa|4|Strike|Break the blockade.",
                                            "2|Ferros|Forge Fire|Vel Ossa|3|Defend|Hold the forge.",
                                            "3|Ferros|Slag Run|Mira Quen|1|Escort|Bring the ore home.",
                                            "1|Solmarch|Last Watch|Dane Orr|5|Recon|Watch the gate.",
                                            "2|Solmarch|Salt Road|Dane Orr|4|Strike|Cut the road.",
                                            "3|Solmarch|Grey Tide|Ivo Brand|2|Defend|Turn the tide.",
                                            "4|Solmarch|Ember Field|Ivo Brand|3|Patrol|Cross the field."});
}

// Gives the visible texts in row order, so that a comparison catches a wrong order or a duplicate
// as well as a wrong count.
QStringList entriesOf(const BattleNumberList *list)
{
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries << list->item(row)->text();
    return entries;
}

} // namespace

// Qt Test runs the private slots as tests, feeds a test from the slot of the same name ending in
// _data, and calls cleanup after each data row, also when the row failed.
class TestReception : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void requestBytes();
    void oneArrival();
    void severalArrivalsShowTheirOwnCounts();
    void textAfterTheMarkerIsKept();
    void markerSplitAcrossArrivals_data();
    void markerSplitAcrossArrivals();
    void oneByteAtATime();
    void errorAfterSomeData();
    void resetMidDocument();
    void closeBeforeTheMarker_data();
    void closeBeforeTheMarker();
    void errorPageTooLongForAList();
    void footerAfterAFullList_data();
    void footerAfterAFullList();
    void breachNamedByTheLineOfBinfoTxt_data();
    void breachNamedByTheLineOfBinfoTxt();
    void connectionRefused();
    void serverThatNeverAnswers();
    void longReplyWithoutMarkerIsCutShort();
    void documentBreakingALimit();
    void divisionChosenWhileTheListArrives_data();
    void divisionChosenWhileTheListArrives();
    void noDivisionSelectedWhenTheParseEnds();

private:
    // Expects m_server to exist already when the setting is the server's own. The returned pointer
    // stays owned by m_window and is dead after cleanup.
    frmMain *start(const QString &setting);
    QString status() const { return m_window->lblStatus->text(); }
    // Reads the colour from the label's palette, so the status has to be coloured through the
    // palette for these tests to see it.
    QColor statusColour() const { return m_window->lblStatus->palette().color(QPalette::WindowText); }

    // Members are destroyed in reverse order: the window goes before the server it talks to and
    // the folder it was given.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<frmMain> m_window;
};

frmMain *TestReception::start(const QString &setting)
{
    // The folder is made first because the window's setup takes its path. Form_Load comes before
    // show, since the first showing selects a division and the form has to be loaded by then.
    m_folder = std::make_unique<ProgramFolder>();
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(setting)});
    m_window->Form_Load();
    m_window->show();
    return m_window.get();
}

void TestReception::cleanup()
{
    // The window is dropped while its server and folder still exist, so closing down never meets a
    // missing one. Resetting an empty pointer does nothing, which covers the tests that made no
    // server.
    m_window.reset();
    m_server.reset();
    m_folder.reset();
}

void TestReception::requestBytes()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // The request is compared byte for byte: the request line carries the absolute address, host
    // and port included, and an added or reordered header would fail here.
    QCOMPARE(m_server->received(), QByteArray("GET http://" + m_server->setting().toLatin1()
                                              + "/~tavik/binfo.txt HTTP/1.0\r\n"
                                                "Accept: */*\r\nAccept: text/html\r\n\r\n"));
    // Nothing has been sent back yet, so the status has to rest at the request stage.
    QCOMPARE(status(), QStringLiteral("Connected, sending request..."));
    QCOMPARE(statusColour(), Green);
}

void TestReception::oneArrival()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // The list stays closed to the user until a document has been parsed.
    QVERIFY(!m_window->lstBatNum->isEnabled());
    m_server->send(sampleReply());
    // QTRY_COMPARE runs the event loop while it waits, which is what lets the window's socket
    // deliver the reply.
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(statusColour(), Green);
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("2026-12-20 18:30"));
    QVERIFY(m_window->lstBatNum->isEnabled());
    // HN was selected when the window was first shown; the parse refilled it.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
    QCOMPARE(m_window->lstBatNum->count(), 2);
    // The reply carries µ as one Latin-1 byte, while this source file is UTF-8, hence the two
    // different conversions here and in the buffer check below.
    QCOMPARE(m_window->catalogue.table(DivisionId::UM).records[1].Plot, QString::fromUtf8("Scan the µnebula."));
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(sampleReply()));
}

void TestReception::severalArrivalsShowTheirOwnCounts()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    // The status has to appear before the next send. Two writes in a row could reach the window as
    // one arrival of 150 bytes, and neither expected count would be seen.
    m_server->send(reply.first(100));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 100 bytes..."));
    m_server->send(reply.sliced(100, 50));
    // The count is that of the latest arrival, 50, and not the running total of 150.
    QTRY_COMPARE(status(), QStringLiteral("Downloading 50 bytes..."));
    // Without the end marker nothing is parsed, so the list is still empty and disabled.
    QVERIFY(m_window->lstBatNum->count() == 0 && !m_window->lstBatNum->isEnabled());
    m_server->send(reply.sliced(150));
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
}

void TestReception::textAfterTheMarkerIsKept()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // An empty battle list and a stamp that is no date still make a complete document; the marker
    // alone decides that the data is in.
    const QByteArray reply = battleReply("stamp", {}, "trailing words");
    m_server->send(reply);
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    // Text that came in the same arrival as the marker stays in the buffer, although the document
    // ends at the marker.
    QVERIFY(m_window->receiveBuffer.endsWith(QStringLiteral("---END OF FILE---\r\ntrailing words")));
}

void TestReception::markerSplitAcrossArrivals_data()
{
    // How many characters of "---END OF FILE---" the first arrival ends with.
    QTest::addColumn<int>("markerHead");
    // The marker has 17 characters, so heads of 1 to 16 cover each place where it can be cut. With
    // 0 or 17 it would arrive in one piece.
    for (int head = 1; head <= 16; ++head)
        QTest::addRow("%d of 17 before the split", head) << head;
}

void TestReception::markerSplitAcrossArrivals()
{
    QFETCH(int, markerHead);
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    // Counts from the start of the reply: with a head of 3, the first arrival ends in "---" and
    // the second begins with "END".
    const qsizetype split = reply.indexOf("---END OF FILE---") + markerHead;
    m_server->send(reply.first(split));
    // Shows that the first part was taken in by itself, so the marker can be found only by
    // searching the joined text and not the latest arrival.
    QTRY_COMPARE(status(), QStringLiteral("Downloading %1 bytes...").arg(split));
    QVERIFY(!m_window->lstBatNum->isEnabled());
    m_server->send(reply.sliced(split));
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(reply));
}

void TestReception::oneByteAtATime()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    for (char byte : reply) {
        m_server->send(QByteArray(1, byte));
        // Runs the event loop between bytes, so that the window can read them in many small
        // arrivals instead of one large one.
        QTest::qWait(1);
    }
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    // The arrival that completed the marker closed the connection.
    const qsizetype markerEnd = reply.indexOf("---END OF FILE---") + 17;
    // The last dash completes the marker in an arrival of its own, so the line break after it is
    // never added. When the reply comes in one piece, as in oneArrival, the buffer holds that line
    // break too.
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(reply.first(markerEnd)));
    QCOMPARE(m_window->lstBatNum->count(), 2);
}

void TestReception::errorAfterSomeData()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(sampleReply().first(120));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 120 bytes..."));
    m_server.reset(); // the server goes away mid-document
    // Waits on the colour, since the wording after "Error: " is left open here.
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY(status().startsWith(QStringLiteral("Error: ")));
    // The part already received is kept after the error, but it is not parsed: the list stays
    // disabled.
    QCOMPARE(m_window->receiveBuffer.size(), 120);
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::resetMidDocument()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(sampleReply().first(200));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 200 bytes..."));
    m_server->resetConnection();
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    QCOMPARE(m_window->receiveBuffer.size(), 200);
    QVERIFY(!m_window->lstBatNum->isEnabled());
    // The label keeps its starting text, so no date was taken from the unfinished document.
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("never"));
}

void TestReception::closeBeforeTheMarker_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // Shared by the rows where the reply names no failed HTTP status: either the code is 2xx or no
    // code can be read.
    const QString cutShort = QStringLiteral("Error: The battle list was cut short.");
    // An answer other than 2xx is what a webmaster must fix: it is named.
    QTest::newRow("404 page") << QByteArray("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n<p>no such file</p>\r\n")
                              << "Error: the server answered 404 Not Found.";
    QTest::newRow("503, HTTP/1.0") << QByteArray("HTTP/1.0 503 Service Unavailable\r\n\r\n")
                                   << "Error: the server answered 503 Service Unavailable.";
    // With no reason phrase the message ends right after the code, without a stray blank before
    // the full stop.
    QTest::newRow("301 without a reason") << QByteArray("HTTP/1.1 301\r\nLocation: https://x/\r\n\r\n")
                                          << "Error: the server answered 301.";
    // The status line counts as complete at a bare line feed; neither a carriage return nor the
    // end of the header is needed.
    QTest::newRow("status line cut at its first line feed") << QByteArray("HTTP/1.1 410 Gone\n")
                                                            << "Error: the server answered 410 Gone.";
    QTest::newRow("200, then the close") << sampleReply().first(150) << cutShort;
    // The whole 2xx range counts as success, not just 200, so what is reported is the missing
    // marker.
    QTest::newRow("204 is 2xx") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << cutShort;
    // The 404 in the page's text must not be taken for a status, because the reply does not begin
    // with an HTTP status line.
    QTest::newRow("no status line") << QByteArray("<html>404</html>\r\n") << cutShort;
    QTest::newRow("a status line that is none") << QByteArray("HTTP/1.1 ABC Broken\r\n\r\n") << cutShort;
}

void TestReception::closeBeforeTheMarker()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(reply);
    // The buffer holds one character per byte, so the sizes can be compared directly. Closing
    // after this point means the window judges the complete reply.
    QTRY_VERIFY(m_window->receiveBuffer.size() == reply.size());
    m_server->closeConnection();
    QTRY_COMPARE(status(), shown);
    QCOMPARE(statusColour(), Red);
    QVERIFY(!m_window->lstBatNum->isEnabled());
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("never"));
}

void TestReception::errorPageTooLongForAList()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // The reply is 26 + 40,000 = 40,026 characters, over the 32,766 allowed, and has no marker.
    // The server's status takes precedence over the "too long" message, and it is shown without
    // the connection being closed by the server.
    m_server->send("HTTP/1.1 404 Not Found\r\n\r\n" + QByteArray(40000, 'x'));
    QTRY_COMPARE(status(), QStringLiteral("Error: the server answered 404 Not Found."));
    QCOMPARE(statusColour(), Red);
}

void TestReception::connectionRefused()
{
    // Port 0 lets the system pick a free port. The number is read before closing, because a server
    // that is not listening reports port 0.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    // No scripted server is made here, so there is no request to wait for.
    start(QStringLiteral("127.0.0.1:%1").arg(port));
    QTRY_COMPARE(statusColour(), Red);
    QCOMPARE(status(), QStringLiteral("Error: Connection refused"));
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::serverThatNeverAnswers()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // Keeps the event loop running, so that a status change with no reply behind it would have
    // time to show.
    QTest::qWait(300);
    QCOMPARE(status(), QStringLiteral("Connected, sending request..."));
    QCOMPARE(statusColour(), Green);
    // The window still answers: a division can be chosen meanwhile.
    m_window->optBTypeUM->click();
    // A selected division with nothing in it counts as 0, unlike the blank count shown when no
    // division is selected.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
}

void TestReception::longReplyWithoutMarkerIsCutShort()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // With its line feed each line is 1,024 bytes, so 1,024 of them make 1,048,576.
    const QByteArray line(1023, 'x');
    for (int i = 0; i < 1024; ++i) // 1 MB, no marker
        m_server->send(line + "\n");
#ifdef Q_OS_WIN
    // Under Wine the bytes come across in fuller packets than on Linux: an
    // arrival can be all that the window's socket holds.
    int arrival = 0;
    // getsockopt takes the size of the buffer here and writes back the size it used, so it needs a
    // variable.
    int size = sizeof arrival;
    QCOMPARE(::getsockopt(SOCKET(m_window->Winsock->socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                          reinterpret_cast<char *>(&arrival), &size),
             0);
    // Keeps the size check below meaningful: at most 32,766 + 524,288 = 557,054 characters are
    // then tolerated, well short of the 1,048,576 sent, so a window that read everything would
    // fail.
    QVERIFY2(arrival < 512 * 1024, qPrintable(QString::number(arrival)));
#else
    // A fixed allowance for one arrival: the buffer has to stay under 32,766 + 70,000 = 102,766
    // characters.
    const int arrival = 70000;
#endif
    QTRY_COMPARE(statusColour(), Red);
    QCOMPARE(status(), QStringLiteral("Error: The battle list is too long."));
    // Reading stopped soon after the limit: the buffer holds at most one more arrival.
    QVERIFY2(m_window->receiveBuffer.size() < 32766 + arrival, qPrintable(QString::number(m_window->receiveBuffer.size())));
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::documentBreakingALimit()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    // The first battle is valid and the second has a slot that is no number. The marker is
    // present, so the document is parsed and the fault is found on the way.
    m_server->send(battleReply("2026-12-21 07:00", {"1|Halcyne|Good|a|b|c|d", "x|Halcyne|Bad slot|a|b|c|d"}));
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    // What came before the breach stays, and the list agrees with it.
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("2026-12-21 07:00"));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("1 battles"));
    // The list opens in spite of the error, unlike after a reply without the marker, because the
    // battles read so far can be chosen.
    QVERIFY(m_window->lstBatNum->isEnabled());
}

// A list at the most a document can be, and a host's footer after it: the
// same battles whether the footer comes with the marker or after it.
void TestReception::footerAfterAFullList_data()
{
    QTest::addColumn<bool>("oneWrite");
    QTest::addColumn<int>("footerLength");
    // Together 32,766 + 4,030 = 36,796 characters are sent, so this passes only if the footer is
    // left out of the document's length.
    QTest::newRow("one write, 4,030-character footer") << true << 4030;
    QTest::newRow("two writes, 4,030-character footer") << false << 4030;
    // The smallest excess: 32,767 characters in all, one over the limit. The footer is then just
    // its line feed.
    QTest::newRow("one write, 1-character footer") << true << 1;
}

void TestReception::footerAfterAFullList()
{
    QFETCH(bool, oneWrite);
    QFETCH(int, footerLength);
    // 150 Halcyne battles, padded in the title line to exactly 32,766 characters.
    QList<QByteArray> lines;
    // Slots run up to 150, the highest number the parser accepts, so the list is full in battles
    // as well as in characters.
    for (int slot = 1; slot <= 150; ++slot)
        lines << QByteArray::number(slot) + "|Halcyne|Title|Creator|5|Vega|Plot";
    QByteArray list = battleReply("2026-12-20 18:30", lines);
    // "Korvessa battle list" is 20 characters long, so the dots go in right behind it and no line
    // is added. The padding is worked out from the size before the insertion, and the next check
    // confirms the total.
    list.insert(list.indexOf("Korvessa battle list") + 20, QByteArray(32766 - list.size(), '.'));
    QCOMPARE(list.size(), 32766);
    QVERIFY(list.endsWith("---END OF FILE---\r\n"));
    // The line feed is part of the footer's length, hence one character fewer of filler.
    const QByteArray footer = QByteArray(footerLength - 1, 'f') + '\n';

    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    if (oneWrite) {
        m_server->send(list + footer);
    } else {
        m_server->send(list);
        // The document has to be finished before the footer is sent, or both could arrive together
        // and this row would repeat the single write.
        QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
        m_server->send(footer);
        // Gives a late footer time to do harm: the checks below would then see a changed status or
        // a longer buffer.
        QTest::qWait(100);
    }
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(statusColour(), Green);
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("150 battles"));
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("2026-12-20 18:30"));
    // The received text itself is kept whole; in one write the footer (or
    // its start) came with the marker, in two it never came.
    QVERIFY(m_window->receiveBuffer.startsWith(QString::fromLatin1(list)));
    if (oneWrite)
        QVERIFY2(m_window->receiveBuffer.size() > 32766, qPrintable(QString::number(m_window->receiveBuffer.size())));
    else
        QCOMPARE(m_window->receiveBuffer.size(), 32766);
}

// Where a limit breaks, named as the webmaster's editor numbers binfo.txt.
void TestReception::breachNamedByTheLineOfBinfoTxt_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    const QByteArray document("Last updated:  2026-12-21 07:00\r\nKorvessa\r\n3\r\n1|Halcyne|A|b|c|d|e\r\n"
                              "2|Halcyne|B|b|c|d|e\r\nx|Halcyne|Bad|b|c|d|e\r\n---END OF FILE---\r\n");
    // Reply line 12 is the sixth line of the file.
    QTest::newRow("six lines before the document")
        << "HTTP/1.0 200 OK\r\nServer: s\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"
           "Connection: close\r\n\r\n" + document
        << "Error: binfo.txt line 6: slot \"x\" is not a number from 0 to 150";
    // The six lines in front are no HTTP header, so they count as part of the file and nothing is
    // subtracted from 12.
    QTest::newRow("no server header") << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n") + document
                                      << "Error: binfo.txt line 12: slot \"x\" is not a number from 0 to 150";
    QTest::newRow("a header that never ends")
        << QByteArray("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nLast updated:  x\r\nF: 6\r\n"
                      "1\r\nx|Halcyne|Bad|b|c|d|e\r\n---END OF FILE---\r\n")
        << "Error: reply line 10, in the server's header: slot \"x\" is not a number from 0 to 150";
    // The length runs from the start of the reply through the marker: 19 for the status line and
    // blank line, 33,000 dots and 17 for the marker make 33,036.
    QTest::newRow("the document's length has no line")
        << "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(33000, '.') + "---END OF FILE---"
        << "Error: the battle list is 33036 characters long, more than the 32766 allowed";
}

void TestReception::breachNamedByTheLineOfBinfoTxt()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(reply);
    QTRY_COMPARE(statusColour(), Red);
    // Compared at once, without waiting: the text has to be in place by the time the colour has
    // turned red.
    QCOMPARE(status(), shown);
}

void TestReception::divisionChosenWhileTheListArrives_data()
{
    // Holds the button's object name, because the test looks the button up with findChild.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("battle");
    QTest::addColumn<QString>("panel");
    // In the panel text \r separates the lines. The first × comes only after "Title: ", so the
    // heading and that label share one µ, while each later label has its own.
    QTest::newRow("HN") << "optBTypeHN" << "1 battles" << QStringList{"1"} << 1
                        << QString::fromUtf8("µHalcyne Battle 1\rTitle: ×Dawn Patrol\rµCreator: ×Ana Vey\r"
                                             "µRating: ×5\rµVega: ×Escort\rµPlot: ×Guard the convoy.");
    QTest::newRow("UM") << "optBTypeUM" << "2 battles" << QStringList{"1", "2"} << 2
                        << QString::fromUtf8("µUmbrel Battle 2\rTitle: ×Cold Drift\rµCreator: ×Tor Kell\r"
                                             "µRating: ×2\rµVega: ×Patrol\rµPlot: ×Sweep the belt.");
    QTest::newRow("FRS") << "optBTypeFRS" << "3 battles" << QStringList{"1", "2", "3"} << 3
                         << QString::fromUtf8("µFerros Battle 3\rTitle: ×Slag Run\rµCreator: ×Mira Quen\r"
                                              "µRating: ×1\rµVega: ×Escort\rµPlot: ×Bring the ore home.");
    // Picks battle 3 of 4, so that neither the first nor the last entry is the one shown.
    QTest::newRow("SOLM") << "optBTypeSOLM" << "4 battles" << QStringList{"1", "2", "3", "4"} << 3
                          << QString::fromUtf8("µSolmarch Battle 3\rTitle: ×Grey Tide\rµCreator: ×Ivo Brand\r"
                                               "µRating: ×2\rµVega: ×Defend\rµPlot: ×Turn the tide.");
}

void TestReception::divisionChosenWhileTheListArrives()
{
    QFETCH(QString, option);
    QFETCH(QString, countText);
    QFETCH(QStringList, entries);
    QFETCH(int, battle);
    QFETCH(QString, panel);
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    auto *chosen = m_window->findChild<OptionButton *>(option);
    QVERIFY(chosen);
    // Has to differ from the chosen button. Showing the window already selected optBTypeHN, so
    // clicking that one alone would change nothing.
    OptionButton *other = chosen == m_window->optBTypeHN ? m_window->optBTypeUM : m_window->optBTypeHN;

    const QByteArray reply = fourDivisionReply();
    m_server->send(reply.first(100));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 100 bytes..."));
    // Moving away first makes the second click a real change of division, even when the chosen one
    // was selected from the start.
    other->click();
    chosen->click();
    // The first 100 bytes have not been parsed, so the chosen division is still empty.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
    QCOMPARE(m_window->lstBatNum->count(), 0);

    // The parse refills the list for the division chosen meanwhile.
    m_server->send(reply.sliced(100));
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), countText);
    QCOMPARE(entriesOf(m_window->lstBatNum), entries);

    // Its own click handler lists the same.
    other->click();
    // The round trip through the other division refills the list by the click handler instead of
    // the parse; both ways have to agree.
    chosen->click();
    QCOMPARE(m_window->lblNumBattles->text(), countText);
    QCOMPARE(entriesOf(m_window->lstBatNum), entries);

    // Rows count from 0 and battles from 1, so battle 3 is row 2. This holds because the entries
    // run from 1 without gaps. Setting the row does not count as a click, so the handler is called
    // by hand.
    m_window->lstBatNum->setCurrentRow(battle - 1);
    m_window->lstBatNum_Click();
    // The handler returns once the panel has been typed to its end, so the picture can be compared
    // straight away with the same text rendered alone.
    QCOMPARE(m_window->picBInfo->image(), panelAlone(*m_window, panel));
}

void TestReception::noDivisionSelectedWhenTheParseEnds()
{
    // Before the window is first shown no division is selected.
    m_folder = std::make_unique<ProgramFolder>();
    // start() cannot be used here, because it shows the window and that selects a division. The
    // document is handed to the parser directly, so no server is needed.
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting("127.0.0.1:1")});
    m_window->Form_Load();
    m_window->ParseBattleDocument(QString::fromLatin1(sampleReply()));
    // With no division selected there is no number to show, so the count is blank and not 0,
    // although the parsed document holds battles.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral(" battles"));
    QCOMPARE(m_window->lstBatNum->count(), 0);
    // The parse opens the list whether or not a division is selected.
    QVERIFY(m_window->lstBatNum->isEnabled());
}

// Provides main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReception)
#include "test_reception.moc"
