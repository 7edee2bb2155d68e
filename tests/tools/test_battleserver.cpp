// Runs the real battle-server binary on a loopback port and talks raw HTTP to it.

#include "support/battleserverprocess.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

// Ends with the blank line that closes a request head, so it goes straight after a request line
// and its CR LF.
const QByteArray clientHeaders = "Accept: */*\r\nAccept: text/html\r\n\r\n";

// Builds the exact bytes of a successful head. Tests compare the reply with it byte for byte, so
// the order and spelling of the fields count too.
QByteArray expectedHead(const QByteArray &contentType, qint64 length)
{
    return "HTTP/1.0 200 OK\r\n"
           "Server: orrim-battle-server\r\n"
           "Content-Type: " + contentType + "\r\n"
           "Content-Length: " + QByteArray::number(length) + "\r\n"
           "Connection: close\r\n"
           "\r\n";
}

// Returns an empty array both for an empty file and for one that cannot be opened; callers that
// need content check for that.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The battle-server process on a port it picked itself.
class ServerProcess : public BattleServerProcess {
public:
    explicit ServerProcess(const QString &siteFolder, const QStringList &options = {})
        : BattleServerProcess(QStringLiteral(BATTLE_SERVER_PATH), siteFolder, options)
    {
    }
};

// Everything the server sends until it closes the connection.
QByteArray readUntilClosed(QTcpSocket &socket, int timeoutMs = 10000)
{
    // Each pass waits for data, a close or the time limit, then collects what has come. At the
    // time limit the part received so far is returned, and the socket's state tells the caller
    // that the server did not close.
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
        // The wait gets what is left of timeoutMs, not the whole, so the limit covers the entire
        // reply rather than each arrival.
        socket.waitForReadyRead(int(timeoutMs - timer.elapsed()));
        reply += socket.readAll();
    }
    // Picks up bytes still buffered when the connection closed. If the close was noticed before
    // the loop began, this is the only read.
    reply += socket.readAll();
    return reply;
}

// Sends one request on a connection of its own and returns the whole reply. The request goes out
// as given, so the caller supplies the blank line. A failed connection gives an empty reply, which
// statusOf turns into -1.
QByteArray exchange(quint16 port, const QByteArray &request, bool byteByByte = false)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // Without this, the system may merge the single-byte writes below into larger segments.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (byteByByte) {
        for (char c : request) {
            socket.write(&c, 1);
            // No event loop runs here, so this wait is what hands the byte to the system; the
            // pause after it gives the server time to read it separately.
            socket.waitForBytesWritten(1000);
            QThread::msleep(2);
        }
    } else {
        socket.write(request);
    }
    return readUntilClosed(socket);
}

int statusOf(const QByteArray &reply)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.0 (\\d{3}) [^\r\n]*\r\n"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(reply));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The names stored in a zip archive, read from its central directory.
QStringList zipEntryNames(const QByteArray &zip)
{
    // The end record is looked for from the back, because it is at the end of the archive. Its
    // fixed part is 22 bytes, with the entry count at offset 10 and the directory's position at
    // offset 16.
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > zip.size())
        return {};
    // Reads little-endian: bytes 34 12 give 0x1234. The uchar casts keep bytes from 0x80 up from
    // being sign-extended into the high half. Neither reader checks bounds, so callers do that
    // first.
    const auto u16 = [&zip](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    const auto u32 = [&zip, &u16](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QStringList names;
    qsizetype at = u32(end + 16);
    for (int entry = 0; entry < u16(end + 10); ++entry) {
        // An entry has 46 fixed bytes before its name. A damaged directory yields no names at all
        // rather than a partial list.
        if (at + 46 > zip.size() || zip.mid(at, 4) != "PK\x01\x02")
            return {};
        const int nameLength = u16(at + 28);
        names << QString::fromLatin1(zip.mid(at + 46, nameLength));
        // Steps over the name, the extra field and the comment. For README.TXT with neither of the
        // last two, that is 46 + 10 = 56 bytes.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return names;
}

} // namespace

// Qt Test runs initTestCase first, which fills a temporary site and starts one server that most
// tests share. Each _data slot supplies the rows for the slot of the same name. Tests that need
// other options, another site or a server they can stop start their own ServerProcess, so the
// shared one stays up for the rest. Requests go through exchange, and replies are checked as raw
// bytes.
class TestBattleServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void announcesItsPort();
    void servesFilesWithTheFixedHead_data();
    void servesFilesWithTheFixedHead();
    void refusesWhatItMustNotServe_data();
    void refusesWhatItMustNotServe();
    void refusesAnOversizedHead();
    void dropsAClientThatSendsNothing();
    void servesOthersWhileOneRequestIsUnfinished();
    void recordsEveryRequestHead();
    void stopsWithStatusZeroOnSignal_data();
    void stopsWithStatusZeroOnSignal();

    void demoSiteFitsTheServersHead();

private:
    // Holds the site and, beside it, files the server must not hand out. Declared first, so the
    // folder is removed only after m_server has been destroyed.
    QTemporaryDir m_root;
    QString m_site;
    QByteArray m_binfo;
    QByteArray m_archive;
    // Created at the end of initTestCase; the data slots already need its port.
    std::unique_ptr<ServerProcess> m_server;
};

// Lays out the files before starting the server. If a check here fails, Qt Test does not run the
// other tests.
void TestBattleServer::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_site = m_root.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(m_site + QStringLiteral("/morv/battles")));

    // Holds 0xb5 and 0xd7 as single bytes, not UTF-8, so any re-encoding on the way would change
    // the body. Each hex escape ends where it should because the next character, O or |, is not a
    // hex digit.
    m_binfo = "Last updated:  2026-12-20 18:30\r\nTitle\r\n1\r\n1|Halcyne|Gate \xb5One\xd7|Me|4|V|Plot\r\n---END OF FILE---\r\n";
    writeFile(m_site + QStringLiteral("/binfo.txt"), m_binfo);
    // Larger than the server's chunks and write buffer, with every byte value.
    for (int i = 0; i < 700 * 1024 + 17; ++i)
        m_archive.append(char((i * 7 + i / 256) & 0xff));
    // The 716,817 bytes are not a multiple of 1024, so a short last chunk is covered. As 7 is odd,
    // each full run of 256 bytes holds every value once, and i / 256 shifts the next run: byte 0
    // is 0, byte 256 is 1.
    writeFile(m_site + QStringLiteral("/morv/battles/HN1.zip"), m_archive);
    writeFile(m_root.filePath(QStringLiteral("secret")), "the secret outside the site\n");
    // A link's target is relative to the folder holding the link, so this one leads to the file
    // written above, outside the site.
    QVERIFY(QFile::link(QStringLiteral("../secret"), m_site + QStringLiteral("/outside")));
    QVERIFY(QFile::link(QStringLiteral("binfo.txt"), m_site + QStringLiteral("/inside")));

    m_server = std::make_unique<ServerProcess>(m_site);
    QVERIFY2(m_server->port() != 0, m_server->listenLine().constData());
}

void TestBattleServer::announcesItsPort()
{
    // Connecting is the whole check: the reported port must be one that accepts connections. No
    // request is sent.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
}

void TestBattleServer::servesFilesWithTheFixedHead_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("byteByByte");

    const QByteArray port = QByteArray::number(m_server->port());
    QTest::newRow("absolute form, as the installer asks")
        << "GET http://127.0.0.1:" + port + "/~tavik/binfo.txt HTTP/1.0" << "binfo.txt" << QByteArray("text/plain") << false;
    // The host and the absent port differ from the address actually connected to, and the file is
    // expected all the same.
    QTest::newRow("absolute form without a port")
        << QByteArray("GET http://localhost/~tavik/binfo.txt HTTP/1.0") << "binfo.txt" << QByteArray("text/plain") << false;
    QTest::newRow("origin form")
        << QByteArray("GET /~tavik/binfo.txt HTTP/1.0") << "binfo.txt" << QByteArray("text/plain") << false;
    QTest::newRow("sent byte by byte")
        << "GET http://127.0.0.1:" + port + "/~tavik/binfo.txt HTTP/1.0" << "binfo.txt" << QByteArray("text/plain") << true;
    // %62 is b and %2E is a full stop, so the name decodes to binfo.txt.
    QTest::newRow("percent-encoded name")
        << QByteArray("GET /~tavik/%62info%2Etxt HTTP/1.0") << "binfo.txt" << QByteArray("text/plain") << false;
    // The requested name has no extension, yet the type must still be text/plain.
    QTest::newRow("symbolic link inside the site")
        << QByteArray("GET /~tavik/inside HTTP/1.0") << "binfo.txt" << QByteArray("text/plain") << false;
    QTest::newRow("large archive, streamed")
        << QByteArray("GET /~tavik/morv/battles/HN1.zip HTTP/1.0") << "morv/battles/HN1.zip" << QByteArray("application/zip") << false;
}

void TestBattleServer::servesFilesWithTheFixedHead()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(QString, file);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, byteByByte);

    const QByteArray body = readFile(m_site + QLatin1Char('/') + file);
    // Guards against a failed read, which would otherwise pass for an empty document.
    QVERIFY(!body.isEmpty());
    const QByteArray reply = exchange(m_server->port(), requestLine + "\r\n" + clientHeaders, byteByByte);
    const QByteArray head = expectedHead(contentType, body.size());
    QCOMPARE(reply.left(head.size()), head);
    QCOMPARE(head.count('\n'), 6); // so the document's first line is line 7 of the reply
    // Comparing sizes first reports a cut or overlong reply as two numbers, before the contents
    // are compared.
    QCOMPARE(reply.size(), head.size() + body.size());
    QVERIFY(reply.mid(head.size()) == body);
}

// The expected statuses fall into groups: 403 for paths that climb, are absolute or lead out
// through a link, 404 for names that are no file under the prefix, 405 for another method, and 400
// for requests that cannot be parsed.
void TestBattleServer::refusesWhatItMustNotServe_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<int>("status");

    QTest::newRow("missing file") << QByteArray("GET /~tavik/nothing.txt HTTP/1.0") << 404;
    QTest::newRow("dot-dot") << QByteArray("GET /~tavik/../secret HTTP/1.0") << 403;
    // Refused although it resolves to an existing file in the site: the dot-dot itself is enough.
    QTest::newRow("dot-dot that stays inside the site") << QByteArray("GET /~tavik/morv/../binfo.txt HTTP/1.0") << 403;
    QTest::newRow("encoded dot-dot") << QByteArray("GET /~tavik/%2e%2e/secret HTTP/1.0") << 403;
    // %2F is a slash, so the climb shows only once the path has been decoded.
    QTest::newRow("encoded dot-dot and slash") << QByteArray("GET /~tavik/%2E%2E%2Fsecret HTTP/1.0") << 403;
    QTest::newRow("backslash") << QByteArray("GET /~tavik/..\\secret HTTP/1.0") << 403;
    QTest::newRow("encoded backslash") << QByteArray("GET /~tavik/..%5csecret HTTP/1.0") << 403;
    QTest::newRow("absolute path after the prefix") << QByteArray("GET /~tavik//etc/passwd HTTP/1.0") << 403;
    QTest::newRow("dot-dot in the absolute form") << QByteArray("GET http://127.0.0.1/~tavik/morv/../../secret HTTP/1.0") << 403;
    QTest::newRow("symbolic link leading outside") << QByteArray("GET /~tavik/outside HTTP/1.0") << 403;
    QTest::newRow("outside /~tavik/") << QByteArray("GET /secret HTTP/1.0") << 404;
    QTest::newRow("prefix without its slash") << QByteArray("GET /~tavik HTTP/1.0") << 404;
    QTest::newRow("the site folder") << QByteArray("GET /~tavik/ HTTP/1.0") << 404;
    QTest::newRow("a folder in the site") << QByteArray("GET /~tavik/morv HTTP/1.0") << 404;
    QTest::newRow("POST") << QByteArray("POST /~tavik/binfo.txt HTTP/1.0") << 405;
    QTest::newRow("no version") << QByteArray("GET /~tavik/binfo.txt") << 400;
    QTest::newRow("unknown version") << QByteArray("GET /~tavik/binfo.txt HTTP/2.0") << 400;
    QTest::newRow("relative target") << QByteArray("GET ~tavik/binfo.txt HTTP/1.0") << 400;
    QTest::newRow("other scheme") << QByteArray("GET ftp://host/~tavik/binfo.txt HTTP/1.0") << 400;
    QTest::newRow("bad percent escape") << QByteArray("GET /~tavik/bin%zzfo.txt HTTP/1.0") << 400;
    QTest::newRow("cut percent escape") << QByteArray("GET /~tavik/binfo.txt%2 HTTP/1.0") << 400;
    // Handled as a C string, the decoded name would end at the NUL and become binfo.txt, a file
    // that exists.
    QTest::newRow("encoded NUL") << QByteArray("GET /~tavik/binfo.txt%00.zip HTTP/1.0") << 400;
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello") << 400;
}

void TestBattleServer::refusesWhatItMustNotServe()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(int, status);

    const QByteArray reply = exchange(m_server->port(), requestLine + "\r\n" + clientHeaders);
    QCOMPARE(statusOf(reply), status);
    // This phrase and the next come from the file outside the site and from binfo.txt, so a
    // refusal carrying either one's content fails.
    QVERIFY(!reply.contains("secret outside"));
    QVERIFY(!reply.contains("Last updated"));
    QVERIFY(reply.contains("\r\nConnection: close\r\n\r\n"));
    if (status == 405)
        QVERIFY(reply.contains("\r\nAllow: GET\r\n"));
}

void TestBattleServer::refusesAnOversizedHead()
{
    // The head is never finished. At 32 + 10 + 9000 = 9042 bytes, the server must answer because
    // of the size, without waiting for the blank line.
    const QByteArray request = "GET /~tavik/binfo.txt HTTP/1.0\r\nX-Filler: " + QByteArray(9000, 'a');
    QCOMPARE(statusOf(exchange(m_server->port(), request)), 400);
    // and it is none the worse for it
    QCOMPARE(statusOf(exchange(m_server->port(), "GET /~tavik/binfo.txt HTTP/1.0\r\n\r\n")), 200);
}

void TestBattleServer::dropsAClientThatSendsNothing()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /~tavik/binfo.txt HTTP/1.0\r\n"); // never finished
    QElapsedTimer timer;
    timer.start();
    // The reader waits longer than the 15 seconds allowed below, so a late server fails the time
    // check instead of being cut off here.
    const QByteArray reply = readUntilClosed(socket, 20000);
    // Shows that the server closed the connection; had the reader merely run out of time, the
    // socket would still be connected.
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(timer.elapsed() < 15000);
    QCOMPARE(statusOf(reply), 408);
}

void TestBattleServer::servesOthersWhileOneRequestIsUnfinished()
{
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(slow.waitForConnected(5000));
    slow.write("GET /~tavik/bin");
    // Makes sure the first piece has left this process before the second client connects;
    // otherwise it could still sit in the socket's buffer.
    QVERIFY(slow.waitForBytesWritten(5000));

    QCOMPARE(exchange(m_server->port(), "GET /~tavik/binfo.txt HTTP/1.0\r\n\r\n"), expectedHead("text/plain", m_binfo.size()) + m_binfo);

    // Completes the path begun above, bin + fo.txt, so the waiting connection must have kept its
    // first piece.
    slow.write("fo.txt HTTP/1.0\r\n\r\n");
    QCOMPARE(readUntilClosed(slow), expectedHead("text/plain", m_binfo.size()) + m_binfo);
}

void TestBattleServer::recordsEveryRequestHead()
{
    const QString heads = m_root.filePath(QStringLiteral("heads"));
    ServerProcess server(m_site, {QStringLiteral("--heads"), heads});
    QVERIFY(server.port() != 0);
    // The installer's request, sent byte by byte; then LF line ends after
    // empty lines, with a body that is not part of the head; then a refused one.
    const QByteArray installers =
        "GET http://127.0.0.1/~tavik/binfo.txt HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n";
    // The leading empty lines belong to the recorded bytes. The head ends at the double line feed,
    // so the body sent after it must not appear in the file.
    const QByteArray plain = "\r\n\nGET /~tavik/binfo.txt HTTP/1.0\nX-A: 1\n\n";
    const QByteArray refused = "GET /~tavik/../secret HTTP/1.0\r\n\r\n";
    QCOMPARE(statusOf(exchange(server.port(), installers, true)), 200);
    QCOMPARE(statusOf(exchange(server.port(), plain + "body")), 200);
    QCOMPARE(statusOf(exchange(server.port(), refused)), 403);
    // The file is read while the server still runs, so each head must have been written out by
    // then. The requests went one after another, which fixes their order.
    QCOMPARE(readFile(heads), installers + plain + refused);
}

void TestBattleServer::stopsWithStatusZeroOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestBattleServer::stopsWithStatusZeroOnSignal()
{
    QFETCH(int, signalNumber);
    // This server is stopped by the test, so the shared one cannot be used.
    ServerProcess server(m_site);
    QVERIFY(server.port() != 0);
    // A connection still open must not hold the server up.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(idle.waitForConnected(5000));
    // The blank line is missing, so the server is still waiting for the rest of this request when
    // the signal arrives.
    idle.write("GET /~tavik/binfo.txt HTTP/1.0\r\n");
    QVERIFY(idle.waitForBytesWritten(5000));
    QVERIFY(server.stopsWithStatusZero(signalNumber));
}

// Checks the shipped demo site in three steps: the stored bytes of its list, the reply that
// carries them, and then each listed battle against its archive.
void TestBattleServer::demoSiteFitsTheServersHead()
{
    const QString demoSite = QStringLiteral(ORRIM_DEMO_SITE_DIR);
    const QByteArray stored = readFile(demoSite + QStringLiteral("/binfo.txt"));
    QVERIFY2(!stored.isEmpty(), qPrintable(demoSite));

    // Windows-1252, one byte per character; CR LF after every line.
    QVERIFY(stored.contains('\xb5') || stored.contains('\xd7'));
    // These pairs are the UTF-8 forms of the same two characters.
    QVERIFY(!stored.contains("\xc2\xb5") && !stored.contains("\xc3\x97"));
    QVERIFY(stored.endsWith("\r\n"));
    QCOMPARE(stored.count('\r'), stored.count('\n'));
    // With equal counts of CR, LF and CR LF pairs, no CR or LF stands alone.
    QCOMPARE(stored.count("\r\n"), stored.count('\n'));

    ServerProcess server(demoSite);
    QVERIFY(server.port() != 0);
    const QByteArray reply = exchange(server.port(),
                                      "GET http://127.0.0.1:" + QByteArray::number(server.port())
                                          + "/~tavik/binfo.txt HTTP/1.0\r\n" + clientHeaders);
    QCOMPARE(reply, expectedHead("text/plain", stored.size()) + stored);
    // classTokenizer::TokenCount throws from 32,767 characters on, so 32,766 is the longest text
    // it can count.
    QVERIFY(reply.size() <= 32766); // the installer's positions are 16-bit

    // Line numbers as the installer counts them: from the first byte of the reply.
    const QList<QByteArray> lines = reply.split('\n');
    QVERIFY(lines.size() > 10);
    // The head takes six lines, so index 6 is the first line of the document.
    const QByteArray line7 = lines[6];
    QVERIFY2(line7.startsWith("Last updated:  "), line7.constData());
    // The label with its two spaces is 15 characters and the stamp 16; with the CR that makes the
    // 32 checked below.
    const QString stamp = QString::fromLatin1(line7.mid(15, 16));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$")).match(stamp).hasMatch(), qPrintable(stamp));
    QCOMPARE(line7.size(), 32); // label, stamp, CR

    bool totalOk = false;
    // The document's third line, after the stamp and the title, gives the number of battles.
    const int total = lines[8].trimmed().toInt(&totalOk);
    QVERIFY2(totalOk, lines[8].constData());
    // Makes every index up to 9 + total valid. With one battle there are 12 pieces, counting the
    // empty one after the last line feed, and 12 > 11.
    QVERIFY(lines.size() > 10 + total);

    const QList<QPair<QByteArray, QByteArray>> divisions = {
        {"Halcyne", "HN"}, {"Umbrel", "UM"}, {"Ferros", "FRS"}, {"Solmarch", "SOLM"}};
    QMap<QByteArray, int> counts;
    for (int i = 9; i < 9 + total; ++i) {
        const QByteArray line = lines[i];
        QVERIFY2(line.endsWith('\r'), line.constData());
        // The CR is dropped first, or it would count as part of the seventh field and hide an
        // empty one.
        const QList<QByteArray> fields = line.chopped(1).split('|');
        QCOMPARE(fields.size(), 7);
        QByteArray code;
        for (const auto &division : divisions) {
            if (fields[1] == division.first)
                code = division.second;
        }
        // A division missing from the table leaves the code empty and fails here.
        QVERIFY2(!code.isEmpty(), line.constData());
        // Slots run 1, 2, ... in each division, so every battle is on the list.
        QCOMPARE(fields[0].toInt(), ++counts[code]);
        for (int f = 2; f < 7; ++f)
            QVERIFY2(!fields[f].isEmpty(), line.constData());

        // Division code and slot form the file name: Halcyne, slot 1, gives HN1.zip.
        const QString archive = demoSite + QStringLiteral("/morv/battles/") + QString::fromLatin1(code + fields[0]) + QStringLiteral(".zip");
        const QStringList names = zipEntryNames(readFile(archive));
        // A missing or damaged archive gives an empty list, so it fails here as well.
        QVERIFY2(names.contains(QStringLiteral("README.TXT")), qPrintable(archive));
        for (const QString &name : names)
            QVERIFY2(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), qPrintable(name));
    }
    // Only known divisions get a counter, so four counters mean that each division has at least
    // one battle.
    QCOMPARE(counts.size(), 4);
    // The end mark must follow the last battle directly, which shows that the stated total is
    // right.
    QCOMPARE(lines[9 + total], QByteArray("---END OF FILE---\r"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBattleServer)
#include "test_battleserver.moc"
