// Runs the real battle-check binary against saved replies, scripted servers,
// the real battle-server and archive sites of its own.

#include "install/scriptedhttpserver.h"
#include "install/tlsserver.h"
#include "install/zipfixture.h"
#include "support/scratchmount.h"
#include "tools/battle-check/commandline.h"
#include "tools/battle-check/report.h"
#include "support/battleserverprocess.h"
#include "support/scriptedserver.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

const QByteArray sixLineHeader = "HTTP/1.0 200 OK\r\nServer: orrim-battle-server\r\nContent-Type: text/plain\r\n"
                                 "Content-Length: 0\r\nConnection: close\r\n\r\n";
// What Debian's nginx 1.22 sends with its stock settings: nine lines and the blank line.
const QByteArray nginxStockHeader = "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nDate: Tue, 22 Dec 2026 05:59:33 GMT\r\n"
                                    "Content-Type: text/plain\r\nContent-Length: 3280\r\n"
                                    "Last-Modified: Tue, 22 Dec 2026 05:59:28 GMT\r\nConnection: close\r\n"
                                    "ETag: \"6b2a11c0-cd0\"\r\nAccept-Ranges: bytes\r\n\r\n";
// What Debian's Apache 2.4 sends with its stock settings: ten lines and the blank line.
const QByteArray apacheStockHeader = "HTTP/1.1 200 OK\r\nDate: Thu, 24 Dec 2026 14:59:03 GMT\r\n"
                                     "Server: Apache/2.4.72 (Debian)\r\nLast-Modified: Thu, 24 Dec 2026 14:58:21 GMT\r\n"
                                     "ETag: \"cd0-6636270411366\"\r\nAccept-Ranges: bytes\r\nContent-Length: 3280\r\n"
                                     "Vary: Accept-Encoding\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n";
// Debian's caddy 2.6 once its recipe's header settings drop the Server line too: four lines and the blank line.
const QByteArray caddyWithoutServerHeader = "HTTP/1.0 200 OK\r\nContent-Length: 3280\r\n"
                                            "Content-Type: text/plain; charset=utf-8\r\n"
                                            "Date: Thu, 24 Dec 2026 15:01:29 GMT\r\n\r\n";
// The stamp is cut out by position, characters 16 to 31. "Last updated:" takes 13 characters and
// the two blanks bring it to 15, so the 16-character stamp starts at 16 and ends at 31. Changing
// the label or the blanks moves the stamp that the reports are expected to quote.
const QByteArray stampLine = "Last updated:  2026-12-20 18:30";
// Held without a line end: document() adds CR LF through crlfLines(), while a few rows append the
// bare marker so that the reply ends without a line feed.
const QByteArray endMarker = "---END OF FILE---";

// The last line gets its CR LF as well, so text made here ends in a line feed. Split at line
// feeds, it has one more, empty line after the last, and several rows rely on that empty line
// being the one read as stamp or battle line. An empty list gives empty text.
QByteArray crlfLines(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return text;
}

// The document: last-update line, a title line, the total, the battle lines, the end marker.
QByteArray document(const QByteArray &total, const QList<QByteArray> &battleLines,
                    const QByteArray &firstLine = stampLine)
{
    return crlfLines(QList<QByteArray>{firstLine, "Korvessa battles", total} + battleLines
                     + QList<QByteArray>{endMarker});
}

// The slot is text, not a number, so that rows can pass what the program must refuse, such as
// "151" or "x". The name must match a division exactly, "Halcyne" for instance, or the line is
// ignored.
QByteArray battle(const QByteArray &slot, const QByteArray &name, const QByteArray &title = "Title")
{
    // Seven fields and so six bars: slot, division, title, creator, rating, vega, plot. A line
    // with fewer bars is written out by hand in its row.
    return slot + "|" + name + "|" + title + "|Creator|3 of 5|Vega|Plot";
}

QByteArray servedDocument(const QByteArray &total, const QList<QByteArray> &battleLines)
{
    return sixLineHeader + document(total, battleLines);
}

// The exit codes the tests expect are 0 for a sound reply, 1 for one with errors and 2 when
// nothing could be checked. The default of -1 is none of them, so a run that timed out can't pass
// for a verdict.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;

    // Tests look for whole lines in this list, so indentation and column padding count in what
    // they expect. Output that ends in a line feed gives an empty last entry.
    QStringList lines() const { return out.split(QLatin1Char('\n')); }
    // The report printed with --json; empty unless the output is one JSON object.
    QJsonObject json() const
    {
        // Output that doesn't parse, as the text report doesn't, becomes an empty object, and so
        // does an array. Reading a key from it then gives a default value instead of failing,
        // which is why tests check for a key or use a default such as -1.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(out.toUtf8(), &error);
        return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
    }
};

QString battleCheck()
{
    // The path is a macro set by the build, so the tests run the binary as a separate process.
    // initTestCase() checks that it can be executed.
    return QStringLiteral(BATTLE_CHECK_PATH);
}

// Waits for a started battle-check, pumping events for in-process servers.
Run finish(QProcess &process, int timeoutMs = 60000)
{
    // The wait runs the event loop. Blocking in QProcess::waitForFinished() instead would keep a
    // server living in this test's own process from sending its reply, and both sides would wait
    // until the time ran out. After the limit the process is killed and a default Run comes back,
    // with exit code -1 and no output.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    // A crash is turned into -1, because the exit code of a crashed process means nothing and
    // could look like one of the expected codes. The output is decoded as UTF-8, so expected texts
    // with letters beyond ASCII compare as characters, not bytes.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// For runs that need no scripted answer during the run: saved replies, bad command lines and
// servers in a process of their own. Tests with a ScriptedServer start the process themselves,
// since they have to act between its request and its end.
Run runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(battleCheck(), arguments);
    return finish(process);
}

// "error limit-breach 11", "note empty-slot -": severity, kind and line of each finding.
QStringList findingsOf(const QJsonObject &report)
{
    // Keeps the order of the report, and the rows compare the list exactly, so the order is part
    // of what is tested: errors before notes, kinds in alphabetical order within each, then rising
    // line numbers.
    QStringList findings;
    for (const QJsonValue &f : report.value("findings").toArray()) {
        const QJsonValue line = f.toObject().value("line");
        // A JSON null, used when a finding belongs to no single line, becomes "-". A key left out
        // altogether is undefined and not null in Qt, so it would show as 0 and fail the
        // comparison instead of passing for "-".
        findings << f.toObject().value("severity").toString() + " " + f.toObject().value("kind").toString() + " "
                        + (line.isNull() ? QStringLiteral("-") : QString::number(line.toInt()));
    }
    return findings;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so a test can name morv/battles/HN1.zip below a site
    // folder that doesn't have them yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Replaces a file of that name and reports a short write as failure. The file is closed when
    // the function returns, so a battle-check started afterwards reads the whole content.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 15 bytes repeated 40 times, 600 bytes in all: long enough for a row to change a byte inside an
// entry's data or to cut the archive in half.
const QByteArray missionData = QByteArray("mission bytes\r\n").repeated(40);

QByteArray storedPair()
{
    return makeZip({zipFile("B1M1.TIE", missionData), zipFile("README.TXT", "Battle 1\r\n")}, false);
}

} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase() first, and calls a
// slot named with _data to fill the table for the slot without that ending, which then runs once
// for each row. The rows share one temporary folder and one file counter, and the sound archives
// set up at the start, but no row depends on another's result.
class TestBattleCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void demoSiteOverBattleServerIsSound();
    void sendsTheProgramsRequest();
    void findings_data();
    void findings();
    void status_data();
    void status();
    void reception_data();
    void reception();
    void slowServerIsTimed();
    void unreachableServer();
    void badCommandLines_data();
    void badCommandLines();
    void serverArguments_data();
    void serverArguments();
    void bareHostIsChecked();
    void requestLineOfTheSetting_data();
    void requestLineOfTheSetting();
    void footerAfterAFullList();
    void archivesInAFolder_data();
    void archivesInAFolder();
    void archivesFetchedFromTheServer();
    void archivesFetchedAsTheInstallerFetches_data();
    void archivesFetchedAsTheInstallerFetches();
    void judgesNamesAsPkunzipDoes_data();
    void judgesNamesAsPkunzipDoes();

private:
    // Returns the path of a new file holding the bytes, to be passed to battle-check in place of a
    // server address.
    QString savedReply(const QByteArray &reply);

    // Holds the saved replies, the site folders and the folders for downloads. QTemporaryDir
    // removes it with its content when the test object goes.
    QTemporaryDir m_dir;
    QString m_site; // sound archives for the battles the scripted replies list
    // One counter numbers replies, site folders and temporary folders alike. It is raised before
    // each use, so no name repeats within a run and no row finds what an earlier one left.
    int m_files = 0;
};

void TestBattleCheck::initTestCase()
{
    // When a check in initTestCase() fails, QtTest runs none of the other tests, so they can take
    // the folder, the archives and the binary for granted.
    QVERIFY(m_dir.isValid());
    m_site = m_dir.filePath(QStringLiteral("site"));
    // Archives are named by the division's short code and the slot: HN1 is Halcyne slot 1, FRS1 is
    // Ferros slot 1. These two cover the single battles that the scripted servers list. A reply
    // listing another battle gets an archive-missing error when checked against this folder.
    for (const char *battle : {"HN1", "FRS1"})
        QVERIFY(writeFile(m_site + QStringLiteral("/morv/battles/%1.zip").arg(battle), storedPair()));
    QVERIFY2(QFileInfo(battleCheck()).isExecutable(), qPrintable(battleCheck()));
}

// Each call writes a new file, even for bytes saved before, so two runs on the same reply use two
// paths.
QString TestBattleCheck::savedReply(const QByteArray &reply)
{
    // The counter goes up before its value is used, so the first file is reply1.txt unless another
    // test has already drawn a number from it.
    const QString path = m_dir.filePath(QStringLiteral("reply%1.txt").arg(++m_files));
    if (!writeFile(path, reply))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestBattleCheck::demoSiteOverBattleServerIsSound()
{
    BattleServerProcess server(QStringLiteral(BATTLE_SERVER_PATH), QStringLiteral(ORRIM_DEMO_SITE_DIR));
    // Port 0 can't be connected to, so the test stops here rather than fail later with a less
    // telling message.
    QVERIFY(server.port() != 0);

    const Run text = runCheck({server.url()});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.lines();
    for (const char *expected :
         {"  Status line: Data retrieved.", "  Last update: \"2026-12-20 18:30\" (characters 16 to 31 of line 7)",
          "  Battle total: 22 (line 9): lines 10 to 31 are read as battle lines", "  Halcyne (HN): 5 battles",
          "  Umbrel (UM): 12 battles", "     12  Ember Watch (binfo.txt line 20, reply line 26)", "  Ferros (FRS): 3 battles",
          "  Solmarch (SOLM): 2 battles", "      2  Crown of Embers (binfo.txt line 25, reply line 31)",
          "  HN1     lands in mission as: README.TXT, B1M1.TIE, B1M2.TIE",
          "  UM12    lands in mission as: README.TXT, B12M1.TIE", "Result: 0 errors, 0 notes: sound."})
        QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);

    // A second run against the same server, which has to answer the whole round of requests again.
    // The text report above fixes the wording, this one the machine-readable values.
    const Run json = runCheck({QStringLiteral("--json"), server.url()});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject report = json.json();
    // The default of -1 matters: with a plain toInt() a report without this key, or output that
    // isn't JSON, would read as 0 errors and pass.
    QCOMPARE(report.value("errors").toInt(-1), 0);
    QCOMPARE(report.value("notes").toInt(-1), 0);
    QCOMPARE(report.value("reply").toObject().value("linesBeforeDocument").toInt(), 6);
    const QJsonArray archives = report.value("archives").toArray();
    // Checked before the loop and before first(): an empty list would let the loop pass without
    // comparing anything, and first() needs an element.
    QCOMPARE(archives.size(), 22);
    for (const QJsonValue &archive : archives)
        QCOMPARE(archive.toObject().value("outcome").toString(), QStringLiteral("sound"));
    // No --site was given, so the archive's location must be an address on the server that was
    // asked, below the same /~tavik/ folder as the list.
    QCOMPARE(archives.first().toObject().value("location").toString(),
             server.url() + QStringLiteral("/~tavik/morv/battles/HN1.zip"));
}

// Compares the request with the expected one byte for byte, then ends the reading by the marker
// alone while the connection stays open. It also checks that the report tells the user which
// server setting was tested.
void TestBattleCheck::sendsTheProgramsRequest()
{
    ScriptedServer server;
    QProcess process;
    // The archives come from a folder: the scripted server answers one request only.
    process.start(battleCheck(), {QStringLiteral("--site"), m_site, QStringLiteral("http://") + server.setting()});
    QVERIFY(server.waitForRequest(10000));
    // The request line carries the full address and HTTP/1.0, two Accept lines follow, and there
    // is no Host line. A server with several sites can therefore go by the request line alone, so
    // the host and port text in it must be exactly the setting's.
    QCOMPARE(server.received(), QByteArray("GET http://" + server.setting().toLatin1()
                                           + "/~tavik/binfo.txt HTTP/1.0\r\n"
                                             "Accept: */*\r\nAccept: text/html\r\n\r\n"));
    server.send(servedDocument("1", {battle("1", "Halcyne", "Only One")}));
    // No close: the end marker alone ends the reading.
    const Run run = finish(process);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.lines();
    QVERIFY(lines.contains(QStringLiteral("      1  Only One (binfo.txt line 4, reply line 10)")));
    // Which server it asked, and that the program must name it alike.
    const QString port = QString::number(server.port());
    // One call of arg() replaces all the %1 marks, so the port appears alike in the place asked,
    // the request line and the quoted setting.
    QVERIFY2(lines.contains(QStringLiteral("Asked 127.0.0.1, port %1, with the request line \"GET "
                                           "http://127.0.0.1:%1/~tavik/binfo.txt HTTP/1.0\", which a program built "
                                           "with the battle server setting \"127.0.0.1:%1\" sends (scripts/package "
                                           "--server, ORRIM_BATTLE_SERVER).")
                                .arg(port)),
             qPrintable(run.out));
    QVERIFY2(lines.contains(QStringLiteral("The program's setting must be this same text: the request line names "
                                           "it, and a server with several sites picks one by it.")),
             qPrintable(run.out));
}

// Each row holds a reply, the exit code, the complete list of findings and some lines that the
// text report must contain. The exit code is 1 in just those rows whose findings include an error;
// notes leave it at 0. The replies are read from files without --site, so battles listed here
// bring no findings about archives.
void TestBattleCheck::findings_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QStringList>("textLines");

    const QByteArray hn1 = battle("1", "Halcyne", "First");
    const QByteArray hn2 = battle("2", "Halcyne", "Second");

    QTest::newRow("sound document")
        << servedDocument("3", {hn1, hn2, battle("1", "Umbrel", "Dark")}) << 0 << QStringList{}
        << QStringList{"  Last update: \"2026-12-20 18:30\" (characters 16 to 31 of line 7)",
                       "  Battle total: 3 (line 9): lines 10 to 12 are read as battle lines",
                       "  Halcyne (HN): 2 battles", "      2  Second (binfo.txt line 5, reply line 11)", "  Umbrel (UM): 1 battle",
                       "  Ferros (FRS): 0 battles", "Result: 0 errors, 0 notes: sound.",
                       "The server puts 6 lines before the document (5 header lines and the blank line): the "
                       "document's line 1 is reply line 7, so the document must start with its last-update line; "
                       "its battle total is its line 3."};

    QTest::newRow("slot 151 stops the reading at its line")
        << servedDocument("3", {hn1, battle("151", "Umbrel"), hn2}) << 1 << QStringList{"error limit-breach 11"}
        << QStringList{"  Status line: Error: binfo.txt line 5: slot \"151\" is not a number from 0 to 150",
                       "  Halcyne (HN): 1 battle", "  Umbrel (UM): 0 battles",
                       "Result: 1 error, 0 notes: fix the errors above."};

    // The base for both length rows. The filler is as long as the limit minus this size, so the
    // result has the wanted length whatever the header and document measure.
    const QByteArray shortEnough = servedDocument("1", {hn1});
    QByteArray longest = shortEnough;
    // The filler goes into the title line, in front of "Korvessa", because that line isn't
    // interpreted. No line end is added, so stamp, total and battle keep their line numbers and
    // length is the one thing tested: 32,766 characters, the longest that is read.
    longest.insert(longest.indexOf("Korvessa"), QByteArray(32766 - shortEnough.size(), 'x'));
    QTest::newRow("32,766 characters are read") << longest << 0 << QStringList{}
                                                << QStringList{"  Halcyne (HN): 1 battle"};
    QByteArray tooLong = shortEnough;
    // One character more than the row above, and the whole reply is refused: no stamp is taken and
    // no battle listed. The fault belongs to no single line, hence the "-".
    tooLong.insert(tooLong.indexOf("Korvessa"), QByteArray(32767 - shortEnough.size(), 'x'));
    QTest::newRow("32,767 characters are refused whole")
        << tooLong << 1 << QStringList{"error limit-breach -"}
        << QStringList{"  Last update: unchanged, the program takes no stamp from this reply",
                       "  Halcyne (HN): 0 battles"};

    QTest::newRow("no end marker")
        << sixLineHeader + crlfLines({stampLine, "Korvessa battles", "1", hn1}) << 1
        << QStringList{"error no-end-marker -"}
        << QStringList{"  Status line: Error: The battle list was cut short.",
                       "    10          4  1|Halcyne|First|Creator|3 of 5|Vega|Plot",
                       "  The program does not read the list: the stamp stays as it was and the battle list stays "
                       "empty."};
    // 33,000 filler characters take the text past the longest list before a marker is seen. The
    // finding is the same as for a reply cut short, but members see another status, "too long".
    QTest::newRow("no end marker within the longest document")
        << sixLineHeader + crlfLines({stampLine, "Korvessa battles", "1"}) + QByteArray(33000, 'x') << 1
        << QStringList{"error no-end-marker -"}
        << QStringList{"  Status line: Error: The battle list is too long."};

    QTest::newRow("stock nginx: ten lines before the document")
        << nginxStockHeader + document("2", {hn1, hn2}) << 1
        << QStringList{"error stamp-in-header 7", "error total-zero 9", "error unread-battle 14",
                       "error unread-battle 15"}
        << QStringList{"  Last update: \"se\" (characters 16 to 31 of line 7)",
                       "  Battle total: 0 (line 9): no line is read as a battle line",
                       "     7             Connection: close                                   <- stamp \"se\"",
                       "     9             Accept-Ranges: bytes                                <- battle total 0",
                       "    11          1  Last updated:  2026-12-20 18:30                     <- document line 1",
                       "The server puts 10 lines before the document (9 header lines and the blank line): reply "
                       "line 7 lies inside the server's header, and no document can put its stamp there. The "
                       "server's header must shrink to six lines or fewer (five header lines and the blank line). "
                       "The Server line \"nginx/1.22.1\" names nginx: site-recipes/nginx/ holds the settings that "
                       "give its reply six lines.",
                       "Header lines to remove (4):", "     5  Content-Length: 3280",
                       "     6  Last-Modified: Tue, 22 Dec 2026 05:59:28 GMT", "     8  ETag: \"6b2a11c0-cd0\"",
                       "     9  Accept-Ranges: bytes",
                       "  binfo.txt line 4 (reply line 14): members never see this battle, Halcyne slot 1 \"First\": the battle total 0 lets "
                       "the program read no battle line"};
    QTest::newRow("stock Apache: eleven lines before the document")
        << apacheStockHeader + document("2", {hn1, hn2}) << 1
        << QStringList{"error stamp-in-header 7", "error total-zero 9", "error unread-battle 15", "error unread-battle 16"}
        << QStringList{"The server puts 11 lines before the document (10 header lines and the blank line): reply "
                       "line 7 lies inside the server's header, and no document can put its stamp there. The "
                       "server's header must shrink to six lines or fewer (five header lines and the blank line). "
                       "The Server line \"Apache/2.4.72 (Debian)\" names Apache: site-recipes/apache2/ holds the "
                       "settings that give its reply six lines; on a shared host, where only a .htaccess in your "
                       "public_html is yours, site-recipes/apache2/public_html.htaccess does it if the host has "
                       "mod_headers.",
                       "Header lines to remove (5):", "     4  Last-Modified: Thu, 24 Dec 2026 14:58:21 GMT",
                       "     5  ETag: \"cd0-6636270411366\"", "     6  Accept-Ranges: bytes",
                       "     8  Vary: Accept-Encoding", "    10  Content-Type: text/plain"};
    QTest::newRow("five lines before the document: caddy without its Server line")
        << caddyWithoutServerHeader + document("3", {hn1, hn2, battle("1", "Umbrel", "Dark")}) << 1
        << QStringList{"error unread-battle 9", "error unread-battle 11", "note empty-slot -", "note stamp-label 7",
                       "note total-mismatch 9", "note unlisted-slot 10"}
        << QStringList{"  Last update: \"s\" (characters 16 to 31 of line 7)", "  Halcyne (HN): 1 battle",
                       "      1  (empty battle: no line fills this slot)", "  Umbrel (UM): 0 battles",
                       "  binfo.txt line 4 (reply line 9): members never see this battle, Halcyne slot 1 \"First\": the program reads this "
                       "line as the battle total",
                       "  binfo.txt line 6 (reply line 11): members never see this battle, Umbrel slot 1 \"Dark\": the battle total 1 covers "
                       "line 10 only",
                       "The server puts 5 lines before the document (4 header lines and the blank line): the "
                       "document's line 1 is reply line 6, so the document must start with 1 line before its "
                       "last-update line, which is then its line 2; its battle total is its line 4. Its "
                       "last-update line is reply line 6: 1 line too early. No Server line names the server: "
                       "site-recipes/ holds the settings that give six lines for nginx, apache2, lighttpd and caddy.",
                       "Result: 2 errors, 4 notes: fix the errors above."};

    QTest::newRow("four lines before the document")
        << "HTTP/1.0 200 OK\r\nServer: small\r\nConnection: close\r\n\r\n" + document("1", {hn1}) << 1
        << QStringList{"error unread-battle 8", "note stamp-label 7", "note total-none 9"}
        << QStringList{"The server puts 4 lines before the document (3 header lines and the blank line): the "
                       "document's line 1 is reply line 5, so the document must start with 2 lines before its "
                       "last-update line, which is then its line 3; its battle total is its line 5. Its "
                       "last-update line is reply line 5: 2 lines too early. The Server line names \"small\": "
                       "site-recipes/ holds the settings that give six lines for nginx, apache2, lighttpd and caddy.",
                       "  binfo.txt line 4 (reply line 8): members never see this battle, Halcyne slot 1 \"First\": the program reads battle "
                       "lines from line 10 on"};

    QTest::newRow("a saved document without the server's header")
        << document("2", {hn1, hn2}) << 1
        << QStringList{"error no-battle-total -", "error unread-battle 4", "error unread-battle 5",
                       "note stamp-label 7"}
        << QStringList{"Line 1 is no HTTP status line, so the reply has no server header: the document's line 1 is "
                       "reply line 1, so the document must start with 6 lines before its last-update line, which "
                       "is then its line 7; its battle total is its line 9. Its last-update line is reply line 1: 6 "
                       "lines too early.",
                       // Six line feeds: line 7 is the empty text after the last one.
                       "  binfo.txt line 7: the stamp line \"\" is not a \"Last updated\" line: members see the stamp \"\"",
                       "  Battle total: 0 (line 9): no line is read as a battle line"};

    // A total of 0 is an error here because battle lines follow it. The total gets one finding and
    // each battle that members lose gets another, so two battles make three errors.
    QTest::newRow("a battle total of 0 while battle lines follow")
        << servedDocument("0", {hn1, hn2}) << 1
        << QStringList{"error total-zero 9", "error unread-battle 10", "error unread-battle 11"}
        << QStringList{"  binfo.txt line 3 (reply line 9): \"0\" gives the battle total 0, but 2 lines follow it before the end marker: no "
                       "battle is listed"};
    // The line's own text is quoted as it stands, whatever it holds.
    QTest::newRow("a battle total line holding a placeholder")
        << servedDocument("0 %2", {hn1, hn2}) << 1
        << QStringList{"error total-zero 9", "error unread-battle 10", "error unread-battle 11"}
        << QStringList{"  binfo.txt line 3 (reply line 9): \"0 %2\" gives the battle total 0, but 2 lines follow it "
                       "before the end marker: no battle is listed"};
    // A negative total reads no battle line, just as 0 does, and brings the same findings. The
    // text must quote the -2 itself rather than call it 0.
    QTest::newRow("a negative battle total")
        << servedDocument("-2", {hn1, hn2}) << 1
        << QStringList{"error total-zero 9", "error unread-battle 10", "error unread-battle 11"}
        << QStringList{"  binfo.txt line 5 (reply line 11): members never see this battle, Halcyne slot 2 \"Second\": the battle total -2 "
                       "lets the program read no battle line",
                       "  Halcyne (HN): 0 battles"};

    // Division names are compared exactly, in letter case and blanks. The two near misses still
    // use up two of the three lines that the total covers, and they are notes, so the reply stays
    // sound with Ferros listed. The text must say in which way the name differs.
    QTest::newRow("names that differ by case or blanks are ignored")
        << servedDocument("3", {battle("1", "halcyne"), battle("1", "Umbrel "), battle("1", "Ferros")}) << 0
        << QStringList{"note ignored-line 10", "note ignored-line 11"}
        << QStringList{"  binfo.txt line 4 (reply line 10): ignored: field 2 \"halcyne\" names no division; it differs from \"Halcyne\" "
                       "only in letter case",
                       "  binfo.txt line 5 (reply line 11): ignored: field 2 \"Umbrel \" names no division; it differs from \"Umbrel\" only "
                       "by blanks",
                       "  Ferros (FRS): 1 battle", "Result: 0 errors, 2 notes: sound."};

    // One kind of finding with two explanations: a line without a bar has no second field at all,
    // while the other has one that names no division.
    QTest::newRow("a line without bars or a division")
        << servedDocument("2", {"just some words", battle("1", "Nowhere")}) << 0
        << QStringList{"note ignored-line 10", "note ignored-line 11"}
        << QStringList{"  binfo.txt line 4 (reply line 10): ignored: the line holds no \"|\", so it names no division",
                       "  binfo.txt line 5 (reply line 11): ignored: field 2 \"Nowhere\" names no division"};

    // Four bars give five fields. The program doesn't reject the line: the fields past the last
    // bar repeat the last text, so rating, vega and plot are all "4 of 5".
    QTest::newRow("a line with fewer than six bars")
        << servedDocument("1", {"1|Halcyne|Short|Me|4 of 5"}) << 0 << QStringList{"note short-line 10"}
        << QStringList{"  binfo.txt line 4 (reply line 10): Halcyne slot 1 is stored from a line with only 4 \"|\" of six: fields 5 to 7 "
                       "(rating, vega, plot) all hold \"4 of 5\""};

    // The count grows with each line stored, not with each slot filled. Two lines for slot 1 make
    // a count of 2, so the list offers 1 and 2, and slot 2 is empty. The later line's title is the
    // one shown.
    QTest::newRow("a slot used twice")
        << servedDocument("2", {hn1, battle("1", "Halcyne", "Again")}) << 0
        << QStringList{"note empty-slot -", "note slot-reused 11"}
        << QStringList{"  binfo.txt line 5 (reply line 11): Halcyne slot 1 is filled by lines 10 and 11: line 11 wins, and the count still "
                       "grows by one for each",
                       "  Halcyne lists 1 to 2, but no line fills slot 2: that number shows an empty battle",
                       "      1  Again (binfo.txt line 5, reply line 11)", "      2  (empty battle: no line fills this slot)"};

    // Slot 0 is within the accepted range of 0 to 150, but the list runs from 1 up to the count.
    // Two stored lines make the count 2: slot 2 is shown, slot 1 is empty and slot 0 can't be
    // reached.
    QTest::newRow("slot 0 is stored but never listed")
        << servedDocument("2", {battle("0", "Solmarch", "Zero"), battle("2", "Solmarch")}) << 0
        << QStringList{"note empty-slot -", "note unlisted-slot 10"}
        << QStringList{"  binfo.txt line 4 (reply line 10): Solmarch slot 0 is stored but never listed: the list offers 1 to 2",
                       "  Solmarch lists 1 to 2, but no line fills slot 1: that number shows an empty battle"};

    // "Updated:" is 8 characters and 7 blanks follow, 15 in all, so the stamp still begins at
    // character 16 and comes out right. The unfamiliar label is therefore just a note.
    QTest::newRow("a stamp line that is not a Last updated line")
        << sixLineHeader + document("1", {hn1}, "Updated:       2026-12-20 18:30") << 0
        << QStringList{"note stamp-label 7"}
        << QStringList{"  binfo.txt line 1 (reply line 7): the stamp line \"Updated:       2026-12-20 18:30\" is not a \"Last updated\" "
                       "line: members see the stamp \"2026-12-20 18:30\""};

    QTest::newRow("a total larger than the battle lines reads past them")
        << servedDocument("4", {hn1, hn2}) + "after the marker\r\n" << 0 << QStringList{"note total-mismatch 9"}
        << QStringList{"  binfo.txt line 3 (reply line 9): the battle total is 4, but only 2 lines stand between line 9 and the end marker: "
                       "lines 12 to 13 are read as battle lines too, the end marker's line among them"};
    QTest::newRow("an end marker before the battle total")
        << sixLineHeader + crlfLines({stampLine, endMarker, "2", battle("1", "Halcyne", "After"), "more"}) << 0
        << QStringList{"note total-mismatch 9"}
        << QStringList{"  binfo.txt line 3 (reply line 9): the battle total is 2, but the end marker stands before it, on line 8: lines 10 "
                       "to 11 are read as battle lines all the same",
                       "      1  After (binfo.txt line 4, reply line 10)"};
    QTest::newRow("a total that reads past the last line feed breaks a limit")
        << servedDocument("4", {hn1, hn2}) << 1 << QStringList{"error limit-breach 13", "note total-mismatch 9"}
        << QStringList{"  Halcyne (HN): 2 battles"};
    QTest::newRow("a total smaller than the battle lines leaves lines unread")
        << servedDocument("1", {hn1, hn2}) << 1 << QStringList{"error unread-battle 11", "note total-mismatch 9"}
        << QStringList{"  binfo.txt line 3 (reply line 9): the battle total is 1, but 2 lines stand between line 9 and the end marker: line 11 "
                       "is never read",
                       "  Halcyne (HN): 1 battle"};
    QTest::newRow("a total two short of the battle lines")
        << servedDocument("2", {hn1, hn2, battle("1", "Umbrel", "Dark"), battle("1", "Ferros", "Forge")}) << 1
        << QStringList{"error unread-battle 12", "error unread-battle 13", "note total-mismatch 9"}
        << QStringList{"  binfo.txt line 6 (reply line 12): members never see this battle, Umbrel slot 1 \"Dark\": the battle total 2 covers "
                       "lines 10 to 11 only",
                       "  binfo.txt line 7 (reply line 13): members never see this battle, Ferros slot 1 \"Forge\": the battle total 2 covers "
                       "lines 10 to 11 only",
                       "  Umbrel (UM): 0 battles"};

    // The mark is three bytes, read as three characters, and pushes the first line to the right.
    // Characters 16 to 31 are then the line's original 13 to 28, which begin with the label's
    // colon and lose the minutes.
    QTest::newRow("a byte-order mark")
        << sixLineHeader + "\xEF\xBB\xBF" + document("1", {hn1}) << 1
        << QStringList{"error byte-order-mark 7", "note stamp-label 7"}
        << QStringList{"  Last update: \":  2026-12-20 18\" (characters 16 to 31 of line 7)",
                       "  binfo.txt line 1 (reply line 7): the document starts with a byte-order mark, the bytes EF BB BF that an editor "
                       "saving UTF-8 puts first: members see \"\u00EF\u00BB\u00BF\" in front of its first line, "
                       "and the stamp three characters on: members see \":  2026-12-20 18\"; save binfo.txt as "
                       "Windows-1252 without a byte-order mark"};
    QTest::newRow("text saved as UTF-8")
        << servedDocument("2", {battle("1", "Halcyne", "Caf\xC3\xA9 Run"),
                                "2|Halcyne|Dawn|Creator|3 of 5|Vega|It\xE2\x80\x99s the \xC2\xB5last\xC2\xB5 one"})
        << 1 << QStringList{"error utf-8-text 10"}
        << QStringList{"  binfo.txt line 4 (reply line 10): lines 10 to 11 hold text saved as UTF-8, which the program reads byte by byte as "
                       "Windows-1252: members see \"\u00C3\u00A9\" where it means \"\u00E9\", \"\u00E2\u20AC\u2122\" "
                       "where it means \"\u2019\", \"\u00C2\u00B5\" where it means \"\u00B5\"; save binfo.txt as "
                       "Windows-1252 (\"Western\"), not as UTF-8",
                       "      1  Caf\u00C3\u00A9 Run (binfo.txt line 4, reply line 10)"};
    // "×µ" is the bytes D7 B5, which UTF-8 would read as one character that
    // no Windows-1252 text can mean.
    QTest::newRow("Windows-1252 marks are no UTF-8")
        << servedDocument("1", {"1|Halcyne|\xB5Glass\xD7\xB5wing\xD7|Caf\xE9|3 of 5|Vega|Plot"}) << 0 << QStringList{}
        << QStringList{"Result: 0 errors, 0 notes: sound."};
    QByteArray lineFeedsAlone = sixLineHeader + crlfLines({stampLine, "Korvessa battles", "2"});
    // Two lines with a bare line feed, then a marker line with CR LF again. The first plot is
    // long, to show that the report quotes its end, which is the part a reader dropping one
    // character would cut.
    lineFeedsAlone += "1|Halcyne|First|Creator|3 of 5|Vega|Hold the relay until the convoy clears.\n"
                      "2|Halcyne|Second|Creator|3 of 5|Vega|Plot\n"
                    + crlfLines({endMarker});
    QTest::newRow("battle lines that end in a line feed alone")
        << lineFeedsAlone << 0 << QStringList{"note bare-line-feeds 10"}
        << QStringList{"  binfo.txt line 4 (reply line 10): lines 10 to 11 of the battle list end in a line feed alone, without the carriage "
                       "return before it: the program reads each of them whole (members see line 10's plot end "
                       "\"...until the convoy clears.\"), but a reader that drops the character before each line "
                       "feed would cut every plot short; save binfo.txt with CR LF line ends",
                       "      1  First (binfo.txt line 4, reply line 10)"};

    // An error named by the line of binfo.txt, and by the reply's line beside it.
    QTest::newRow("an error on line 6 of binfo.txt")
        << servedDocument("3", {hn1, hn2, battle("x", "Halcyne", "Bad")}) << 1 << QStringList{"error limit-breach 12"}
        << QStringList{"  Status line: Error: binfo.txt line 6: slot \"x\" is not a number from 0 to 150",
                       "  binfo.txt line 6 (reply line 12): the program stops reading here and members see \"Error: "
                       "binfo.txt line 6: slot \"x\" is not a number from 0 to 150\"; the lines before it stay listed",
                       "    11          5  2|Halcyne|Second|Creator|3 of 5|Vega|Plot"};

    // Seven lines before the document, the blank line the seventh: the stamp
    // comes from the header, told as an error, and no note on its label.
    QTest::newRow("a header of exactly seven lines")
        << "HTTP/1.0 200 OK\r\nServer: x\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n" + document("1", {hn1}) << 1
        << QStringList{"error stamp-in-header 7", "error total-zero 9", "error unread-battle 11"}
        << QStringList{"  reply line 7, in the server's header: the stamp line lies inside the server's header "
                       "(\"\"): members see the stamp \"\"; the server's header must shrink from 7 lines to six "
                       "lines or fewer"};
    QTest::newRow("a never-ending header of exactly seven lines")
        << QByteArray("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nX-End: ---END OF FILE---\r\n") << 1
        << QStringList{"error no-battle-total -", "error stamp-in-header 7"}
        << QStringList{"  reply line 7, in the server's header: the stamp line lies inside the server's header, "
                       "which never ends"};
    QTest::newRow("a never-ending header of six lines")
        << QByteArray("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nX-End: ---END OF FILE---\r\n") << 1
        // Line 7 is the empty text after the last line feed: the stamp comes from it.
        << QStringList{"error no-battle-total -", "note stamp-label 7"} << QStringList{};

    // The reply's last line is probed too.
    QTest::newRow("an unread battle on the reply's last line")
        << servedDocument("1", {hn1}) + battle("2", "Halcyne", "Late") + "\r\n" << 1
        << QStringList{"error unread-battle 12", "note after-end-marker 12"}
        << QStringList{"  binfo.txt line 6 (reply line 12): members never see this battle, Halcyne slot 2 \"Late\": "
                       "the battle total 1 covers line 10 only",
                       "  binfo.txt line 6 (reply line 12): 41 characters follow the end marker's line, as a host's "
                       "footer or script adds them: members never see them"};

    // lighttpd's reply without its recipe: its Server line is what it can
    // best do without (server.tag), not Content-Length.
    QTest::newRow("lighttpd gives up its Server line first")
        << "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 3280\r\n"
           "Connection: close\r\nDate: Thu, 24 Dec 2026 15:01:29 GMT\r\nServer: lighttpd/1.4.69\r\n\r\n"
               + document("1", {hn1})
        << 1 << QStringList{"error stamp-in-header 7", "error total-zero 9", "error unread-battle 11"}
        << QStringList{"Header lines to remove (1):", "     6  Server: lighttpd/1.4.69"};

    // A reply with the marker but no stamp line or no battle total: members
    // see no list, which is an error; a total stated as 0 to -3 is a note.
    QTest::newRow("only the end marker")
        << endMarker << 1 << QStringList{"error no-battle-total -", "error no-stamp-line 1"}
        << QStringList{"  the reply has only 1 line, so it has no line 9 for the battle total, which the program then "
                       "takes as 0: members see an empty battle list in every division",
                       "  binfo.txt line 1: the reply has only 1 line, so it has no line 7 for the stamp, which the "
                       "program then takes from its last line: members see the stamp \"--\""};
    QTest::newRow("20,000 carriage returns and the end marker")
        << QByteArray(20000, '\r') + endMarker << 1 << QStringList{"error no-battle-total -", "error no-stamp-line 1"}
        << QStringList{"  Last update: \"\" (characters 16 to 31 of line 1)"};
    // Six header lines, the stamp on 7 and the marker on 8: the stamp is read correctly, and one
    // line short of a total is still an error.
    QTest::newRow("eight lines: a stamp but no battle total")
        << sixLineHeader + crlfLines({stampLine}) + endMarker << 1 << QStringList{"error no-battle-total -"}
        << QStringList{"  Last update: \"2026-12-20 18:30\" (characters 16 to 31 of line 7)"};
    // With nothing between the total and the marker no battle is lost, so an empty list is a note
    // and the exit code stays 0, unlike the rows where battle lines follow a total of 0 or less.
    for (const char *total : {"0", "-3"})
        QTest::addRow("a battle total of %s and no battle lines", total)
            << servedDocument(total, {}) << 0 << QStringList{"note total-none 9"}
            << QStringList{QStringLiteral("  binfo.txt line 3 (reply line 9): \"%1\" gives the battle total %1: "
                                          "members see an empty battle list in every division")
                               .arg(total)};
}

// Checks each reply twice, as JSON for the exact findings and as text for the wording, and both
// runs must give the same exit code.
void TestBattleCheck::findings()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QFETCH(QStringList, textLines);

    const QString file = savedReply(reply);
    const Run json = runCheck({QStringLiteral("--json"), file});
    QCOMPARE(json.exitCode, exitCode);
    // Guards the comparison after it: output that isn't JSON gives an empty object and so no
    // findings, which is just what the rows of sound replies expect.
    QVERIFY2(json.json().contains(QStringLiteral("findings")), qPrintable(json.out));
    QCOMPARE(findingsOf(json.json()), findings);
    // The report's own verdict must agree with the exit code, so that a script may go by either.
    QCOMPARE(json.json().value("sound").toBool(), exitCode == 0);

    const Run text = runCheck({file});
    QCOMPARE(text.exitCode, exitCode);
    // Checks that each expected line is present, not that there are no others. A row names the
    // lines it is about, and the complete check is the one on the findings above.
    const QStringList lines = text.lines();
    for (const QString &expected : textLines)
        QVERIFY2(lines.contains(expected), qPrintable(QStringLiteral("missing line:\n%1\nin:\n%2").arg(expected, text.out)));
}

// Rows for replies whose status line decides the outcome. status() expects exit code 1 from each
// of them, so the table has no column for it, but it has one for the status code as the report
// gives it.
void TestBattleCheck::status_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QStringList>("textLines");

    // Starts with a last header line and the blank line, so a row puts its status line and any
    // further header lines in front. The page holds no end marker, which is why most rows also get
    // the error no-end-marker.
    const QByteArray page = "Content-Type: text/html\r\n\r\n<html>no list here</html>\r\n";
    const QString noCount = QStringLiteral("The server answers \"%1\", with no battle list, so its lines before the "
                                           "document tell nothing: see the errors below.");
    // The %1 stands for the status line, quoted as the server sent it. 400 and 505 share this
    // advice, since both turn down the form of the request, which the program can't change.
    const QString refused = QStringLiteral(
        "  reply line 1, in the server's header: \"%1\": the server does not accept the program's request line \"GET "
        "http://<server>/~tavik/binfo.txt HTTP/1.0\" (an absolute address, HTTP/1.0, no Host line), which the "
        "program always sends: choose another server; site-recipes/ has one for each of nginx, apache2, lighttpd "
        "and caddy");
    // The %1 is the status line and %2 the address from the Location line, so the user sees where
    // the server wanted to send the program.
    const QString redirected = QStringLiteral(
        "  reply line 1, in the server's header: \"%1\": the program does not follow a redirect for the list (this one points to \"%2\"): "
        "serve binfo.txt itself at /~tavik/binfo.txt over plain HTTP on port 80, not moved and not on HTTPS");
    const QStringList unread{"error http-status 1", "error no-end-marker -"};

    QTest::newRow("400: the request line refused")
        << "HTTP/1.1 400 Bad Request\r\nServer: mini\r\n" + page << 400 << unread
        << QStringList{refused.arg("HTTP/1.1 400 Bad Request"), noCount.arg("HTTP/1.1 400 Bad Request")};
    QTest::newRow("505: HTTP/1.0 refused")
        << "HTTP/1.1 505 HTTP Version Not Supported\r\n" + page << 505 << unread
        << QStringList{refused.arg("HTTP/1.1 505 HTTP Version Not Supported")};
    // The four redirect codes lead to one message. The Location line is put before the shared page
    // text, so it is still part of the header.
    for (const auto &[code, reason] : {std::pair(301, "Moved Permanently"), std::pair(302, "Found"),
                                       std::pair(307, "Temporary Redirect"), std::pair(308, "Permanent Redirect")}) {
        const QString statusLine = QStringLiteral("HTTP/1.1 %1 %2").arg(code).arg(reason);
        QTest::newRow(qPrintable(QStringLiteral("%1: a redirect").arg(code)))
            << statusLine.toLatin1() + "\r\nLocation: https://battles.korvessa.example/~tavik/binfo.txt\r\n" + page
            << code << unread
            << QStringList{redirected.arg(statusLine, "https://battles.korvessa.example/~tavik/binfo.txt"),
                           noCount.arg(statusLine)};
    }
    // A 404 gets advice of its own, on where the club's folder must be served from, instead of the
    // general words for other refusals.
    QTest::newRow("404: no binfo.txt there")
        << "HTTP/1.1 404 Not Found\r\nServer: nginx/1.22.1\r\n" + page << 404 << unread
        << QStringList{"  reply line 1, in the server's header: \"HTTP/1.1 404 Not Found\": the server has no binfo.txt at /~tavik/binfo.txt for "
                       "\"the host the program names\": the club's folder (binfo.txt and morv/battles/) must be "
                       "served there, by the site the request line's host picks; site-recipes/nginx/ serves it so "
                       "for nginx",
                       "  Status line: Error: the server answered 404 Not Found."};
    // The page has both a byte-order mark and UTF-8 text, yet neither is reported: advice on how
    // to save binfo.txt would make no sense for a server's error page.
    QTest::newRow("404 page with a byte-order mark and UTF-8 text")
        << QByteArray("HTTP/1.1 404 Not Found\r\nServer: x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                      "\xEF\xBB\xBF<p>Caf\xC3\xA9 \xE2\x80\x99 not here</p>\r\n")
        << 404 << unread << QStringList{"  Status line: Error: the server answered 404 Not Found."};
    // An error page that happens to hold a document: the status still comes first.
    QTest::newRow("404 with a document in it")
        << "HTTP/1.1 404 Not Found\r\nServer: x\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
           "Connection: close\r\n\r\n"
               + document("2", {battle("1", "Halcyne")})
        << 404 << QStringList{"error http-status 1", "note total-mismatch 9"}
        << QStringList{noCount.arg("HTTP/1.1 404 Not Found")};
    // A status without advice of its own: the report quotes the request line and says that it got
    // no battle list.
    QTest::newRow("503: any other refusal")
        << "HTTP/1.0 503 Service Unavailable\r\n" + page << 503 << unread
        << QStringList{"  Status line: Error: the server answered 503 Service Unavailable.",
                       "  reply line 1, in the server's header: \"HTTP/1.0 503 Service Unavailable\": the server gives no battle list to the "
                       "program's request line \"GET http://<server>/~tavik/binfo.txt HTTP/1.0\""};
    // A 2xx status brings no http-status error, so the marker that didn't come is the one thing
    // wrong. Its text lines are left empty because status() stops early for such codes.
    QTest::newRow("204 is a 2xx") << QByteArray("HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n") << 204
                                  << QStringList{"error no-end-marker -"} << QStringList{};
}

void TestBattleCheck::status()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, statusCode);
    QFETCH(QStringList, findings);
    QFETCH(QStringList, textLines);

    const QString file = savedReply(reply);
    const Run json = runCheck({QStringLiteral("--json"), file});
    QCOMPARE(json.exitCode, 1);
    QCOMPARE(findingsOf(json.json()), findings);
    // The code is read from the report's reply section. A key left out would give 0, which no row
    // expects.
    QCOMPARE(json.json().value("reply").toObject().value("statusCode").toInt(), statusCode);

    const Run text = runCheck({file});
    const QStringList lines = text.lines();
    for (const QString &expected : textLines)
        QVERIFY2(lines.contains(expected), qPrintable(QStringLiteral("missing line:\n%1\nin:\n%2").arg(expected, text.out)));
    // Whole-number division, so 204 / 100 is 2. The checks that follow hold for refusals alone: a
    // 2xx reply may well be given advice on its header's size.
    if (statusCode / 100 == 2)
        return;
    // A reply that is no battle list gets no advice on its header's size.
    QVERIFY2(!text.out.contains(QStringLiteral("lines before the document (")), qPrintable(text.out));
    QVERIFY2(!text.out.contains(QStringLiteral("Header lines to remove")), qPrintable(text.out));
}

// Rows on how a reply arrives rather than what it says: the pieces, whether the server then
// closes, and what the checker concludes within a --timeout of 2 seconds.
void TestBattleCheck::reception_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QString>("textLine"); // how a line of the text report begins
    QTest::addColumn<QString>("absent");   // nowhere in the text report

    const QByteArray reply = servedDocument("1", {battle("1", "Ferros", "Forge")});
    // Eight characters into the marker, the cut falls between "---END O" and "F FILE---", so
    // neither piece holds a whole marker.
    const qsizetype markerMiddle = reply.indexOf(endMarker) + 8;

    // The marker has to be looked for in the text gathered so far. A search in each arrival alone
    // would miss it here and wait for the time limit.
    QTest::newRow("end marker split between two arrivals")
        << QList<QByteArray>{reply.first(markerMiddle), reply.sliced(markerMiddle)} << false << 0 << QStringList{}
        << "      1  Forge (binfo.txt line 4, reply line 10)" << "";
    QTest::newRow("nothing after the marker's arrival is read")
        << QList<QByteArray>{reply, "1|Umbrel|Late|C|R|V|P\r\n"} << false << 0 << QStringList{}
        << QStringLiteral("Reply: %1 characters in 1 arrival; the end marker is on line 11, ").arg(reply.size())
        << "";
    // The same cut as in the first row, but the server closes instead of sending the rest: half a
    // marker is no marker, and the list counts as cut short.
    QTest::newRow("closed before the marker")
        << QList<QByteArray>{reply.first(markerMiddle)} << true << 1 << QStringList{"error no-end-marker -"}
        << "  Status line: Error: The battle list was cut short." << "";
    QTest::newRow("an error page without a marker")
        << QList<QByteArray>{"HTTP/1.0 404 Not Found\r\n\r\nno such file\r\n"} << true << 1
        << QStringList{"error http-status 1", "error no-end-marker -"} << "     1             HTTP/1.0 404 Not Found" << "";

    // A server that announces its whole reply and pauses in it.
    const QByteArray body = document("1", {battle("1", "Ferros", "Forge")});
    // The Content-Length is the true size of the body, unlike the one in sixLineHeader, because
    // the next rows turn on whether everything announced has arrived.
    const QByteArray announced = "HTTP/1.0 200 OK\r\nServer: slow\r\nContent-Type: text/plain\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    // Stops right before the marker, so less has arrived than was announced and the server may
    // still send the rest.
    const QByteArray beforeMarker = announced + body.first(body.indexOf(endMarker));
    // The time limit ends the check while part of the announced body is outstanding. The report
    // may therefore say that the marker hasn't come yet, but not that members wait "for ever",
    // which the last column rules out.
    QTest::newRow("a pause longer than --timeout")
        << QList<QByteArray>{beforeMarker} << false << 1 << QStringList{"error no-end-marker-yet -"}
        << QStringLiteral("  no end marker \"---END OF FILE---\" yet: the server sent %1 characters (the last ")
               .arg(beforeMarker.size())
        << "for ever";
    // Its whole reply, as its Content-Length says, and the connection kept open.
    const QByteArray withoutMarker = body.first(body.indexOf(endMarker));
    // Announces exactly the bytes that it sends, without a marker. Nothing more can come, and the
    // open connection keeps the program waiting.
    const QByteArray wholeWithoutMarker = "HTTP/1.0 200 OK\r\nServer: stuck\r\nContent-Length: "
                                          + QByteArray::number(withoutMarker.size()) + "\r\n\r\n" + withoutMarker;
    // Differs from the pause above in one respect: the announced length has been reached. That
    // turns "not yet" into the firm finding held-open, with the words "for ever".
    QTest::newRow("a connection held open without the marker")
        << QList<QByteArray>{wholeWithoutMarker} << false << 1 << QStringList{"error held-open -"}
        << QStringLiteral("  the server sent its whole reply, %1 characters as its Content-Length announces, "
                          "without the end marker \"---END OF FILE---\", and keeps the connection open: members "
                          "wait for ever with \"Downloading %1 bytes...\" and an empty battle list")
               .arg(wholeWithoutMarker.size())
        << "";
}

void TestBattleCheck::reception()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(bool, closeAfter);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QFETCH(QString, textLine);
    QFETCH(QString, absent);

    // A new server and process for each form of the report, since a scripted server answers one
    // request only. The archives come from m_site for the same reason.
    for (bool json : {true, false}) {
        ScriptedServer server;
        QProcess process;
        QStringList arguments{QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--site"), m_site,
                              QStringLiteral("http://") + server.setting()};
        if (json)
            arguments.prepend(QStringLiteral("--json"));
        process.start(battleCheck(), arguments);
        QVERIFY(server.waitForRequest(10000));
        for (const QByteArray &arrival : arrivals) {
            server.send(arrival);
            // The pause lets a piece reach the checker as an arrival of its own. Sent back to
            // back, two pieces could be joined on the way, and the rows on split markers and late
            // text would test nothing.
            QTest::qWait(200);
        }
        // Where the server doesn't close, the connection stays open, and the checker has to finish
        // by itself, at the marker or at its time limit.
        if (closeAfter)
            server.closeConnection();
        const Run run = finish(process);
        QCOMPARE(run.exitCode, exitCode);
        if (json) {
            QCOMPARE(findingsOf(run.json()), findings);
            continue;
        }
        const QStringList lines = run.lines();
        // Compares the beginning of a line only, because the ends of some lines hold times or
        // other parts that vary from run to run.
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(textLine); }),
                 qPrintable(run.out));
        if (!absent.isEmpty())
            QVERIFY2(!run.out.contains(absent), qPrintable(run.out));
    }
}

// A server that takes its time but sends the marker: members get the list
// late, and the report says how late.
void TestBattleCheck::slowServerIsTimed()
{
    const QByteArray reply = servedDocument("1", {battle("1", "Ferros", "Forge")});
    const qsizetype header = sixLineHeader.size();
    ScriptedServer server;
    QProcess process;
    process.start(battleCheck(), {QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("10"),
                                  QStringLiteral("--site"), m_site, QStringLiteral("http://") + server.setting()});
    QVERIFY(server.waitForRequest(10000));
    // The header goes first, so until the rest arrives the byte count that members would see is
    // the header's size, which the words checked below must name.
    server.send(reply.first(header));
    // The pause must be long enough to count as slow and stay below the --timeout of 10 seconds,
    // or the check would end without the marker.
    QTest::qWait(5500);
    server.send(reply.sliced(header));
    const Run run = finish(process);
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = run.json();
    QCOMPARE(findingsOf(report), QStringList{"note slow-reply -"});
    QCOMPARE(report.value("reply").toObject().value("ending").toString(), QStringLiteral("end-marker"));
    // At least the pause itself, and less than the time limit, for otherwise the ending could not
    // have been the marker.
    const int elapsed = report.value("reply").toObject().value("elapsedMs").toInt();
    QVERIFY2(elapsed >= 5500 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    const QString words = report.value("findings").toArray().first().toObject().value("text").toString();
    // The seconds may read 5.5 to 5.9, a closer bound than the one on elapsedMs: the pause is 5.5
    // seconds, and the rest leaves room for starting up and sending.
    const QRegularExpression expected(QStringLiteral("^the end marker came 5\\.[5-9] s after the request: until "
                                                     "then members see \"Downloading %1 bytes\\.\\.\\.\" and an "
                                                     "empty battle list$")
                                          .arg(header));
    QVERIFY2(expected.match(words).hasMatch(), qPrintable(words));
}

void TestBattleCheck::unreachableServer()
{
    quint16 port = 0;
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        // Listening on port 0 makes the system choose a free port. The inner block then ends and
        // closes the listener, which leaves a port number where nobody answers.
        port = taken.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const Run run = runCheck({url});
    // Code 2 and not 1: there was no reply to judge. The message goes to the error output and the
    // report stays empty, so a script reading the report doesn't take it for one.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("battle-check: cannot reach ") + url + QStringLiteral(": ")),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

// Each row gives the arguments and how the message must begin. What follows, such as the rest of
// the usage text, is left open.
void TestBattleCheck::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing to check") << QStringList{} << "battle-check: usage: battle-check";
    QTest::newRow("two sources") << QStringList{"a.txt", "b.txt"} << "battle-check: usage: battle-check";
    QTest::newRow("unknown option") << QStringList{"--fast", "http://localhost"} << "battle-check: Unknown option";
    QTest::newRow("https") << QStringList{"https://localhost"} << "battle-check: not a server address";
    // The checker adds the list's path by itself, so an address that already has one is refused. A
    // lone slash after the port is accepted, as serverArguments_data() shows.
    QTest::newRow("a path after the server") << QStringList{"http://localhost/~tavik/binfo.txt"}
                                             << "battle-check: not a server address";
    // The two port rows stand just outside the range of 1 to 65535.
    QTest::newRow("port 0") << QStringList{"http://localhost:0"} << "battle-check: not a server address";
    QTest::newRow("port past 65535") << QStringList{"http://localhost:65536"} << "battle-check: not a server address";
    QTest::newRow("no such file") << QStringList{"/no/such/reply.txt"} << "battle-check: no such file, nor a server of the form host[:port]: /no/such/reply.txt";
    QTest::newRow("site is no folder") << QStringList{"--site", "/no/such/site", "http://localhost"}
                                       << "battle-check: --site: not a folder: /no/such/site";
    QTest::newRow("timeout not a number") << QStringList{"--timeout", "soon", "http://localhost"}
                                          << "battle-check: --timeout wants a number of seconds";
}

void TestBattleCheck::badCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = runCheck(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void TestBattleCheck::serverArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("setting"); // empty: a saved reply
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("URL") << "http://battles.korvessa.example" << "battles.korvessa.example"
                         << "battles.korvessa.example" << 80;
    // The setting as written: a program built for "host:80" names the port in its request line.
    QTest::newRow("URL with :80") << "http://battles.korvessa.example:80/" << "battles.korvessa.example:80"
                                  << "battles.korvessa.example" << 80;
    QTest::newRow("bare host") << "battles.korvessa.example" << "battles.korvessa.example"
                               << "battles.korvessa.example" << 80;
    QTest::newRow("bare host:port") << "127.0.0.1:8080" << "127.0.0.1:8080" << "127.0.0.1" << 8080;
    QTest::newRow("bare single name") << "localhost" << "localhost" << "localhost" << 80;
    // The name is a token that serverArguments() replaces once it has made the file. The empty
    // setting tells that test to expect a saved reply.
    QTest::newRow("a file named like a host is a saved reply") << "@FILE@" << "" << "" << 0;
}

// Calls the parser directly instead of running the binary, so the host names in the rows are never
// looked up.
void TestBattleCheck::serverArguments()
{
    QFETCH(QString, argument);
    QFETCH(QString, setting);
    QFETCH(QString, host);
    QFETCH(int, port);
    if (argument == QLatin1String("@FILE@")) {
        // In the working folder, by a name that is also a host name.
        const QString name = QStringLiteral("reply.example");
        QVERIFY(writeFile(name, servedDocument("1", {battle("1", "Halcyne")})));
        argument = name;
    }
    const auto parsed = parseCommandLine({QStringLiteral("battle-check"), argument});
    // get_if() gives null when the parser returned something other than a request, such as an
    // error, and the check on the next line keeps the code from reading through it.
    const CheckRequest *request = std::get_if<CheckRequest>(&parsed);
    QVERIFY(request);
    if (setting.isEmpty()) {
        QVERIFY(!request->server);
        QCOMPARE(request->savedReply, argument);
        // Removed from the working folder, where the file was needed because the argument is a
        // bare name without a path. It isn't covered by the temporary folder's own tidying up.
        QFile::remove(argument);
        return;
    }
    QVERIFY(request->server);
    QCOMPARE(request->server->asWritten, setting);
    QCOMPARE(request->server->host, host);
    // Turned into int because QCOMPARE wants both sides of one type and the table's column is an
    // int.
    QCOMPARE(int(request->server->port), port);
}

// "battle-check host:port" asks that server as a program built with that setting does.
void TestBattleCheck::bareHostIsChecked()
{
    ScriptedServer server;
    QProcess process;
    process.start(battleCheck(), {QStringLiteral("--site"), m_site, server.setting()});
    QVERIFY(server.waitForRequest(10000));
    QCOMPARE(server.received(), QByteArray("GET http://" + server.setting().toLatin1()
                                           + "/~tavik/binfo.txt HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n"));
    server.send(servedDocument("1", {battle("1", "Halcyne", "Only One")}));
    const Run run = finish(process);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.lines().contains(QStringLiteral("Result: 0 errors, 0 notes: sound.")), qPrintable(run.out));

    // Neither a file nor a server.
    const Run none = runCheck({QStringLiteral("no-such-reply.invalid")});
    // Names ending in .invalid are reserved never to resolve, so this passes as a host by its
    // form, then fails at the lookup. The message has to mention both readings, since the user may
    // have mistyped a file name.
    QCOMPARE(none.exitCode, 2);
    QVERIFY2(none.err.startsWith(QStringLiteral("battle-check: no such file no-such-reply.invalid, and no server "
                                                "there either: ")),
             qPrintable(none.err));
}

// Which setting's request line was sent, and what a program built for the
// host alone sends instead.
void TestBattleCheck::requestLineOfTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("absent");
    // The words "port 80" are expected in the line, while ":80" must be absent: with a setting
    // that names the host alone, neither the request line nor the setting may have a port added.
    QTest::newRow("host") << "battles.korvessa.example"
                          << QStringList{"Asked battles.korvessa.example, port 80, with the request line \"GET "
                                         "http://battles.korvessa.example/~tavik/binfo.txt HTTP/1.0\", which a program "
                                         "built with the battle server setting \"battles.korvessa.example\" sends "
                                         "(scripts/package --server, ORRIM_BATTLE_SERVER)."}
                          << ":80";
    // Host and "host:80" reach the same port but send different request lines, so a server may
    // choose a different site for each. This is the case that needs the extra line of advice.
    QTest::newRow("host:80") << "battles.korvessa.example:80"
                             << QStringList{"Asked battles.korvessa.example, port 80, with the request line \"GET "
                                            "http://battles.korvessa.example:80/~tavik/binfo.txt HTTP/1.0\", which a "
                                            "program built with the battle server setting "
                                            "\"battles.korvessa.example:80\" sends (scripts/package --server, "
                                            "ORRIM_BATTLE_SERVER).",
                                            "A program built for \"battles.korvessa.example\" connects to the same port "
                                            "but sends \"GET http://battles.korvessa.example/~tavik/binfo.txt "
                                            "HTTP/1.0\" instead, and a server with several sites may pick another one "
                                            "by it: check with the setting as the program is built."}
                             << "";
    // With another port the host alone would lead to a different server, so the comparison with a
    // program built without the port must not appear.
    QTest::newRow("host:8080") << "battles.korvessa.example:8080"
                               << QStringList{"The program's setting must be this same text: the request line names "
                                              "it, and a server with several sites picks one by it."}
                               << "A program built for";
}

void TestBattleCheck::requestLineOfTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, expected);
    QFETCH(QString, absent);
    // The reply is put together by hand and passed straight to makeReport(), so no server is
    // needed for these host names. One arrival covering the whole text, ended by the marker,
    // stands for a normal reception.
    ReceivedReply reply;
    // Latin-1 turns each byte into one character, so the size of the text is also the number of
    // bytes that the arrival is said to have.
    reply.text = QString::fromLatin1(servedDocument("1", {battle("1", "Halcyne")}));
    reply.arrivalBytes = {reply.text.size()};
    reply.ending = ReceivedReply::Ending::EndMarker;
    const BattleServer server = BattleServer::fromSetting(setting);
    const QString text = textReport(makeReport(QStringLiteral("http://") + setting, reply, ArchiveSource{}, server,
                                               std::chrono::milliseconds(120000)));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("missing line:\n%1\nin:\n%2").arg(line, text)));
    // section() takes the text up to the first empty line, the paragraph that says what was asked.
    // Later parts of the report may hold the phrase for other reasons.
    if (!absent.isEmpty())
        QVERIFY2(!text.section(QStringLiteral("\n\n"), 0, 0).contains(absent), qPrintable(text));
}

// A list just under the limit and a host's footer that takes the reply past
// it: the same battles and verdict live, in one write or two, and saved.
void TestBattleCheck::footerAfterAFullList()
{
    QList<QByteArray> lines;
    for (int slot = 1; slot <= 150; ++slot)
        lines << battle(QByteArray::number(slot), "Halcyne");
    QByteArray list = servedDocument("150", lines);
    // Fills up the title line behind its 16 characters, where no line number changes, until the
    // list measures 32,706 characters: 60 below the limit of 32,766, so the list alone is
    // accepted.
    list.insert(list.indexOf("Korvessa battles") + 16, QByteArray(32706 - list.size(), '.'));
    QCOMPARE(list.size(), 32706);
    // The tags and the CR LF take 18 + 6 + 2 = 26 characters and the filler the rest of 4,030.
    // List and footer together are 36,736, well past the limit, which the list must survive.
    const QByteArray footer = "<div class=\"host\">" + QByteArray(4030 - 26, 'f') + "</div>\r\n";
    QCOMPARE(footer.size(), 4030);

    // Gives the battle counts of the divisions in report order. A count that isn't there becomes
    // -1, so it can't pass for an empty division.
    const auto counts = [](const QJsonObject &report) {
        QList<int> found;
        for (const QJsonValue &d : report.value("members").toObject().value("divisions").toArray())
            found << d.toObject().value("count").toInt(-1);
        return found;
    };
    const QList<int> members{150, 0, 0, 0};
    // The footer is worth a note on its own line, 161, and is no reason to refuse the list.
    const QStringList noted{"note after-end-marker 161"};
    for (bool oneWrite : {true, false}) {
        ScriptedServer server;
        QProcess process;
        // The archives from a folder: the scripted server answers one request only.
        process.start(battleCheck(), {QStringLiteral("--json"), QStringLiteral("--site"), m_site,
                                      QStringLiteral("http://") + server.setting()});
        QVERIFY(server.waitForRequest(10000));
        // In one write the footer is already there when the marker is found. In two, the pause
        // lets the checker finish at the marker first, so it has no footer to report. Members'
        // battles and status must be equal in both cases.
        if (oneWrite) {
            server.send(list + footer);
        } else {
            server.send(list);
            QTest::qWait(300);
            server.send(footer);
        }
        const Run run = finish(process);
        // Most archives are not there: only the reading of the list is compared.
        const QJsonObject report = run.json();
        QCOMPARE(counts(report), members);
        QCOMPARE(report.value("members").toObject().value("status").toString(), QStringLiteral("Data retrieved."));
        // m_site has an archive for HN1 only, so the other 149 battles bring archive errors.
        // Keeping the notes alone leaves what this test is about.
        QStringList notes = findingsOf(report).filter(QStringLiteral("note "));
        QCOMPARE(notes, oneWrite ? noted : QStringList{});
    }
    // Read from a file without --site, so archives aren't checked and the exit code can be 0. The
    // footer is part of the file, hence the note, as with the single write.
    const Run saved = runCheck({QStringLiteral("--json"), savedReply(list + footer)});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(counts(saved.json()), members);
    QCOMPARE(findingsOf(saved.json()), noted);
    const Run text = runCheck({savedReply(list + footer)});
    QVERIFY2(text.lines().contains(QStringLiteral(
                 "  binfo.txt line 155 (reply line 161): 4030 characters follow the end marker's line, as a host's "
                 "footer or script adds them: members never see them; with them the reply is 36736 characters, more "
                 "than the 32766 a list can be, so the program reads up to the marker's line only, as it does when "
                 "they come later")),
             qPrintable(text.out));
}

// Each row is the content of HN1.zip in a site folder. The outcomes run from sound, over archives
// that land with losses or would fail on Windows, to those refused whole, where no name lands.
void TestBattleCheck::archivesInAFolder_data()
{
    QTest::addColumn<QByteArray>("archive"); // null: no file
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("problemHas");
    QTest::addColumn<QStringList>("landed");
    QTest::addColumn<QStringList>("findings");

    const QByteArray pair = storedPair();
    // Folder names are dropped and the entry for the folder itself lands as nothing, so two of the
    // three entries give a file.
    QTest::newRow("sound, folders dropped")
        << makeZip({zipFolder("MISSION/"), zipFile("MISSION/B1M1.TIE", missionData), zipFile("README.TXT", "1\r\n")})
        << "sound" << "" << QStringList{"B1M1.TIE", "README.TXT"} << QStringList{};
    QTest::newRow("missing") << QByteArray() << "missing" << "no such file" << QStringList{}
                             << QStringList{"error archive-missing -"};
    // Changes one bit of the first entry's data and nothing else. All sizes and headers stay
    // right, so the checksum is what must reveal it.
    QByteArray damaged = pair;
    damaged[entryDataOffset(pair, 0) + 5] ^= 0x20;
    QTest::newRow("damaged data") << damaged << "refused" << "checksum" << QStringList{}
                                  << QStringList{"error archive-refused -"};
    // A zip archive keeps its directory at the end, so the first half has entries but no list of
    // them.
    QTest::newRow("cut short") << pair.first(pair.size() / 2) << "refused" << "cut short" << QStringList{}
                               << QStringList{"error archive-refused -"};
    QTest::newRow("not a zip") << QByteArray("<html>404</html>\r\n") << "refused" << "not a zip archive"
                               << QStringList{} << QStringList{"error archive-refused -"};
    // General purpose flag bit 0: the entries need a password.
    QTest::newRow("encrypted") << withEntryField(pair, 8, 6, 0x0001) << "refused" << "encrypted" << QStringList{}
                               << QStringList{"error archive-refused -"};
    // Method 6, imploding, which the extractor cannot read.
    QTest::newRow("an unreadable method") << withEntryField(pair, 10, 8, 6) << "refused" << "method"
                                          << QStringList{} << QStringList{"error archive-refused -"};
    // Both entries become B1M1.TIE once their folders are gone. One file lands where the archive
    // holds two, which makes it incomplete rather than refused.
    QTest::newRow("names that collide once folders are dropped")
        << makeZip({zipFile("easy/B1M1.TIE", missionData), zipFile("hard/B1M1.TIE", "other\r\n")}) << "incomplete"
        << "" << QStringList{"B1M1.TIE"} << QStringList{"error archive-names-collide -"};
    // pkunzip.exe refuses what Windows would misread; here they land.
    QTest::newRow("a device name, refused on Windows")
        << makeZip({zipFile("CON.TIE", missionData), zipFile("B1M1.TIE", missionData)}) << "refused-on-windows" << ""
        << QStringList{"CON.TIE", "B1M1.TIE"} << QStringList{"error archive-entry-refused-on-windows -"};
    // Two entries with two different faults give two findings of the same kind, one for each
    // entry. On Linux both files land under the names as they are.
    QTest::newRow("a reserved character and a trailing dot, refused on Windows")
        << makeZip({zipFile("B1M1?.TIE", missionData), zipFile("B1M2.TIE.", missionData)}) << "refused-on-windows"
        << ""
        << QStringList{"B1M1?.TIE", "B1M2.TIE."}
        << QStringList{"error archive-entry-refused-on-windows -", "error archive-entry-refused-on-windows -"};
    // A link is left out with an error of its own while the ordinary file beside it still lands.
    QTest::newRow("a link is refused")
        << makeZip({zipLink("up", "../.."), zipFile("B1M1.TIE", missionData)}) << "incomplete" << ""
        << QStringList{"B1M1.TIE"} << QStringList{"error archive-entry-refused -"};
    // When leaving out the links leaves no file at all, the archive is refused as a whole, with
    // one finding instead of one for each link.
    QTest::newRow("links alone: no files, refused")
        << makeZip({zipLink("B1M1.TIE", "/etc/passwd"), zipLink("up", "../..")}) << "refused"
        << "the archive holds no files" << QStringList{} << QStringList{"error archive-refused -"};
}

void TestBattleCheck::archivesInAFolder()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, outcome);
    QFETCH(QString, problemHas);
    QFETCH(QStringList, landed);
    QFETCH(QStringList, findings);

    // A new site folder for each row, so an archive from the row before can't stand in where this
    // one expects none.
    const QString site = m_dir.filePath(QStringLiteral("site-%1").arg(++m_files));
    QVERIFY(QDir().mkpath(site));
    // Null, not empty, is the sign for "no file": an empty array that isn't null would be written
    // as a file of 0 bytes.
    if (!archive.isNull())
        QVERIFY(writeFile(site + QStringLiteral("/morv/battles/HN1.zip"), archive));
    const QString reply = savedReply(servedDocument("1", {battle("1", "Halcyne")}));

    const Run run = runCheck({QStringLiteral("--json"), QStringLiteral("--site"), site, reply});
    // Every finding in this table is an error, so any finding at all means exit code 1.
    QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    QCOMPARE(findingsOf(run.json()), findings);
    const QJsonArray archives = run.json().value("archives").toArray();
    QCOMPARE(archives.size(), 1);
    const QJsonObject checked = archives.first().toObject();
    QCOMPARE(checked.value("battle").toString(), QStringLiteral("HN1"));
    QCOMPARE(checked.value("location").toString(), site + QStringLiteral("/morv/battles/HN1.zip"));
    QCOMPARE(checked.value("outcome").toString(), outcome);
    // A row with an empty text passes here whatever the problem says, because each string contains
    // the empty one. Those rows are judged by outcome, names and findings.
    QVERIFY2(checked.value("problem").toString().contains(problemHas), qPrintable(checked.value("problem").toString()));
    QStringList landedNames;
    for (const QJsonValue &name : checked.value("landedNames").toArray())
        landedNames << name.toString();
    // Compared in order, the order in which the entries stand in the archive.
    QCOMPARE(landedNames, landed);
}

void TestBattleCheck::archivesFetchedFromTheServer()
{
    // One folder holds both the list and the archives, as a club's folder does, and the server
    // puts it below /~tavik/. Of the three battles one has a good archive, one has none and one
    // has a file that is no zip.
    const QString site = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(writeFile(site + QStringLiteral("/binfo.txt"),
                      document("3", {battle("1", "Umbrel"), battle("2", "Umbrel"), battle("1", "Ferros")})));
    QVERIFY(writeFile(site + QStringLiteral("/morv/battles/UM1.zip"), storedPair()));
    QVERIFY(writeFile(site + QStringLiteral("/morv/battles/FRS1.zip"), QByteArray("no zip at all\r\n")));
    BattleServerProcess server(QStringLiteral(BATTLE_SERVER_PATH), site);
    QVERIFY(server.port() != 0);

    // With no --site the archives are fetched from the server that gave the list. The missing UM2
    // and the refused FRS1 make the two errors of the result line, while UM1 is still reported as
    // landing.
    const Run run = runCheck({server.url()});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.lines();
    for (const QString &expected :
         {QStringLiteral("  UM1     lands in mission as: B1M1.TIE, README.TXT"),
          QStringLiteral("  UM2     MISSING: the server answers 404 Not Found"),
          QStringLiteral("  UM2 (%1/~tavik/morv/battles/UM2.zip): missing: the server answers 404 Not Found")
              .arg(server.url()),
          QStringLiteral("Result: 2 errors, 0 notes: fix the errors above.")})
        QVERIFY2(lines.contains(expected), qPrintable(QStringLiteral("missing line:\n%1\nin:\n%2").arg(expected, run.out)));
    // Looked for in the whole output and not as a line, because the reason after "REFUSED: " is
    // left open here.
    QVERIFY2(run.out.contains(QStringLiteral("  FRS1    REFUSED: ")), qPrintable(run.out));
}

// The limit is passed in milliseconds through the environment, so the rows can test waiting
// without waiting as long as a member would. The pieces of text are searched for one by one, as
// the amounts of free space between them depend on the disk.
void TestBattleCheck::archivesFetchedAsTheInstallerFetches_data()
{
    QTest::addColumn<QString>("archive"); // how HN1.zip is served
    QTest::addColumn<QStringList>("arguments"); // before the server's address
    QTest::addColumn<int>("limitMs");           // the installer's limit, shortened for the test
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("says"); // parts of the output; "@FROM@" and "@TO@" a redirect's addresses

    const QString missing = QStringLiteral("  HN1     MISSING: ");
    // The server sends half the archive and then nothing for 1.5 seconds, longer than the limit of
    // 1 second, so the archive counts as missing.
    QTest::newRow("paused past the installer's limit")
        << "pause 1500" << QStringList{} << 1000 << 1
        << QStringList{missing + "no data came for 1 s, the program's limit for an archive; members see \"Error: "
                                 "server not answering.\""};
    // 0.7 seconds is below the same limit, and the download carries on to a sound archive.
    QTest::newRow("paused just under it") << "pause 700" << QStringList{} << 1000 << 0
                                          << QStringList{"  HN1     lands in mission as: B1M1.TIE, README.TXT"};
    // The pause of 1.5 seconds is longer than the --timeout of 1 and shorter than the archive
    // limit of 3. The archive has to land, which shows that --timeout applies to the list and not
    // to archives.
    QTest::newRow("--timeout does not bound it")
        << "pause 1500" << QStringList{"--timeout", "1"} << 3000 << 0
        << QStringList{"  HN1     lands in mission as: B1M1.TIE, README.TXT"};
    // Judged by the declared length against the free space, so the message gives both numbers.
    QTest::newRow("declaring 10^12 bytes")
        << "declare" << QStringList{} << 1000 << 1
        << QStringList{missing + "the server declares 1,000,000,000,000 bytes, more than a disk with ",
                       " bytes free holds with 1 MiB to spare, as the installer keeps; members see \"Error: battle "
                       "too large.\""};
    // Without a declared length there is nothing to judge beforehand, so the download runs until
    // the disk is down to its reserve and is stopped there.
    QTest::newRow("without end")
        << "endless" << QStringList{} << 1000 << 1
        << QStringList{missing + "the download was stopped after ",
                       " bytes left free on the disk, where the installer keeps 1 MiB to spare; members see "
                       "\"Error: disk full.\""};
    // The addresses hold ports that are known only during the run, so the row has tokens for them.
    // The message must name both ends of the redirect, as the certificate belongs to the second.
    QTest::newRow("redirected to an untrusted certificate")
        << "untrusted" << QStringList{} << 1000 << 1
        << QStringList{missing + "certificate not trusted: localhost (", "self-signed",
                       ") (@FROM@ redirects to @TO@); members see \"Error: certificate not trusted.\""};
}

// battle-check fetches archives with the installer's own download: its time
// limit, whatever --timeout says, its bounds, and its account of a redirect.
void TestBattleCheck::archivesFetchedAsTheInstallerFetches()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, arguments);
    QFETCH(int, limitMs);
    QFETCH(int, exitCode);
    QFETCH(QStringList, says);
    ScriptedHttpServer server;
    // The list is asked for as the program asks, in absolute form.
    server.answerPath(QStringLiteral("http://127.0.0.1:%1/~tavik/binfo.txt").arg(server.port()),
                      servedDocument("1", {battle("1", "Halcyne")}));
    const QString path = QStringLiteral("/~tavik/morv/battles/HN1.zip");
    const QByteArray zip = storedPair();
    // Declares the archive's true length, so that a pause in the middle is seen as data still to
    // come and not as the end.
    const QByteArray declared = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(zip.size())
        + "\r\nConnection: close\r\n\r\n";
    QTemporaryDir certificates;
    TlsServer tls(certificates.path());
    const QString from = QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + path;
    // The same path on the other server, under a host name rather than a number, which is the name
    // that the certificate message has to quote.
    const QString to = QStringLiteral("https://localhost:%1").arg(tls.serverPort()) + path;
    // The download is saved in the temporary folder: a small disk there.
    const QString temporary = m_dir.filePath(QStringLiteral("tmp-%1").arg(++m_files));
    QVERIFY(QDir().mkpath(temporary));
    // Empty for rows that need no small disk. It is declared before the process, so it is
    // destroyed after it, and the disk isn't taken away while battle-check may still be using it.
    std::unique_ptr<ScratchMount> disk;
    if (archive.startsWith(QStringLiteral("pause "))) {
        // "pause " is 6 characters long, so "pause 1500" gives 1500, the milliseconds between the
        // two halves.
        const int pause = archive.mid(6).toInt();
        server.scriptPath(path, {declared + zip.left(zip.size() / 2), pause, zip.mid(zip.size() / 2), {}, 0, false});
    } else if (archive == QStringLiteral("untrusted")) {
        // Where no HTTPS server can run, the row is skipped rather than failed. Rows that don't
        // use it aren't affected by the error.
        if (!tls.error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no HTTPS server here: ") + tls.error()));
        tls.answerWith(declared + zip);
        server.answerPath(path, "HTTP/1.1 301 Moved Permanently\r\nLocation: " + to.toLatin1()
                                    + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
        // The amount of free space has to be small here, so that the endless download reaches the
        // reserve soon and without filling the machine's own disk. Mounting may not be permitted
        // where the tests run, and then the row is skipped.
        disk = std::make_unique<ScratchMount>(ScratchMount::Kind::SmallDisk, temporary, 8);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk->error()));
        // The two rows differ in the head alone: one declares 1,000,000,000,000 bytes and the
        // other no length at all. The body that follows is scripted alike.
        const QByteArray head = archive == QStringLiteral("declare")
            ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\nConnection: close\r\n\r\n")
            : QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        server.scriptPath(path, {head, 0, QByteArray(), QByteArray(64 * 1024, 'z'), -1, false});
    }

    QProcess process;
    // Starts from the test's own environment and adds to it, because setting an environment
    // replaces the whole of it for the process. TMPDIR sends the download to the prepared folder,
    // which on some rows is the small disk.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BATTLE_CHECK_ARCHIVE_TIMEOUT_MS"), QString::number(limitMs));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.start(battleCheck(), arguments + QStringList{QStringLiteral("http://127.0.0.1:%1").arg(server.port())});
    const Run run = finish(process);

    QCOMPARE(run.exitCode, exitCode);
    // Taken by value because replace() changes the text in place.
    for (QString part : says) {
        part.replace(QStringLiteral("@FROM@"), from).replace(QStringLiteral("@TO@"), to);
        QVERIFY2(run.out.contains(part), qPrintable(QStringLiteral("missing:\n%1\nin:\n%2").arg(part, run.out)));
    }
    // Nothing of it is left in the temporary folder.
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The names are tested in three groups: those that land on Linux and would be refused on Windows,
// those that make the whole archive unusable everywhere, and pairs that end up as one file.
void TestBattleCheck::judgesNamesAsPkunzipDoes_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries"); // names flagged as UTF-8
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("told"); // in the archive's problem or a finding; empty: none

    // Windows' name rules, as pkunzip.exe applies them, judged here on Linux.
    const QString reserved = QStringLiteral("one of < > \" | ? *, which Windows keeps for itself");
    const QString device = QStringLiteral("a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9)");
    const QString trailing = QStringLiteral("a trailing dot or space, which Windows drops");
    // Makes a row named after the entry. A good B1M1.TIE stands beside the suspect name, and the
    // expected text is the name, a colon and the reason. The name is decoded as UTF-8 because the
    // archive's names are flagged so.
    const auto onWindows = [](const QByteArray &name, const QString &why) {
        QTest::newRow(name.constData()) << QList<ZipEntry>{zipFile(name, missionData), zipFile("B1M1.TIE", missionData)}
                                        << "refused-on-windows"
                                        << QString::fromUtf8(name) + QStringLiteral(": ") + why;
    };
    // The counterpart for names that look close to a forbidden one and must pass: the empty last
    // column means no finding and exit code 0.
    const auto sound = [](const QByteArray &name) {
        QTest::newRow(name.constData()) << QList<ZipEntry>{zipFile(name, missionData), zipFile("B1M1.TIE", missionData)}
                                        << "sound" << "";
    };
    for (const char *name : {"B1M*.TIE", "B1M|.TIE", "B1M\".TIE", "B1M<.TIE", "B1M>.TIE", "B1M?.TIE"})
        onWindows(name, reserved);
    onWindows("B1M2.TIE ", trailing);
    onWindows("B1M2.TIE.", trailing);
    onWindows("B1M2.TIE:stream", QStringLiteral("a ':', which names a drive or a stream on Windows"));
    // Blanks before the dot, any case, the superscripts Windows takes for 1 to 3.
    for (const char *name : {"AUX .TIE", "con", "cOm1.tie", "nUl", "Lpt9.txt", "conout$", "COM\xc2\xb9",
                             "lpt\xc2\xb2.TIE", "COM\xc2\xb3.TIE", "prn.tie.txt"})
        onWindows(name, device);
    // Near a device name, or a full-width "CON", which the wide calls take as letters.
    for (const char *name : {"COM0.TIE", "LPT10", "CONSOLE.TIE", "COM\xc2\xb4.TIE",
                             "\xef\xbc\xa3\xef\xbc\xaf\xef\xbc\xae.TIE"})
        sound(name);
    // The program's first install location, c:\tiecd, leaves 242 characters
    // to a name under the 259 that Windows opens.
    sound(QByteArray(242, 'A'));
    // The reason gives 260 characters for a name of 243, so the folder's part takes 17. The name
    // of 242 in the row before gives 259, the last length that passes.
    onWindows(QByteArray(243, 'A'), QStringLiteral("its path in the mission folder would be 260 characters long, "
                                                   "past the 259 that Windows opens"));

    // What pkunzip refuses everywhere: the whole archive, before writing.
    QTest::newRow("a name past 255 bytes")
        << QList<ZipEntry>{zipFile("B1M1.TIE", missionData), zipFile(QByteArray(256, 'A'), missionData)} << "refused"
        << QString(256, QLatin1Char('A'))
               + QStringLiteral(": unusable file name: 256 bytes long, past the 255 that most Linux file systems "
                                "take in a name");
    // The limit of 255 counts bytes, not characters: these 130 letters take two bytes each in
    // UTF-8, 260 in all.
    QTest::newRow("130 accented letters, 260 bytes")
        << QList<ZipEntry>{zipFile(QByteArray("\xc3\xa9").repeated(130), missionData)} << "refused"
        << QStringLiteral("260 bytes long");
    // The name contains a line that looks like output. It must be shown with \x0a in place of the
    // line break, so that it stays on one line of the report and can't be read as a second
    // message.
    QTest::newRow("a line break")
        << QList<ZipEntry>{zipFile("B1M1.TIE\n  extracted: FAKE.TIE", missionData)} << "refused"
        << QStringLiteral("B1M1.TIE\\x0a  extracted: FAKE.TIE: unusable file name: a control character, which no "
                          "file name may hold");
    // The byte E4 followed by a plain "t" isn't valid UTF-8, although the flag promises it. The
    // message shows the byte as \xe4, since there is no character to print for it.
    QTest::newRow("not UTF-8, though flagged")
        << QList<ZipEntry>{zipFile("B\xe4tt1.TIE", missionData)} << "refused"
        << QStringLiteral("B\\xe4tt1.TIE: unusable file name: not UTF-8, though its header says it is");

    // Twins, exact or in letter case, land as one file: the last wins.
    QTest::newRow("exact twins")
        << QList<ZipEntry>{zipFile("a/B1M1.TIE", missionData), zipFile("b/B1M1.TIE", "other\r\n")} << "incomplete"
        << "a/B1M1.TIE, b/B1M1.TIE land as one file, B1M1.TIE: members get the last, b/B1M1.TIE";
    // Names that differ in letter case alone are one file on Windows. The last entry wins in
    // content and in name, hence b1m1.tie in lower case.
    QTest::newRow("case twins")
        << QList<ZipEntry>{zipFile("B1M1.TIE", missionData), zipFile("old/b1m1.tie", "other\r\n")} << "incomplete"
        << "B1M1.TIE, old/b1m1.tie land as one file, b1m1.tie: members get the last, old/b1m1.tie";
    // Upper and lower case must be matched for letters beyond ASCII too. The literals are split
    // before "D" and "d" because these are hexadecimal digits, and without the break the compiler
    // would take them into the escape before them.
    QTest::newRow("case twins beyond ASCII")
        << QList<ZipEntry>{zipFile("\xc5\x81\xc3\x93" "D\xc5\xb9.TIE", missionData),
                           zipFile("\xc5\x82\xc3\xb3" "d\xc5\xba.tie", "other\r\n")}
        << "incomplete"
        << QString::fromUtf8("\xc5\x81\xc3\x93" "D\xc5\xb9.TIE, \xc5\x82\xc3\xb3" "d\xc5\xba.tie land as one file");
    // The names differ in one letter, E against F, so they are two files and the archive is sound.
    QTest::newRow("differ beyond case")
        << QList<ZipEntry>{zipFile("B1M1.TIE", missionData), zipFile("B1M1.TIF", missionData)} << "sound" << "";
}

void TestBattleCheck::judgesNamesAsPkunzipDoes()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, outcome);
    QFETCH(QString, told);

    const QString site = m_dir.filePath(QStringLiteral("site-%1").arg(++m_files));
    // The names in the archive are raw bytes, and the flag set here declares them to be UTF-8.
    // That is what makes the byte counts and the row with invalid UTF-8 meaningful.
    QVERIFY(writeFile(site + QStringLiteral("/morv/battles/HN1.zip"), withNamesFlaggedUtf8(makeZip(entries), true)));
    const QString reply = savedReply(servedDocument("1", {battle("1", "Halcyne")}));
    const Run run = runCheck({QStringLiteral("--json"), QStringLiteral("--site"), site, reply});
    // A row that expects something to be told expects an error, so the last column settles the
    // exit code as well.
    QCOMPARE(run.exitCode, told.isEmpty() ? 0 : 1);
    const QJsonObject checked = run.json().value("archives").toArray().first().toObject();
    QCOMPARE(checked.value("outcome").toString(), outcome);
    // Refused archives explain themselves in their problem text, others in findings. Collecting
    // both lets a row state the words without saying where they must appear.
    QStringList said{checked.value("problem").toString()};
    for (const QJsonValue &f : run.json().value("findings").toArray())
        said << f.toObject().value("text").toString();
    if (!told.isEmpty())
        QVERIFY2(said.join(QLatin1Char('\n')).contains(told), qPrintable(said.join(QLatin1Char('\n'))));
}

// Runs without a graphical display. The application object it creates provides the event loop that
// the processes and the in-process servers need.
QTEST_GUILESS_MAIN(TestBattleCheck)
#include "test_battlecheck.moc"
