// Runs the real battle-check binary against saved replies, scripted servers,
// the real battle-server and archive sites of its own.

#include "install/zipfixture.h"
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
const QByteArray stampLine = "Last updated:  2026-12-20 18:30";
const QByteArray endMarker = "---END OF FILE---";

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

QByteArray battle(const QByteArray &slot, const QByteArray &name, const QByteArray &title = "Title")
{
    return slot + "|" + name + "|" + title + "|Creator|3 of 5|Vega|Plot";
}

QByteArray servedDocument(const QByteArray &total, const QList<QByteArray> &battleLines)
{
    return sixLineHeader + document(total, battleLines);
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;

    QStringList lines() const { return out.split(QLatin1Char('\n')); }
    // The report printed with --json; empty unless the output is one JSON object.
    QJsonObject json() const
    {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(out.toUtf8(), &error);
        return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
    }
};

QString battleCheck()
{
    return QStringLiteral(BATTLE_CHECK_PATH);
}

// Waits for a started battle-check, pumping events for in-process servers.
Run finish(QProcess &process, int timeoutMs = 60000)
{
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

Run runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(battleCheck(), arguments);
    return finish(process);
}

// "error limit-breach 11", "note empty-slot -": severity, kind and line of each finding.
QStringList findingsOf(const QJsonObject &report)
{
    QStringList findings;
    for (const QJsonValue &f : report.value("findings").toArray()) {
        const QJsonValue line = f.toObject().value("line");
        findings << f.toObject().value("severity").toString() + " " + f.toObject().value("kind").toString() + " "
                        + (line.isNull() ? QStringLiteral("-") : QString::number(line.toInt()));
    }
    return findings;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QByteArray missionData = QByteArray("mission bytes\r\n").repeated(40);

QByteArray storedPair()
{
    return makeZip({zipFile("B1M1.TIE", missionData), zipFile("README.TXT", "Battle 1\r\n")}, false);
}

} // namespace

class TestBattleCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void demoSiteOverBattleServerIsSound();
    void sendsTheProgramsRequest();
    void findings_data();
    void findings();
    void reception_data();
    void reception();
    void unreachableServer();
    void badCommandLines_data();
    void badCommandLines();
    void archivesInAFolder_data();
    void archivesInAFolder();
    void archivesFetchedFromTheServer();

private:
    QString savedReply(const QByteArray &reply);

    QTemporaryDir m_dir;
    QString m_site; // sound archives for the battles the scripted replies list
    int m_files = 0;
};

void TestBattleCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_site = m_dir.filePath(QStringLiteral("site"));
    for (const char *battle : {"HN1", "FRS1"})
        QVERIFY(writeFile(m_site + QStringLiteral("/morv/battles/%1.zip").arg(battle), storedPair()));
    QVERIFY2(QFileInfo(battleCheck()).isExecutable(), qPrintable(battleCheck()));
}

QString TestBattleCheck::savedReply(const QByteArray &reply)
{
    const QString path = m_dir.filePath(QStringLiteral("reply%1.txt").arg(++m_files));
    if (!writeFile(path, reply))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestBattleCheck::demoSiteOverBattleServerIsSound()
{
    BattleServerProcess server(QStringLiteral(BATTLE_SERVER_PATH), QStringLiteral(ORRIM_DEMO_SITE_DIR));
    QVERIFY(server.port() != 0);

    const Run text = runCheck({server.url()});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.lines();
    for (const char *expected :
         {"  Status line: Data retrieved.", "  Last update: \"2026-12-20 18:30\" (characters 16 to 31 of line 7)",
          "  Battle total: 22 (line 9): lines 10 to 31 are read as battle lines", "  Halcyne (HN): 5 battles",
          "  Umbrel (UM): 12 battles", "     12  Ember Watch (line 26)", "  Ferros (FRS): 3 battles",
          "  Solmarch (SOLM): 2 battles", "      2  Crown of Embers (line 31)",
          "  HN1     lands in mission as: README.TXT, B1M1.TIE, B1M2.TIE",
          "  UM12    lands in mission as: README.TXT, B12M1.TIE", "Result: 0 errors, 0 notes: sound."})
        QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);

    const Run json = runCheck({QStringLiteral("--json"), server.url()});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject report = json.json();
    QCOMPARE(report.value("errors").toInt(-1), 0);
    QCOMPARE(report.value("notes").toInt(-1), 0);
    QCOMPARE(report.value("reply").toObject().value("linesBeforeDocument").toInt(), 6);
    const QJsonArray archives = report.value("archives").toArray();
    QCOMPARE(archives.size(), 22);
    for (const QJsonValue &archive : archives)
        QCOMPARE(archive.toObject().value("outcome").toString(), QStringLiteral("sound"));
    QCOMPARE(archives.first().toObject().value("location").toString(),
             server.url() + QStringLiteral("/~tavik/morv/battles/HN1.zip"));
}

void TestBattleCheck::sendsTheProgramsRequest()
{
    ScriptedServer server;
    QProcess process;
    // The archives come from a folder: the scripted server answers one request only.
    process.start(battleCheck(), {QStringLiteral("--site"), m_site, QStringLiteral("http://") + server.setting()});
    QVERIFY(server.waitForRequest(10000));
    QCOMPARE(server.received(), QByteArray("GET http://" + server.setting().toLatin1()
                                           + "/~tavik/binfo.txt HTTP/1.0\r\n"
                                             "Accept: */*\r\nAccept: text/html\r\n\r\n"));
    server.send(servedDocument("1", {battle("1", "Halcyne", "Only One")}));
    // No close: the end marker alone ends the reading.
    const Run run = finish(process);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines().contains(QStringLiteral("      1  Only One (line 10)")));
}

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
                       "  Halcyne (HN): 2 battles", "      2  Second (line 11)", "  Umbrel (UM): 1 battle",
                       "  Ferros (FRS): 0 battles", "Result: 0 errors, 0 notes: sound.",
                       "The server puts 6 lines before the document (5 header lines and the blank line): the "
                       "document's line 1 is reply line 7, so the document must start with its last-update line; "
                       "its battle total is its line 3."};

    QTest::newRow("slot 151 stops the reading at its line")
        << servedDocument("3", {hn1, battle("151", "Umbrel"), hn2}) << 1 << QStringList{"error limit-breach 11"}
        << QStringList{"  Status line: Error: battle list line 11: slot \"151\" is not a number from 0 to 150",
                       "  Halcyne (HN): 1 battle", "  Umbrel (UM): 0 battles",
                       "Result: 1 error, 0 notes: fix the errors above."};

    const QByteArray shortEnough = servedDocument("1", {hn1});
    QByteArray longest = shortEnough;
    longest.insert(longest.indexOf("Korvessa"), QByteArray(32766 - shortEnough.size(), 'x'));
    QTest::newRow("32,766 characters are read") << longest << 0 << QStringList{}
                                                << QStringList{"  Halcyne (HN): 1 battle"};
    QByteArray tooLong = shortEnough;
    tooLong.insert(tooLong.indexOf("Korvessa"), QByteArray(32767 - shortEnough.size(), 'x'));
    QTest::newRow("32,767 characters are refused whole")
        << tooLong << 1 << QStringList{"error limit-breach -"}
        << QStringList{"  Last update: unchanged, the program takes no stamp from this reply",
                       "  Halcyne (HN): 0 battles"};

    QTest::newRow("no end marker")
        << sixLineHeader + crlfLines({stampLine, "Korvessa battles", "1", hn1}) << 1
        << QStringList{"error no-end-marker -"}
        << QStringList{"  Status line: Error: The battle list was cut short.",
                       "    10  1|Halcyne|First|Creator|3 of 5|Vega|Plot",
                       "  The program does not read the list: the stamp stays as it was and the battle list stays "
                       "empty."};
    QTest::newRow("no end marker within the longest document")
        << sixLineHeader + crlfLines({stampLine, "Korvessa battles", "1"}) + QByteArray(33000, 'x') << 1
        << QStringList{"error no-end-marker -"}
        << QStringList{"  Status line: Error: The battle list is too long."};

    QTest::newRow("stock nginx: ten lines before the document")
        << nginxStockHeader + document("2", {hn1, hn2}) << 1
        << QStringList{"error stamp-in-header 7", "error total-zero 9"}
        << QStringList{"  Last update: \"se\" (characters 16 to 31 of line 7)",
                       "  Battle total: 0 (line 9): no line is read as a battle line",
                       "     7  Connection: close                                   <- stamp \"se\"",
                       "     9  Accept-Ranges: bytes                                <- battle total 0",
                       "    11  Last updated:  2026-12-20 18:30                     <- document line 1",
                       "The server puts 10 lines before the document (9 header lines and the blank line): reply "
                       "line 7 lies inside the server's header, and no document can put its stamp there. The "
                       "server's header must shrink to six lines or fewer (five header lines and the blank line)."};

    QTest::newRow("four lines before the document")
        << "HTTP/1.0 200 OK\r\nServer: small\r\nConnection: close\r\n\r\n" + document("1", {hn1}) << 0
        << QStringList{"note stamp-label 7"}
        << QStringList{"The server puts 4 lines before the document (3 header lines and the blank line): the "
                       "document's line 1 is reply line 5, so the document must start with 2 lines before its "
                       "last-update line, which is then its line 3; its battle total is its line 5. Its "
                       "last-update line is reply line 5: 2 lines too early."};

    QTest::newRow("a saved document without the server's header")
        << document("2", {hn1, hn2}) << 0 << QStringList{"note stamp-label 7"}
        << QStringList{"Line 1 is no HTTP status line, so the reply has no server header: the document's line 1 is "
                       "reply line 1, so the document must start with 6 lines before its last-update line, which "
                       "is then its line 7; its battle total is its line 9. Its last-update line is reply line 1: 6 "
                       "lines too early.",
                       // Six line feeds: line 7 is the empty text after the last one.
                       "  line 7: the stamp line \"\" is not a \"Last updated\" line: members see the stamp \"\"",
                       "  Battle total: 0 (line 9): no line is read as a battle line"};

    QTest::newRow("a battle total of 0 while battle lines follow")
        << servedDocument("0", {hn1, hn2}) << 1 << QStringList{"error total-zero 9"}
        << QStringList{"  line 9: \"0\" gives the battle total 0, but 2 lines follow it before the end marker: no "
                       "battle is listed"};

    QTest::newRow("names that differ by case or blanks are ignored")
        << servedDocument("3", {battle("1", "halcyne"), battle("1", "Umbrel "), battle("1", "Ferros")}) << 0
        << QStringList{"note ignored-line 10", "note ignored-line 11"}
        << QStringList{"  line 10: ignored: field 2 \"halcyne\" names no division; it differs from \"Halcyne\" "
                       "only in letter case",
                       "  line 11: ignored: field 2 \"Umbrel \" names no division; it differs from \"Umbrel\" only "
                       "by blanks",
                       "  Ferros (FRS): 1 battle", "Result: 0 errors, 2 notes: sound."};

    QTest::newRow("a line without bars or a division")
        << servedDocument("2", {"just some words", battle("1", "Nowhere")}) << 0
        << QStringList{"note ignored-line 10", "note ignored-line 11"}
        << QStringList{"  line 10: ignored: the line holds no \"|\", so it names no division",
                       "  line 11: ignored: field 2 \"Nowhere\" names no division"};

    QTest::newRow("a line with fewer than six bars")
        << servedDocument("1", {"1|Halcyne|Short|Me|4 of 5"}) << 0 << QStringList{"note short-line 10"}
        << QStringList{"  line 10: Halcyne slot 1 is stored from a line with only 4 \"|\" of six: fields 5 to 7 "
                       "(rating, vega, plot) all hold \"4 of 5\""};

    QTest::newRow("a slot used twice")
        << servedDocument("2", {hn1, battle("1", "Halcyne", "Again")}) << 0
        << QStringList{"note empty-slot -", "note slot-reused 11"}
        << QStringList{"  line 11: Halcyne slot 1 is filled by lines 10 and 11: line 11 wins, and the count still "
                       "grows by one for each",
                       "  Halcyne lists 1 to 2, but no line fills slot 2: that number shows an empty battle",
                       "      1  Again (line 11)", "      2  (empty battle: no line fills this slot)"};

    QTest::newRow("slot 0 is stored but never listed")
        << servedDocument("2", {battle("0", "Solmarch", "Zero"), battle("2", "Solmarch")}) << 0
        << QStringList{"note empty-slot -", "note unlisted-slot 10"}
        << QStringList{"  line 10: Solmarch slot 0 is stored but never listed: the list offers 1 to 2",
                       "  Solmarch lists 1 to 2, but no line fills slot 1: that number shows an empty battle"};

    QTest::newRow("a stamp line that is not a Last updated line")
        << sixLineHeader + document("1", {hn1}, "Updated:       2026-12-20 18:30") << 0
        << QStringList{"note stamp-label 7"}
        << QStringList{"  line 7: the stamp line \"Updated:       2026-12-20 18:30\" is not a \"Last updated\" "
                       "line: members see the stamp \"2026-12-20 18:30\""};

    QTest::newRow("a total larger than the battle lines reads past them")
        << servedDocument("4", {hn1, hn2}) + "after the marker\r\n" << 0 << QStringList{"note total-mismatch 9"}
        << QStringList{"  line 9: the battle total is 4, but only 2 lines stand between line 9 and the end marker: "
                       "lines 12 to 13 are read as battle lines too, the end marker's line among them"};
    QTest::newRow("an end marker before the battle total")
        << sixLineHeader + crlfLines({stampLine, endMarker, "2", battle("1", "Halcyne", "After"), "more"}) << 0
        << QStringList{"note total-mismatch 9"}
        << QStringList{"  line 9: the battle total is 2, but the end marker stands before it, on line 8: lines 10 "
                       "to 11 are read as battle lines all the same",
                       "      1  After (line 10)"};
    QTest::newRow("a total that reads past the last line feed breaks a limit")
        << servedDocument("4", {hn1, hn2}) << 1 << QStringList{"error limit-breach 13", "note total-mismatch 9"}
        << QStringList{"  Halcyne (HN): 2 battles"};
    QTest::newRow("a total smaller than the battle lines leaves lines unread")
        << servedDocument("1", {hn1, hn2}) << 0 << QStringList{"note total-mismatch 9"}
        << QStringList{"  line 9: the battle total is 1, but 2 lines stand between line 9 and the end marker: line 11 "
                       "is never read",
                       "  Halcyne (HN): 1 battle"};
}

void TestBattleCheck::findings()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QFETCH(QStringList, textLines);

    const QString file = savedReply(reply);
    const Run json = runCheck({QStringLiteral("--json"), file});
    QCOMPARE(json.exitCode, exitCode);
    QVERIFY2(json.json().contains(QStringLiteral("findings")), qPrintable(json.out));
    QCOMPARE(findingsOf(json.json()), findings);
    QCOMPARE(json.json().value("sound").toBool(), exitCode == 0);

    const Run text = runCheck({file});
    QCOMPARE(text.exitCode, exitCode);
    const QStringList lines = text.lines();
    for (const QString &expected : textLines)
        QVERIFY2(lines.contains(expected), qPrintable(QStringLiteral("missing line:\n%1\nin:\n%2").arg(expected, text.out)));
}

void TestBattleCheck::reception_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QString>("textLine");

    const QByteArray reply = servedDocument("1", {battle("1", "Ferros", "Forge")});
    const qsizetype markerMiddle = reply.indexOf(endMarker) + 8;

    QTest::newRow("end marker split between two arrivals")
        << QList<QByteArray>{reply.first(markerMiddle), reply.sliced(markerMiddle)} << false << 0 << QStringList{}
        << "      1  Forge (line 10)";
    QTest::newRow("nothing after the marker's arrival is read")
        << QList<QByteArray>{reply, "1|Umbrel|Late|C|R|V|P\r\n"} << false << 0 << QStringList{}
        << QStringLiteral("Reply: %1 characters in 1 arrival; the end marker is on line 11.").arg(reply.size());
    QTest::newRow("closed before the marker")
        << QList<QByteArray>{reply.first(markerMiddle)} << true << 1 << QStringList{"error no-end-marker -"}
        << "  Status line: Error: The battle list was cut short.";
    QTest::newRow("an error page without a marker")
        << QList<QByteArray>{"HTTP/1.0 404 Not Found\r\n\r\nno such file\r\n"} << true << 1
        << QStringList{"error no-end-marker -"} << "     1  HTTP/1.0 404 Not Found";
    QTest::newRow("silence before the marker")
        << QList<QByteArray>{reply.first(markerMiddle)} << false << 1 << QStringList{"error no-end-marker -"}
        << QStringLiteral("  the server sent %1 characters and then nothing more, without the end marker "
                          "\"---END OF FILE---\": members wait for ever with an empty battle list")
               .arg(markerMiddle);
}

void TestBattleCheck::reception()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(bool, closeAfter);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QFETCH(QString, textLine);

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
            QTest::qWait(200);
        }
        if (closeAfter)
            server.closeConnection();
        const Run run = finish(process);
        QCOMPARE(run.exitCode, exitCode);
        if (json)
            QCOMPARE(findingsOf(run.json()), findings);
        else
            QVERIFY2(run.lines().contains(textLine), qPrintable(run.out));
    }
}

void TestBattleCheck::unreachableServer()
{
    quint16 port = 0;
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        port = taken.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const Run run = runCheck({url});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("battle-check: cannot reach ") + url + QStringLiteral(": ")),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void TestBattleCheck::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing to check") << QStringList{} << "battle-check: usage: battle-check";
    QTest::newRow("two sources") << QStringList{"a.txt", "b.txt"} << "battle-check: usage: battle-check";
    QTest::newRow("unknown option") << QStringList{"--fast", "http://localhost"} << "battle-check: Unknown option";
    QTest::newRow("https") << QStringList{"https://localhost"} << "battle-check: not a server address";
    QTest::newRow("a path after the server") << QStringList{"http://localhost/~tavik/binfo.txt"}
                                             << "battle-check: not a server address";
    QTest::newRow("port 0") << QStringList{"http://localhost:0"} << "battle-check: not a server address";
    QTest::newRow("port past 65535") << QStringList{"http://localhost:65536"} << "battle-check: not a server address";
    QTest::newRow("no such file") << QStringList{"/no/such/reply.txt"} << "battle-check: no such file: /no/such/reply.txt";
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

void TestBattleCheck::archivesInAFolder_data()
{
    QTest::addColumn<QByteArray>("archive"); // null: no file
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("problemHas");
    QTest::addColumn<QStringList>("landed");
    QTest::addColumn<QStringList>("findings");

    const QByteArray pair = storedPair();
    QTest::newRow("sound, folders dropped")
        << makeZip({zipFolder("MISSION/"), zipFile("MISSION/B1M1.TIE", missionData), zipFile("README.TXT", "1\r\n")})
        << "sound" << "" << QStringList{"B1M1.TIE", "README.TXT"} << QStringList{};
    QTest::newRow("missing") << QByteArray() << "missing" << "no such file" << QStringList{}
                             << QStringList{"error archive-missing -"};
    QByteArray damaged = pair;
    damaged[entryDataOffset(pair, 0) + 5] ^= 0x20;
    QTest::newRow("damaged data") << damaged << "refused" << "checksum" << QStringList{}
                                  << QStringList{"error archive-refused -"};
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
    QTest::newRow("names that collide once folders are dropped")
        << makeZip({zipFile("easy/B1M1.TIE", missionData), zipFile("hard/B1M1.TIE", "other\r\n")}) << "incomplete"
        << "" << QStringList{"B1M1.TIE"} << QStringList{"error archive-names-collide -"};
    QTest::newRow("a link is refused")
        << makeZip({zipLink("up", "../.."), zipFile("B1M1.TIE", missionData)}) << "incomplete" << ""
        << QStringList{"B1M1.TIE"} << QStringList{"error archive-entry-refused -"};
}

void TestBattleCheck::archivesInAFolder()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, outcome);
    QFETCH(QString, problemHas);
    QFETCH(QStringList, landed);
    QFETCH(QStringList, findings);

    const QString site = m_dir.filePath(QStringLiteral("site-%1").arg(++m_files));
    QVERIFY(QDir().mkpath(site));
    if (!archive.isNull())
        QVERIFY(writeFile(site + QStringLiteral("/morv/battles/HN1.zip"), archive));
    const QString reply = savedReply(servedDocument("1", {battle("1", "Halcyne")}));

    const Run run = runCheck({QStringLiteral("--json"), QStringLiteral("--site"), site, reply});
    QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    QCOMPARE(findingsOf(run.json()), findings);
    const QJsonArray archives = run.json().value("archives").toArray();
    QCOMPARE(archives.size(), 1);
    const QJsonObject checked = archives.first().toObject();
    QCOMPARE(checked.value("battle").toString(), QStringLiteral("HN1"));
    QCOMPARE(checked.value("location").toString(), site + QStringLiteral("/morv/battles/HN1.zip"));
    QCOMPARE(checked.value("outcome").toString(), outcome);
    QVERIFY2(checked.value("problem").toString().contains(problemHas), qPrintable(checked.value("problem").toString()));
    QStringList landedNames;
    for (const QJsonValue &name : checked.value("landedNames").toArray())
        landedNames << name.toString();
    QCOMPARE(landedNames, landed);
}

void TestBattleCheck::archivesFetchedFromTheServer()
{
    const QString site = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(writeFile(site + QStringLiteral("/binfo.txt"),
                      document("3", {battle("1", "Umbrel"), battle("2", "Umbrel"), battle("1", "Ferros")})));
    QVERIFY(writeFile(site + QStringLiteral("/morv/battles/UM1.zip"), storedPair()));
    QVERIFY(writeFile(site + QStringLiteral("/morv/battles/FRS1.zip"), QByteArray("no zip at all\r\n")));
    BattleServerProcess server(QStringLiteral(BATTLE_SERVER_PATH), site);
    QVERIFY(server.port() != 0);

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
    QVERIFY2(run.out.contains(QStringLiteral("  FRS1    REFUSED: ")), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestBattleCheck)
#include "test_battlecheck.moc"
