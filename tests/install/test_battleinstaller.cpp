#include "install/battleinstaller.h"
#include "scriptedhttpserver.h"
#include "tlsserver.h"
#include "zipfixture.h"
#include "support/programfolder.h"
#include "support/scratchmount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

const QByteArray newArchive = QByteArrayLiteral("PK\x03\x04 the new battle's bytes");
// Longer than the new archive on purpose: if the new bytes were written over the old ones without
// cutting the file, 4,973 old bytes would stay at its end and the comparisons would show them.
const QByteArray olderLongerArchive(5000, 'o');

// The code and number must match the path a test scripts on the server: HN and 3 ask for
// /~tavik/morv/battles/HN3.zip.
QUrl loopbackUrl(const ScriptedHttpServer &server, const QString &code = QStringLiteral("HN"), qint16 number = 3)
{
    return battleArchiveUrl(QStringLiteral("127.0.0.1:%1").arg(server.port()), code, number);
}

// `data` in gzip's own format, as a server sends it with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray &data)
{
    // qCompress: a 4-byte length, then zlib's 2-byte header, the deflate data and a 4-byte check.
    const QByteArray zlib = qCompress(data, 9);
    // The gzip trailer needs a CRC-32, while zlib's closing check is an Adler-32, so the check
    // from qCompress cannot be reused and this one is computed bit by bit.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Without the cast a byte of 0x80 or more could be sign-extended, and it would then flip
        // the upper 24 bits of the checksum as well.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied just for set bits, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // The length is given because the header holds zero bytes, at the first of which a plain C
    // string would end.
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    // Skips 4 + 2 = 6 bytes in front and leaves off the 4-byte check at the end, hence size - 10:
    // the bare deflate data remains.
    gzip += zlib.mid(6, zlib.size() - 10);
    // The checksum comes first, then the uncompressed length, both with the low byte first. For
    // the 64 MiB of zeros below, the length 0x04000000 goes out as 00 00 00 04.
    const quint32 trailer[] = {crc, quint32(data.size())};
    for (const quint32 value : trailer) {
        for (int shift = 0; shift < 32; shift += 8)
            gzip += char((value >> shift) & 0xFF);
    }
    return gzip;
}

// One install followed to its end: the progress texts, and the failure, if any.
struct Run {
    // Holds statusChanged texts alone. Byte counts and the notice of waiting come through
    // detailChanged, which a test must connect to itself.
    QStringList progress;
    QList<InstallFailure> failures;
};

// Blocks the caller while the event loop runs the install. The signals are connected before
// start(), so none can be missed, and the result is returned by value once nothing refers to the
// local any more.
Run install(BattleInstaller &installer, const InstallRequest &request)
{
    Run run;
    QObject::connect(&installer, &BattleInstaller::statusChanged, [&run](const QString &text) { run.progress << text; });
    QObject::connect(&installer, &BattleInstaller::failed,
                     [&run](const InstallFailure &failure) { run.failures << failure; });
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start(request);
    // A run that does not end within a minute adds "(no end)" to the progress, so the caller's
    // comparison fails with a readable text instead of an unexplained difference.
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 60000))
        run.progress << QStringLiteral("(no end)");
    // The lambdas above hold a reference to the local run, so they must be cut off before it goes
    // out of scope. This cuts every connection made from the installer's signals, a caller's own
    // included: to watch a second run, connect again.
    installer.disconnect();
    return run;
}

// A game folder with the given folders in it.
QString gameFolder(const QTemporaryDir &root, const QString &name, const QStringList &folders)
{
    const QString location = root.filePath(name);
    QDir().mkpath(location);
    // An empty list leaves an empty location. Names are made exactly as given, case included,
    // which the mission folder rows rely on.
    for (const QString &folder : folders)
        QDir(location).mkpath(folder);
    return location;
}

// Two battles of 20 files each, HN1 and HN2, served at once to two installs
// from one program folder that holds the real pkunzip.
struct TwoBattles {
    // The entries are kept beside the archives made from them so that verifyBothLanded() can
    // compare each unpacked file with its source.
    QList<ZipEntry> first, second;
    QByteArray firstZip, secondZip;
    // One program folder serves all rounds of a test, so from the second round on an earlier
    // tempfile.zip is already there to be replaced.
    ProgramFolder folder{QByteArray()};

    TwoBattles()
    {
        for (int n = 1; n <= 20; ++n) {
            // The names of the two battles do not overlap, so 20 + 20 files must land. The filling
            // differs too: n = 1 to 20 gives 'b' to 'u' here and 'B' to 'U' in the second battle,
            // so bytes from the wrong file or battle show up.
            first << zipFile("B1M" + QByteArray::number(n) + ".TIE", QByteArray(40000, char('a' + n % 26)));
            second << zipFile("B2M" + QByteArray::number(n) + ".TIE", QByteArray(40000, char('A' + n % 26)));
        }
        firstZip = makeZip(first);
        secondZip = makeZip(second);
    }

    // Needs ORRIM_PROGRAM_DIR to name the folder with the built extractor. QFile::copy() does not
    // overwrite, so a second call on the same object returns false.
    bool placeExtractor()
    {
        return QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QLatin1Char('/') + ProgramFolder::extractorName(),
                           folder.path(ProgramFolder::extractorName()));
    }

    // Answers nothing until both requests have come.
    void serveBoth(ScriptedHttpServer &server) const
    {
        // With both replies let go together, the two downloads end close to each other and compete
        // for tempfile.zip. Answered one by one, the first install could be over before the second
        // needed the lock.
        server.holdUntil(2);
        server.answerPath(QStringLiteral("/~tavik/morv/battles/HN1.zip"), ScriptedHttpServer::response(200, "OK", firstZip));
        server.answerPath(QStringLiteral("/~tavik/morv/battles/HN2.zip"),
                          ScriptedHttpServer::response(200, "OK", secondZip));
    }

    // Both battles whole in the game's mission folder, and the program
    // folder as an install leaves it.
    void verifyBothLanded(const QTemporaryDir &game) const
    {
        // The checks in here return from this method alone, not from the test that called it. A
        // caller has to ask QTest::currentTestFailed() afterwards, or it would go on after a
        // failure.
        const QDir mission(game.filePath(QStringLiteral("mission")));
        // Hidden files are counted too, so a temporary file left under a dotted name would make
        // the number differ from 40.
        QCOMPARE(mission.entryList(QDir::Files | QDir::Hidden).size(), 40);
        for (const ZipEntry &entry : first + second) {
            QFile file(mission.filePath(QString::fromLatin1(entry.name)));
            QVERIFY2(file.open(QIODevice::ReadOnly), entry.name.constData());
            QVERIFY2(file.readAll() == entry.data, entry.name.constData());
        }
        // Neither the lock file nor a part of a download may remain beside the extractor and the
        // last archive.
        QCOMPARE(folder.entries(), (QStringList{ProgramFolder::extractorName(), "tempfile.zip"}));
    }
};

} // namespace

class TestBattleInstaller : public QObject {
    Q_OBJECT

private slots:
    void namesTheBattle_data();
    void namesTheBattle();
    void installs_data();
    void installs();
    void failedDownloadWritesNothing_data();
    void failedDownloadWritesNothing();
    void failedSaveStartsNoExtractor_data();
    void failedSaveStartsNoExtractor();
    void findsTheMissionFolderInAnyCase_data();
    void findsTheMissionFolderInAnyCase();
    void tellsTheExtractorsOutcome_data();
    void tellsTheExtractorsOutcome();
    void carriesThePkunzipReason_data();
    void carriesThePkunzipReason();
    void abandonDuringDownloadWritesNothing_data();
    void abandonDuringDownloadWritesNothing();
    void abandonLetsTheExtractorFinish();
    void boundedDownloadKeepsTheOldArchive_data();
    void boundedDownloadKeepsTheOldArchive();
    void tellsTheBytesReceived_data();
    void tellsTheBytesReceived();
    void twoWindowsInstallBothBattles();
    void twoProgramsInstallBothBattles();
    void namesTheCauseAfterARedirect_data();
    void namesTheCauseAfterARedirect();
    void readsAnUnusableLengthAsNone_data();
    void readsAnUnusableLengthAsNone();
    void takesOverALockNobodyHolds_data();
    void takesOverALockNobodyHolds();
};

void TestBattleInstaller::namesTheBattle_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("code");
    // The column is an int, while the functions take a qint16; namesTheBattle() narrows it, so a
    // row must stay within 32,767.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("url");
    QTest::newRow("twelfth UM entry") << "battles.example" << "UM" << 12 << "UM #12" << "Do you wish to install UM #12?"
                                      << "http://battles.example/~tavik/morv/battles/UM12.zip";
    QTest::newRow("HN 3 on a port") << "127.0.0.1:8080" << "HN" << 3 << "HN #3" << "Do you wish to install HN #3?"
                                    << "http://127.0.0.1:8080/~tavik/morv/battles/HN3.zip";
    QTest::newRow("SOLM 105") << "host" << "SOLM" << 105 << "SOLM #105" << "Do you wish to install SOLM #105?"
                              << "http://host/~tavik/morv/battles/SOLM105.zip";
}

void TestBattleInstaller::namesTheBattle()
{
    QFETCH(QString, server);
    QFETCH(QString, code);
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(QString, prompt);
    QFETCH(QString, url);
    QCOMPARE(battleName(code, qint16(number)), name);
    QCOMPARE(installPrompt(code, qint16(number)), prompt);
    const QUrl archiveUrl = battleArchiveUrl(server, code, qint16(number));
    QVERIFY(archiveUrl.isValid());
    QCOMPARE(archiveUrl.toString(), url);
    // The path is compared apart from the whole address: if the "#" of the displayed name got into
    // the URL, what follows it would be a fragment and not part of the path the server is asked
    // for.
    QCOMPARE(archiveUrl.path(), QStringLiteral("/~tavik/morv/battles/") + code + QString::number(number)
                                    + QStringLiteral(".zip"));
    QCOMPARE(installTitle, QStringLiteral("Battle Installation"));
}

void TestBattleInstaller::installs_data()
{
    // A row that begins with "@GAMES@" becomes an absolute path in a temporary folder. Any other
    // is taken as relative to the program folder.
    QTest::addColumn<QString>("location");   // "@GAMES@" stands for a folder of games
    QTest::newRow("plain") << "@GAMES@/TIE";
    QTest::newRow("spaces") << "@GAMES@/TIE Fighter CD";
#ifdef Q_OS_WIN
    // Without the characters no Windows name holds; with cmd's own.
    QTest::newRow("shell characters") << "@GAMES@/x; touch hacked; $(touch hacked2) `touch hacked3` 'q & %PATH% ^ out";
#else
    QTest::newRow("shell characters") << "@GAMES@/x; touch hacked; $(touch hacked2) `touch hacked3` 'q\" & | > out";
#endif
    // Relative, as typed: the extractor finds it from its working folder.
#ifdef Q_OS_WIN
    // Windows drops a name's trailing blanks: only those before it are kept.
    QTest::newRow("blanks before are kept") << "  tie";
#else
    QTest::newRow("blanks around are kept") << "  tie  ";
#endif
}

void TestBattleInstaller::installs()
{
    QFETCH(QString, location);
    QTemporaryDir games;
    // The temporary path is known only at run time, so the row's marker is filled in here, before
    // the location is used for anything.
    location.replace(QStringLiteral("@GAMES@"), games.path());
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    // A location still outside the games folder after the replacement is one typed as a relative
    // path.
    const bool relative = !location.startsWith(games.path());
    // mkpath() ignores the QDir's own folder when given an absolute path, so an empty base does
    // for that case. A relative one must be made under the program folder, where the extractor
    // will look for it.
    QVERIFY(QDir(relative ? folder.path(QString()) : QString()).mkpath(location + QStringLiteral("/mission")));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    // The request is given in the order name, address, program folder, install location; the name
    // serves for the messages alone, so it need not match the address.
    installer.start({QStringLiteral("UM #12"), loopbackUrl(server, QStringLiteral("UM"), 12), folder.appDir(), location});
    // Nothing happens inside start(): the window goes on handling events.
    QVERIFY(installer.isBusy());
    QCOMPARE(statuses.count(), 0);

    // The event loop runs in here, and with it the download, the save and the extractor.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!installer.isBusy());
    QCOMPARE(statuses.count(), 2);
    QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Download complete."));
    QCOMPARE(statuses.at(1).at(0).toString(), QStringLiteral("Installation complete."));
    // Exactly one request: the archive is neither probed beforehand nor fetched twice.
    QCOMPARE(server.requestedPaths(), QStringList{"/~tavik/morv/battles/UM12.zip"});
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    QCOMPARE(folder.read(QStringLiteral("seen.zip")), newArchive);
    // The mission folder joined to the location by the system's separator.
    const QStringList expectedArguments{"-o", folder.appDir() + "tempfile.zip", location + QDir::separator() + "mission"};
    QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("args.txt"))), expectedArguments.join('\n') + '\n');
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, which the extractor's own view of its working folder can have resolved.
    QCOMPARE(QDir(QString::fromUtf8(folder.read(QStringLiteral("cwd.txt")).trimmed())).canonicalPath(),
             QDir(folder.appDir()).canonicalPath());
    // No shell ran the location, and nothing else was left behind.
    QStringList expectedEntries{"args.txt", "cwd.txt", ProgramFolder::extractorName(), "seen.zip", "tempfile.zip"};
    // A relative location lies inside the program folder and so is listed there. It goes first
    // because its leading blanks sort before letters. A "touch" run from a shell would also have
    // left its file in this list.
    if (relative)
        expectedEntries.prepend(location);
    QCOMPARE(folder.entries(), expectedEntries);
}

void TestBattleInstaller::failedDownloadWritesNothing_data()
{
    // The scripted reply plays no part in the "refused" and host name rows, because their request
    // does not reach the loopback server.
    QTest::addColumn<QString>("server"); // "quiet", "refused", a host name, or "" for a scripted answer
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("detail"); // a part of the account; "@URL@" is the archive's address

    const QString url = QStringLiteral("@URL@");
    QTest::newRow("not found") << "" << ScriptedHttpServer::response(404, "Not Found", "<html>gone</html>")
                               << "Error: battle not found."
                               << "HN #3 could not be installed: the battle server has no such battle."
                               << "The server answered \"404 Not Found\" for @URL@.";
    // 410 must give the same account as 404: for the member the battle is not there either way.
    QTest::newRow("gone") << "" << ScriptedHttpServer::response(410, "Gone", "<html>gone</html>")
                          << "Error: battle not found."
                          << "HN #3 could not be installed: the battle server has no such battle."
                          << "The server answered \"410 Gone\" for @URL@.";
    // 64 MiB of zeros shrink to well under 100 KB, so the reply is small on the wire and huge once
    // decoded. Content-Length below gives the encoded size, as HTTP wants it, so the transfer
    // itself is complete and the decoding is what goes wrong.
    const QByteArray bomb = gzipped(QByteArray(64 * 1024 * 1024, '\0'));
    QTest::newRow("a gzip bomb") << ""
                                 << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
            + QByteArray::number(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb
                                 << "Error: download not decoded."
                                 << "HN #3 could not be installed: the battle server sent it gzip-encoded, and "
                                    "undoing that encoding failed or would have made far more than it sent."
                                 << "Tell the club's webmaster: the server must send battle archives as they are, "
                                    "without a content encoding such as gzip.";
    QTest::newRow("server error") << "" << ScriptedHttpServer::response(500, "Internal Server Error", "oops")
                                  << "Error: server answered 500."
                                  << "HN #3 could not be installed: the battle server did not send it."
                                  << "The server answered \"500 Internal Server Error\" for @URL@.";
    // A 200 with no bytes is a complete reply in HTTP, so the refusal has to come from the count
    // of bytes received.
    QTest::newRow("empty body") << "" << ScriptedHttpServer::response(200, "OK", "") << "Error: empty download."
                                << "HN #3 could not be installed: the battle server sent an empty file for it."
                                << "Nothing came for @URL@.";
    // 5000 bytes are announced and 16 sent, so the close comes too early.
    QTest::newRow("cut short") << ""
                               << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nPK\x03\x04 only a part")
                               << "Error: download failed." << "HN #3 could not be installed: its download failed."
                               << "(@URL@).";
    // The chunk size 10 is hexadecimal: 16 bytes, 4 of signature and 12 of text. The chunk is
    // whole, but the closing chunk of size 0 is absent, and that alone tells that the body was
    // cut.
    QTest::newRow("chunked, cut short")
        << "" << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nPK\x03\x04 only a part\r\n")
        << "Error: download failed." << "HN #3 could not be installed: its download failed." << "(@URL@).";
    // The 0.3 seconds in the account are the 300 ms given to the installer in the test below;
    // change both together.
    QTest::newRow("no answer") << "quiet" << QByteArray() << "Error: server not answering."
                               << "HN #3 could not be installed: the battle server stopped answering."
                               << "No data came for 0.3 seconds (@URL@).";
    QTest::newRow("connection refused") << "refused" << QByteArray() << "Error: connection refused."
                                        << "HN #3 could not be installed: the battle server refused the connection."
                                        << "Connection refused (@URL@).";
    // The top-level name "invalid" is reserved and does not resolve. Just the host name is
    // expected in the detail, since the rest of the wording may come from the system.
    QTest::newRow("unresolvable name") << "nonexistent.invalid" << QByteArray() << "Error: server not found."
                                       << "HN #3 could not be installed: the battle server's name cannot be found."
                                       << "nonexistent.invalid";
}

void TestBattleInstaller::failedDownloadWritesNothing()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, response);
    QFETCH(QString, status);
    QFETCH(QString, headline);
    QFETCH(QString, detail);
    ScriptedHttpServer loopback;
    loopback.answerWith(response);
    if (server == QStringLiteral("quiet"))
        loopback.stayQuiet();
    QUrl url = loopbackUrl(loopback);
    if (server == QStringLiteral("refused")) {
        // Listening once gets a free port from the system. The server closes at the end of this
        // block, so by the time the installer connects nothing listens there and the connection is
        // refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url.setPort(closed.serverPort());
    } else if (server != QStringLiteral("quiet") && !server.isEmpty()) {
        // Only the host changes; the port and path of the loopback address stay.
        url.setHost(server);
    }
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    // The third argument is how long the server may stay silent. It is cut to 300 ms so that the
    // "quiet" row ends soon.
    BattleInstaller installer(nullptr, nullptr, 300ms);
    const Run run = install(installer, {QStringLiteral("HN #3"), url, folder.appDir(), game.path()});

    // "Download complete." must not have been told either, for the failure came before it.
    QCOMPARE(run.progress, QStringList());
    QCOMPARE(run.failures.size(), 1);
    const InstallFailure &failure = run.failures.first();
    QCOMPARE(failure.status, status);
    // The blank line after the headline is part of what is compared, so a headline that runs on
    // into more words fails.
    QVERIFY2(failure.message.startsWith(headline + QStringLiteral("\n\n")), qPrintable(failure.message));
    // replace() changes the fetched detail in place. The address is taken from the url as altered
    // above, with the closed port or the unknown host in it.
    QVERIFY2(failure.message.contains(detail.replace(QStringLiteral("@URL@"), url.toString())),
             qPrintable(failure.message));
    QVERIFY2(failure.message.endsWith(QStringLiteral("\n\nNothing was unpacked: the mission folder is unchanged.")),
             qPrintable(failure.message));
    QVERIFY(!installer.isBusy());
    // The older archive is untouched and no extractor ran.
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    // Had the extractor run, its args.txt, cwd.txt and seen.zip would be listed, as in installs().
    // A lock file or a partial download would show here as well.
    QCOMPARE(folder.entries(), (QStringList{ProgramFolder::extractorName(), "tempfile.zip"}));
}

void TestBattleInstaller::failedSaveStartsNoExtractor_data()
{
    // The rows give the three ways of barring the save: a folder in the archive's place, a
    // read-only folder, and, on Windows, a file held open.
    QTest::addColumn<QString>("obstacle"); // "folder": a folder stands where the archive belongs
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice"); // a part of the account
    const QString writable = QStringLiteral("must be a folder you can write");
    // The reason is left empty where the row does not fix its wording; the test then skips that
    // comparison and checks the advice.
    QTest::newRow("a folder named tempfile.zip") << "folder" << "" << writable;
#ifdef Q_OS_WIN
    // Wine's words for a read-only disk.
    QTest::newRow("a read-only program folder") << "read-only" << "Access denied." << writable;
    // As an archive viewer or a virus scanner may hold it: no delete sharing.
    QTest::newRow("tempfile.zip held open by another program")
        << "held open" << "" << "no other program may have tempfile.zip open. Close such a program";
#else
    QTest::newRow("a read-only program folder") << "read-only" << "Read-only file system." << writable;
#endif
}

void TestBattleInstaller::failedSaveStartsNoExtractor()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    // Notes what the folder holds before the install, to be compared with what it holds after it.
    // Each branch below adds what it puts there.
    QStringList before{ProgramFolder::extractorName()};
    // Declared after the program folder, and so destroyed before it: the mount must be gone by the
    // time the temporary folder is removed.
    std::unique_ptr<ScratchMount> readOnly;
    QFile held(folder.path(QStringLiteral("tempfile.zip")));
    if (obstacle == QStringLiteral("read-only")) {
        readOnly = std::make_unique<ScratchMount>(ScratchMount::Kind::ReadOnlyView, folder.path(QString()));
        // Mounting needs rights that not every system grants, so the row is skipped there rather
        // than failed.
        if (!readOnly->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a read-only view here: ") + readOnly->error()));
    } else if (obstacle == QStringLiteral("held open")) {
        folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
        QVERIFY(held.open(QIODevice::ReadOnly));
        before << "tempfile.zip";
    } else {
        // A folder cannot be replaced by a file of the same name, so the save fails even though
        // the program folder itself can be written.
        QVERIFY(QDir(folder.appDir()).mkdir(QStringLiteral("tempfile.zip")));
        before << "tempfile.zip";
    }
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

    // The bytes did arrive, but "Download complete." waits until they are saved, so nothing is
    // told here.
    QCOMPARE(run.progress, QStringList());
    QCOMPARE(run.failures.size(), 1);
    const InstallFailure &failure = run.failures.first();
    QCOMPARE(failure.status, QStringLiteral("Error: cannot save battle."));
    const QString message = failure.message;
    QVERIFY2(message.startsWith(QStringLiteral("HN #3 could not be installed: the downloaded battle cannot be saved as ")
                                + folder.appDir() + QStringLiteral("tempfile.zip.\n\n")),
             qPrintable(message));
    // The reason a paragraph of its own, one sentence, where the row names it.
    QVERIFY2(reason.isEmpty() || message.contains(QStringLiteral("\n\n") + reason + QStringLiteral("\n\n")),
             qPrintable(message));
    // The account gives the room needed from the bytes actually received, 27 for this archive.
    QVERIFY2(message.contains(QStringLiteral("The program's folder ") + folder.appDir()
                              + QStringLiteral(" must be a folder you can write, with room for the battle's %1 bytes")
                                    .arg(newArchive.size())),
             qPrintable(message));
    QVERIFY2(message.contains(advice), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("Nothing was unpacked: the mission folder is unchanged.")),
             qPrintable(message));
    // The test's own handle is let go before the folder is listed and the older archive read back.
    held.close();
    // Besides showing that no extractor ran, this finds any temporary file the failed save might
    // have left.
    QCOMPARE(folder.entries(), before);
    if (obstacle == QStringLiteral("held open"))
        QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
}

void TestBattleInstaller::findsTheMissionFolderInAnyCase_data()
{
    // List a row's folders in name order, capitals before small letters: the test compares them
    // with a sorted listing of the location when the install is refused.
    QTest::addColumn<QStringList>("folders"); // in the install location; "-" for no location at all
    QTest::addColumn<QString>("target");      // the folder handed to the extractor, or "" for none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("account"); // parts of the message; "@LOC@" is the install location

    // "MISSION.BAK" is there to show that the whole name must match, not just its start; otherwise
    // this row would count two mission folders.
    QTest::newRow("mission") << QStringList{"mission", "MISSION.BAK"} << "mission" << "" << QStringList{};
    // The target keeps the case found on disk. On a file system that tells cases apart, "mission"
    // would be a folder that does not exist.
    QTest::newRow("MISSION, as the game's installer made it") << QStringList{"MISSION", "RESOURCE"} << "MISSION"
                                                               << "" << QStringList{};
    QTest::newRow("Mission") << QStringList{"Mission"} << "Mission" << "" << QStringList{};
#ifndef Q_OS_WIN
    // Windows' names are blind to case: two such folders are Linux's.
    QTest::newRow("MISSION and mission")
        << QStringList{"MISSION", "mission"} << "" << "Error: two mission folders."
        << QStringList{"HN #3 could not be installed: the install location \"@LOC@\" holds more than one mission "
                       "folder:\n@LOC@/MISSION\n@LOC@/mission\n\n",
                       "Nothing was unpacked: the folders are unchanged."};
#endif
    // "MISSIONS" is one letter too long and must not be taken for the mission folder.
    QTest::newRow("none") << QStringList{"MISSIONS", "RESOURCE"} << "" << "Error: no mission folder."
                          << QStringList{"HN #3 could not be installed: there is no mission folder in the install "
                                         "location \"@LOC@\".\n\nThe folder @NATIVE@ holds no folder named mission.",
                                         "Nothing was unpacked, and no folder was made."};
    QTest::newRow("no such location") << QStringList{"-"} << "" << "Error: no mission folder."
                                      << QStringList{"\n\nThere is no folder \"@LOC@\".\n\n\"Installed at:\" must name "
                                                     "the folder TIE Fighter is installed in"};
}

void TestBattleInstaller::findsTheMissionFolderInAnyCase()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, target);
    QFETCH(QString, status);
    QFETCH(QStringList, account);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    QTemporaryDir games;
    // For "-" the path is named but not made, so the install location itself does not exist.
    const QString location = folders == QStringList{"-"} ? games.filePath(QStringLiteral("TIE"))
                                                          : gameFolder(games, QStringLiteral("TIE"), folders);

    BattleInstaller installer(nullptr);
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), location});

    if (status.isEmpty()) {
        QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
        QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("args.txt"))).split(u'\n').value(2),
                 location + QDir::separator() + target);
        return;
    }
    // The mission folder is judged after the download, so "Download complete." comes first and the
    // failure follows it.
    QCOMPARE(run.progress, QStringList{"Download complete."});
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
    // Each part is taken by value because replace() fills in the markers in place.
    for (QString part : account)
        QVERIFY2(run.failures.first().message.contains(
                     part.replace(QStringLiteral("@LOC@"), location)
                         .replace(QStringLiteral("@NATIVE@"), QDir::toNativeSeparators(location))),
                 qPrintable(run.failures.first().message));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("args.txt"))));
    // Nothing was made in the location.
    if (folders != QStringList{"-"})
        QCOMPARE(QDir(location).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), folders);
    else
        QVERIFY(!QFileInfo::exists(location));
}

void TestBattleInstaller::tellsTheExtractorsOutcome_data()
{
    // The script plays pkunzip's side of the contract: "  extracted: NAME" lines on standard
    // output, reasons on standard error, and an exit status that selects the account.
    QTest::addColumn<QString>("standIn"); // shell lines, or "" for no extractor at all
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("account"); // parts of the message; "@MISSION@" is the mission folder

    const QString unchanged = QStringLiteral("\n\nThe mission folder @MISSION@ is unchanged.");
    // The reason on standard error is the same for each status, so the rows can check that it is
    // passed on unchanged beneath different headlines.
    const auto exitWith = [](int status) {
        return QStringLiteral("echo 'pkunzip: what went wrong' >&2; exit %1").arg(status);
    };
    QTest::newRow("0, success") << "exit 0" << "" << QStringList{};
    // B1M1 and B1M3 went in and B1M2 did not. The account takes the first list from standard
    // output and the second from standard error, so the two streams must not be mixed.
    QTest::newRow("1, partly")
        << "printf '  extracted: B1M1.TIE\\n  extracted: B1M3.TIE\\n'; "
           "echo 'pkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way' >&2; exit 1"
        << "Error: partly installed."
        << QStringList{"HN #3 was installed only in part: some of its files could not be put in the mission folder "
                       "@MISSION@.\n\nThese files of it were put in @MISSION@: B1M1.TIE, B1M3.TIE.\n\n"
                       "Not put in place:\npkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way\n\n"
                       "Move what is in the way and install the battle again."};
    // A file the system would not let pkunzip replace (on Windows one held
    // open, or read-only where the mark could not be cleared) is nothing to
    // move out of the way.
    const QString mayChange = QStringLiteral(
        "close the game and any program that may have those files open, make sure you may change the files in "
        "the mission folder, and install the battle again.");
    // mid(5) drops the word "close" so that "Close" can replace it: alone, the advice begins a
    // sentence. In the next row it follows "Move what is in the way, " and keeps its small letter.
    QTest::newRow("1, partly, a file it may not replace")
        << "echo '  extracted: B1M1.TIE'; "
           "echo 'pkunzip: @MISSION@/B1M2.TIE: no permission to put the file in place (Access is denied)' >&2; "
           "exit 1"
        << "Error: partly installed."
        << QStringList{"\n\nNot put in place:\npkunzip: @MISSION@/B1M2.TIE: no permission to put the file in place "
                       "(Access is denied)\n\nClose"
                           + mayChange.mid(5)};
    // The two reasons call for different advice, and the account must join both. Status 14 also
    // means that nothing went in, so the headline says "none" and the folder is told to be
    // unchanged.
    QTest::newRow("14, a file it may not replace and a folder in the way")
        << "echo 'pkunzip: @MISSION@/B1M1.TIE: no permission to put the file in place (Access is denied)' >&2; "
           "echo 'pkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way' >&2; "
           "echo 'pkunzip: no file was put in place; the target is as it was' >&2; exit 14"
        << "Error: nothing installed."
        << QStringList{"HN #3 could not be installed: none of its files could be put in the mission folder @MISSION@.",
                       "the target is as it was\n\nMove what is in the way, " + mayChange, unchanged};
#ifndef Q_OS_WIN
    // The stand-in for Windows runs no loops.
    QTest::newRow("1, 20,000 names not put in place")
        << "i=1; while [ $i -le 25 ]; do echo \"  extracted: F$i.TIE\"; i=$((i+1)); done; "
           "i=1; while [ $i -le 20000 ]; do echo \"pkunzip: N$i.TIE: unusable name\" >&2; i=$((i+1)); done; exit 1"
        << "Error: partly installed."
        << QStringList{"\n\nThese files of it were put in @MISSION@: F1.TIE, F2.TIE, F3.TIE, F4.TIE, F5.TIE, F6.TIE, "
                       "F7.TIE, F8.TIE, F9.TIE, F10.TIE, and 15 more.\n\n",
                       "\n\nNot put in place:\npkunzip: N1.TIE: unusable name\n",
                       "\npkunzip: N10.TIE: unusable name\nand 19,990 more\n\nMove what is in the way"};
#endif
    QTest::newRow("2, usage") << exitWith(2) << "Error: pkunzip failed."
                              << QStringList{"HN #3 could not be installed: the extractor pkunzip failed with exit "
                                             "status 2.\n\npkunzip: what went wrong",
                                             unchanged};
    // One entry for each status from 3 to 16, in order. A status newly given to pkunzip needs its
    // own entry here, or it would go untested.
    const struct {
        int exitCode;
        const char *status;
        const char *headline;
    } refusals[] = {
        {3, "Error: cannot read battle.", "pkunzip cannot read the downloaded battle, @APPDIR@tempfile.zip."},
        {4, "Error: not a zip archive.",
         "what the battle server sent is not a zip archive (a web page in its place, perhaps)."},
        {5, "Error: archive cut short.", "its archive is cut short: the end is missing."},
        {6, "Error: archive damaged.", "its archive is damaged."},
        {7, "Error: archive encrypted.", "its archive is encrypted: it needs a password, which pkunzip cannot take."},
        {8, "Error: unsupported method.", "its archive is packed with a method pkunzip cannot read."},
        {9, "Error: archive is empty.", "its archive holds no files."},
        {10, "Error: no mission folder.", "the mission folder @MISSION@ is not there."},
        {11, "Error: mission not writable.", "the mission folder @MISSION@ cannot be written."},
        {12, "Error: disk full.", "the disk that holds the mission folder @MISSION@ has too little free space for it."},
        {13, "Error: cannot write files.", "its files could not be written into the mission folder @MISSION@."},
        {14, "Error: nothing installed.", "none of its files could be put in the mission folder @MISSION@."},
        {15, "Error: pkunzip stopped.", "the extractor pkunzip was stopped before it put anything in place."},
        {16, "Error: unusable file name.",
         "its archive holds a file whose name cannot be made in the mission folder @MISSION@."},
    };
    // Each row expects the headline, then the extractor's own words as a paragraph, then more
    // text, and somewhere the sentence that the mission folder is unchanged.
    for (const auto &refusal : refusals) {
        QTest::addRow("%d, %s", refusal.exitCode, refusal.status)
            << exitWith(refusal.exitCode) << refusal.status
            << QStringList{QStringLiteral("HN #3 could not be installed: ") + QLatin1String(refusal.headline)
                               + QStringLiteral("\n\npkunzip: what went wrong\n\n"),
                           unchanged};
    }
    // A status without an account of its own is told by its number, in the same words as status 2.
    QTest::newRow("an unknown status") << exitWith(99) << "Error: pkunzip failed."
                                       << QStringList{"failed with exit status 99.", unchanged};
    QTest::newRow("crash, after one file")
        << "echo '  extracted: B1M1.TIE'; kill -KILL $$" << "Error: pkunzip crashed."
        << QStringList{"HN #3 could not be installed: the extractor pkunzip stopped abnormally.\n\n",
                       "\n\nThese files of it were put in @MISSION@ before it stopped: B1M1.TIE."};
    // The name of the extractor differs by system, so it is asked from ProgramFolder and not
    // written out.
    QTest::newRow("missing extractor")
        << "" << "Error: pkunzip did not start."
        << QStringList{"HN #3 could not be installed: the extractor @APPDIR@" + ProgramFolder::extractorName()
                           + " could not be started.\n\n",
                       "The downloaded battle is kept as @APPDIR@tempfile.zip.\n\n"
                       "Nothing was unpacked: the mission folder is unchanged."};
}

void TestBattleInstaller::tellsTheExtractorsOutcome()
{
    QFETCH(QString, standIn);
    QFETCH(QString, status);
    QFETCH(QStringList, account);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));
    // As the program names it, with the system's separators.
    const QString mission = QDir::toNativeSeparators(game.filePath(QStringLiteral("mission")));
    if (!standIn.isEmpty())
        folder.placeStandInExtractor(standIn.replace(QStringLiteral("@MISSION@"), mission));

    BattleInstaller installer(nullptr);
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

    QVERIFY(!installer.isBusy());
    // Holds for success and failure alike: whatever the extractor does, the downloaded archive is
    // kept.
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    if (status.isEmpty()) {
        QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
        QCOMPARE(run.failures.size(), 0);
        return;
    }
    QCOMPARE(run.progress, QStringList{"Download complete."});
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
    // The parts are looked for one by one, so a long account needs just its telling places. With
    // 25 files put in place, 10 are named and 15 counted; with 20,000 names refused, 10 are shown
    // and 19,990 counted.
    for (QString part : account) {
        part.replace(QStringLiteral("@MISSION@"), mission).replace(QStringLiteral("@APPDIR@"), folder.appDir());
        QVERIFY2(run.failures.first().message.contains(part), qPrintable(run.failures.first().message));
    }
}

void TestBattleInstaller::carriesThePkunzipReason_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    // A real archive this time, because the real pkunzip reads it. Cutting it in half takes away
    // the end record, by which a zip is recognised as complete.
    const QByteArray zip = makeZip({zipFile("B1M1.TIE", QByteArray(3000, 'a'))});
    QTest::newRow("an error page")
        << QByteArray("<html>Moved</html>") << "Error: not a zip archive."
        << "HN #3 could not be installed: what the battle server sent is not a zip archive (a web page in its "
           "place, perhaps).\n\n"
           "pkunzip: @APPDIR@tempfile.zip: not a zip archive; nothing was extracted\n\n"
           "Tell the club's webmaster: the battle's archive on the server must be a zip file.\n\n"
           "The mission folder @MISSION@ is unchanged.";
    // The reply declares the length of the shortened body, so the download succeeds as HTTP sees
    // it. It is pkunzip that finds the end missing.
    QTest::newRow("cut short")
        << zip.left(zip.size() / 2) << "Error: archive cut short."
        << "HN #3 could not be installed: its archive is cut short: the end is missing.\n\n"
           "pkunzip: @APPDIR@tempfile.zip: cut short: the end of the archive is missing (download it again); "
           "nothing was extracted\n\n"
           "The download may have broken off: install the battle again. If this happens again, tell the club's "
           "webmaster.\n\n"
           "The mission folder @MISSION@ is unchanged.";
}

// The real extractor's words reach the account whole.
void TestBattleInstaller::carriesThePkunzipReason()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, status);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", body));
    ProgramFolder folder{QByteArray()};
    // If ORRIM_PROGRAM_DIR is not set or the extractor is not built, the test stops here instead
    // of reporting a wrong account later.
    QVERIFY(QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QLatin1Char('/') + ProgramFolder::extractorName(),
                        folder.path(ProgramFolder::extractorName())));
    QTemporaryDir location;
    QVERIFY(QDir(location.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    const Run run =
        install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), location.path()});
    QCOMPARE(run.progress, QStringList{"Download complete."});
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
    QCOMPARE(run.failures.first().message,
             message.replace(QStringLiteral("@APPDIR@"), folder.appDir())
                 .replace(QStringLiteral("@MISSION@"),
                          QDir::toNativeSeparators(location.filePath(QStringLiteral("mission")))));
}

void TestBattleInstaller::abandonDuringDownloadWritesNothing_data()
{
    QTest::addColumn<bool>("waitingForTheLock"); // the download is whole, another window's install holds the lock
    QTest::newRow("while it downloads") << false;
    QTest::newRow("while it waits for another window") << true;
}

void TestBattleInstaller::abandonDuringDownloadWritesNothing()
{
    QFETCH(bool, waitingForTheLock);
    ScriptedHttpServer server;
    // In the lock row the server answers, so that the install gets as far as the lock; in the
    // other it keeps silent, so that the install is still downloading when it is abandoned.
    if (waitingForTheLock)
        server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    else
        server.stayQuiet();
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));
    // Stands for another window by taking the same lock file the installer uses. It is made in
    // both rows but locked in just one.
    QLockFile otherWindow(folder.path(QStringLiteral("tempfile.zip.lock")));
    if (waitingForTheLock)
        QVERIFY(otherWindow.tryLock(0));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy failures(&installer, &BattleInstaller::failed);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    bool waited = false;
    connect(&installer, &BattleInstaller::detailChanged, this, [&waited](const QString &text) {
        waited = waited || text.contains(QStringLiteral("Waiting for another window"));
    });
    installer.start({QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});
    // Abandoning must hit the right moment: after the installer has said that it waits for the
    // lock, or after its request has reached the server. Earlier, the test would show only that an
    // install can be dropped at its start.
    if (waitingForTheLock)
        QVERIFY(QTest::qWaitFor([&waited] { return waited; }, 10000));
    else
        QTRY_COMPARE_WITH_TIMEOUT(server.requestedPaths().size(), 1, 10000);

    installer.abandon();
    QVERIFY(!installer.isBusy());
    // Letting the lock go after abandon() gives an install that was still waiting its chance to go
    // on. The 300 ms that follow are the time in which it would save the archive and show itself.
    otherWindow.unlock();
    QTest::qWait(300);
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(failures.count(), 0);
    // An abandoned install sends no finished either, so a caller must not wait for that signal
    // after abandon().
    QCOMPARE(finished.count(), 0);
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    // The lock file must be gone as well: unlock() removes the one the test held, and the
    // abandoned install may not have made another.
    QCOMPARE(folder.entries(), (QStringList{ProgramFolder::extractorName(), "tempfile.zip"}));
}

// An extractor still at work is left to finish: no signal, no wait, and it
// is in a session of its own, out of reach of the program's terminal.
void TestBattleInstaller::abandonLetsTheExtractorFinish()
{
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));
    // It notes every stop signal it is sent (SIGKILL could not be noted, but
    // would leave "finished" unwritten), and its session and process group.
    // Its reports go nowhere once the program has let it go: it ignores
    // SIGPIPE, as pkunzip does.
#ifdef Q_OS_WIN
    // No signals and no sessions here: it is in a process group of its own
    // (CREATE_NEW_PROCESS_GROUP), which it cannot tell.
    folder.placeStandInExtractor(
        QStringLiteral("cd '%1'\n"
                       "touch started; sleep 1; echo '  extracted: B1M1.TIE'; echo 'pkunzip: late' >&2\n"
                       "touch finished")
            .arg(folder.appDir()));
#else
    // The traps are set before "started" appears, so the test cannot abandon the install while a
    // signal would still go unnoted. Fields 5 and 6 of /proc/PID/stat are the process group and
    // the session. The one second of sleep is the time in which the program lets go.
    folder.placeStandInExtractor(
        QStringLiteral("cd '%1'\n"
                       "for s in TERM INT HUP; do trap \"echo $s >> signals\" $s; done; trap '' PIPE\n"
                       "cut -d' ' -f5,6 /proc/$$/stat > session.txt\n"
                       "touch started; sleep 1; echo '  extracted: B1M1.TIE'; echo 'pkunzip: late' >&2\n"
                       "touch finished")
            .arg(folder.appDir()));
#endif

    // Held by pointer so that the test can destroy it at a chosen moment, while the extractor is
    // running.
    auto installer = std::make_unique<BattleInstaller>(nullptr);
    QSignalSpy statuses(installer.get(), &BattleInstaller::statusChanged);
    QSignalSpy failures(installer.get(), &BattleInstaller::failed);
    QSignalSpy finished(installer.get(), &BattleInstaller::finished);
    installer->start({QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});
    // Waiting for the file, and not for a signal of the installer, makes sure that the extractor
    // is really at work.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("started"))), 10000);
    QVERIFY(installer->isBusy());

    QElapsedTimer waited;
    waited.start();
    installer->abandon();
    installer.reset(); // a QProcess destroyed with its process running would kill it
    QVERIFY2(waited.elapsed() < 200, qPrintable(QString::number(waited.elapsed())));
    // Still absent: the extractor had not simply ended before the program let it go, which would
    // make the rest of the test prove nothing.
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("finished"))));

    // The file is the last thing the script writes, after its reports to a program that is gone.
    // It appears only if neither a kill nor a broken pipe ended the script.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("finished"))), 5000);
#ifndef Q_OS_WIN
    // The file is made by the first trap that fires, so nothing to read means that no TERM, INT or
    // HUP came.
    QCOMPARE(folder.read(QStringLiteral("signals")), QByteArray());
    const QList<QByteArray> ids = folder.read(QStringLiteral("session.txt")).trimmed().split(' ');
    QCOMPARE(ids.size(), 2);
    // Both numbers must differ from the test's own: a hangup or Ctrl+C at the terminal goes to
    // groups of its session and so does not reach the extractor.
    QVERIFY2(ids.at(0).toLongLong() != ::getpgrp() && ids.at(1).toLongLong() != ::getsid(0),
             folder.read(QStringLiteral("session.txt")).constData());
#endif
    QCOMPARE(statuses.count(), 1); // "Download complete.", before
    QCOMPARE(failures.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestBattleInstaller::boundedDownloadKeepsTheOldArchive_data()
{
    QTest::addColumn<QByteArray>("head");
    // With -1 the server keeps sending until the connection is closed, so such a row ends only if
    // the installer itself stops the download.
    QTest::addColumn<qint64>("blocks"); // of 1,000 bytes; -1 without end
    QTest::addColumn<bool>("thenQuiet");
    QTest::addColumn<bool>("smallDisk"); // the program's folder on a disk of 8 MiB
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("account"); // "@APPDIR@" is the program's folder

    // Without a length the installer cannot judge the size beforehand and has to watch the free
    // space while the bytes come in.
    const QByteArray noLength = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n";
    const auto declaring = [](const QByteArray &length) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " + length
            + "\r\nConnection: close\r\n\r\n";
    };
    // The numbers of bytes received and free depend on the disk, so the expected text is split
    // around them.
    QTest::newRow("without end") << noLength << qint64(-1) << false << true << "Error: disk full."
                                 << QStringList{"HN #3 could not be installed: its download filled the disk of the "
                                                "program's folder @APPDIR@.\n\nAfter ",
                                                " bytes were free, and 1 MiB must stay free for the unpacking; the "
                                                "download was stopped."};
    QTest::newRow("declaring 10^12 bytes")
        << declaring("1000000000000") << qint64(-1) << false << true << "Error: battle too large."
        << QStringList{"HN #3 could not be installed: the battle server announces 1,000,000,000,000 bytes for it, "
                       "more than the disk of the program's folder can hold.\n\n@APPDIR@ has ",
                       " bytes free, and 1 MiB must stay free for the unpacking."};
    // 8 MiB less the 1 MiB to be kept free is 7,340,032 bytes; one more makes 7,340,033. Such a
    // download does not fit even on an empty disk of that size, so it is refused from the header.
    QTest::newRow("declaring 7 MiB and a byte, on a disk of 8 MiB")
        << declaring(QByteArray::number(8 * 1024 * 1024 - 1024 * 1024 + 1)) << qint64(-1) << false << true
        << "Error: battle too large." << QStringList{"announces 7,340,033 bytes for it"};
    // 100 blocks of 1,000 bytes are half of the 200,000 declared, and then the server closes.
    QTest::newRow("cut off half-way") << declaring("200000") << qint64(100) << false << false
                                      << "Error: download failed."
                                      << QStringList{"HN #3 could not be installed: its download failed.",
                                                     "\n\nThe connection closed after 100,000 of 200,000 bytes.\n\n"};
    // The same half arrives, but the connection stays open. Only the limit on silence can end this
    // one, hence another status than for the close.
    QTest::newRow("stalled half-way") << declaring("200000") << qint64(100) << true << false
                                      << "Error: server not answering."
                                      << QStringList{"HN #3 could not be installed: the battle server stopped "
                                                     "answering.\n\nNo data came for 0.3 seconds"};
}

// However a download ends short, the older tempfile.zip stays as it was, no
// part of the new one is left beside it, and no extractor runs.
void TestBattleInstaller::boundedDownloadKeepsTheOldArchive()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, blocks);
    QFETCH(bool, thenQuiet);
    QFETCH(bool, smallDisk);
    QFETCH(QString, status);
    QFETCH(QStringList, account);
    ScriptedHttpServer server;
    server.streamWith(head, QByteArray(1000, 'z'), blocks, thenQuiet);
    ProgramFolder folder{QByteArray()};
    std::unique_ptr<ScratchMount> disk;
    // The small disk is mounted before anything is put in the folder, because a mount hides what
    // was there. For the read-only view above the order is the reverse.
    if (smallDisk) {
        disk = std::make_unique<ScratchMount>(ScratchMount::Kind::SmallDisk, folder.path(QString()), 8);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk->error()));
    }
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    // The silence allowed is 300 ms, as the stalled row's "0.3 seconds" expects. It runs from the
    // last data, so a long download that keeps moving is not cut off by it.
    BattleInstaller installer(nullptr, nullptr, 300ms);
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

    QCOMPARE(run.progress, QStringList());
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
    for (QString part : account)
        QVERIFY2(run.failures.first().message.contains(part.replace(QStringLiteral("@APPDIR@"), folder.appDir())),
                 qPrintable(run.failures.first().message));
    QVERIFY(run.failures.first().message.endsWith(QStringLiteral("Nothing was unpacked: the mission folder is "
                                                                 "unchanged.")));
    // The new bytes must have gone elsewhere than into this file while they came in, since a
    // download that breaks off leaves it as it was.
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    QCOMPARE(folder.entries(), (QStringList{ProgramFolder::extractorName(), "tempfile.zip"}));
}

void TestBattleInstaller::tellsTheBytesReceived_data()
{
    QTest::addColumn<QByteArray>("head");
    // The text expected last. With a declared length it gives the total as well; without one, the
    // bytes received alone.
    QTest::addColumn<QString>("last");
    QTest::newRow("declared") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 250000\r\nConnection: close\r\n\r\n")
                              << "Downloading battle...\n250,000 of 250,000 bytes received so far.";
    QTest::newRow("undeclared") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                                << "Downloading battle...\n250,000 bytes received so far.";
}

// For the status line's tooltip: a member can tell a download that moves from one that stalls.
void TestBattleInstaller::tellsTheBytesReceived()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, last);
    ScriptedHttpServer server;
    // 250 blocks of 1,000 bytes make the 250,000 of both rows.
    server.streamWith(head, QByteArray(1000, 'z'), 250, false);
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    QStringList details;
    // Connected before install() starts the download, and cut off by it at the end, so the list
    // then holds the texts of this one run.
    connect(&installer, &BattleInstaller::detailChanged, this, [&details](const QString &text) { details << text; });
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

    QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
    QVERIFY(!details.isEmpty());
    // The final count must be told even if earlier ones were skipped, and no other detail may
    // follow it, not even while the extractor works.
    QCOMPARE(details.last(), last);
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), QByteArray(250000, 'z'));
}

// Two windows of the program started from one folder, each installing a
// battle, the server answering both at once: both battles end whole in the
// mission folder, however the two downloads fall.
void TestBattleInstaller::twoWindowsInstallBothBattles()
{
    TwoBattles battles;
    QVERIFY(battles.placeExtractor());
    const ProgramFolder &folder = battles.folder;
    // Kept over all rounds: it is enough that one install had to wait once.
    bool sawTheWait = false;
    // Which download ends first, and how close together they end, differs from run to run;
    // repeating gives the installs more chances to meet at the lock.
    for (int round = 0; round < 15; ++round) {
        // A fresh server for each round, so the count of requests it holds back starts again from
        // none.
        ScriptedHttpServer server;
        battles.serveBoth(server);
        QTemporaryDir game;
        QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

        BattleInstaller one(nullptr), other(nullptr);
        QList<QStringList> progress(2);
        QList<QList<InstallFailure>> failures(2);
        QSignalSpy oneFinished(&one, &BattleInstaller::finished), otherFinished(&other, &BattleInstaller::finished);
        // The lambdas take the index by value, as it changes with each pass; the lists they write
        // to are taken by reference and outlive both installs.
        int index = 0;
        for (BattleInstaller *installer : {&one, &other}) {
            connect(installer, &BattleInstaller::statusChanged, this,
                    [&progress, index](const QString &text) { progress[index] << text; });
            connect(installer, &BattleInstaller::failed, this,
                    [&failures, index](const InstallFailure &failure) { failures[index] << failure; });
            connect(installer, &BattleInstaller::detailChanged, this, [&sawTheWait](const QString &text) {
                sawTheWait = sawTheWait || text.contains(QStringLiteral("Waiting for another window"));
            });
            ++index;
        }
        one.start({QStringLiteral("HN #1"), loopbackUrl(server, QStringLiteral("HN"), 1), folder.appDir(), game.path()});
        other.start(
            {QStringLiteral("HN #2"), loopbackUrl(server, QStringLiteral("HN"), 2), folder.appDir(), game.path()});
        // Both installs run in this one event loop. An install that blocked while waiting for the
        // lock would keep the other from ever letting it go, and this would time out.
        QVERIFY(QTest::qWaitFor([&] { return oneFinished.count() == 1 && otherFinished.count() == 1; }, 20000));

        for (int i = 0; i < 2; ++i) {
            // value(0) gives an empty failure when the list is empty, where first() would not be
            // allowed.
            QVERIFY2(failures[i].isEmpty(), qPrintable(failures[i].value(0).message));
            QCOMPARE(progress[i], (QStringList{"Download complete.", "Installation complete."}));
        }
        battles.verifyBothLanded(game);
        // A failed check in verifyBothLanded() returned from there alone; without this the next
        // round would run on after it.
        if (QTest::currentTestFailed())
            return;
    }
    // If neither install ever waited, the two never met, and whole battles would say nothing about
    // the lock.
    QVERIFY2(sawTheWait, "the second install never had to wait: the test shows nothing");
}

// The same with each install in a program of its own, started from one folder.
void TestBattleInstaller::twoProgramsInstallBothBattles()
{
    TwoBattles battles;
    QVERIFY(battles.placeExtractor());
    const ProgramFolder &folder = battles.folder;
    int waits = 0;
    for (int round = 0; round < 10; ++round) {
        ScriptedHttpServer server;
        battles.serveBoth(server);
        QTemporaryDir game;
        QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));
        QProcess programs[2];
        for (int i = 0; i < 2; ++i) {
            // INSTALL_ONCE is a macro that names a program for a single install. It takes the
            // address, the program folder, the game folder and the name, in that order.
            programs[i].start(QStringLiteral(INSTALL_ONCE),
                              {loopbackUrl(server, QStringLiteral("HN"), qint16(i + 1)).toString(), folder.appDir(),
                               game.path(), QStringLiteral("HN #%1").arg(i + 1)});
        }
        // A program that could not be started is also not running, so this alone does not prove a
        // run. The text it must have written is checked below.
        QVERIFY(QTest::qWaitFor([&] {
            return programs[0].state() == QProcess::NotRunning && programs[1].state() == QProcess::NotRunning;
        }, 30000));
        for (QProcess &program : programs) {
            // Windows writes its standard output with CR LF line ends.
            const QString said = QString::fromUtf8(program.readAllStandardOutput())
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(said));
            // The end of the output is compared, since notices of waiting may stand before it.
            QVERIFY2(said.endsWith(QStringLiteral("Download complete.\nInstallation complete.\n")), qPrintable(said));
            // The bool adds 1 for each program that reported a wait.
            waits += said.contains(QStringLiteral("Waiting for another window"));
        }
        battles.verifyBothLanded(game);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(waits > 0, "no install had to wait: the test shows nothing");
}

void TestBattleInstaller::namesTheCauseAfterARedirect_data()
{
    QTest::addColumn<QString>("target"); // where the 301 sends the request
    QTest::addColumn<QString>("status"); // "" when the battle installs
    QTest::addColumn<QStringList>("account"); // "@FROM@" and "@TO@" are the two addresses

    // Expected in the rows that get as far as another address, so that the webmaster sees both the
    // one asked for and the one that failed.
    const QString sentOn = QStringLiteral("The battle server sent the request for @FROM@ on to @TO@.");
    QTest::newRow("an untrusted certificate")
        << "https" << "Error: certificate not trusted."
        << QStringList{"HN #3 could not be installed: the certificate of localhost is not trusted, so no secure "
                       "(https) connection was made.\n\n" + sentOn + "\n\n",
                       "self-signed", "Tell the club's webmaster: the archive's host needs a certificate that "
                                      "members' systems trust."};
    // The same server and certificate as in the row before, now trusted by this process. It shows
    // that the trust alone made the difference and that a redirect from http to https is followed.
    QTest::newRow("a trusted certificate") << "https trusted" << "" << QStringList{};
    // The scripted reply for the address sends the request back to the same address, so it can end
    // only at a limit on redirects.
    QTest::newRow("a loop back to itself")
        << "itself" << "Error: too many redirects."
        << QStringList{"HN #3 could not be installed: the battle server sent the request for it on from address to "
                       "address without end.\n\n",
                       "Tell the club's webmaster: the battle's address must lead to its archive in a few redirects "
                       "at most."};
    // The answer 404 is given by the second address, so the account must name that one and not the
    // address first asked for.
    QTest::newRow("a real 404 after it")
        << "http 404" << "Error: battle not found."
        << QStringList{"The server answered \"404 Not Found\" for @TO@.\n\n" + sentOn + "\n\n"};
}

// A followed request that failed is told for what it is, and the redirect
// as the way there; a status only where the last answer was a real reply.
void TestBattleInstaller::namesTheCauseAfterARedirect()
{
    QFETCH(QString, target);
    QFETCH(QString, status);
    QFETCH(QStringList, account);
    QTemporaryDir certificates;
    TlsServer tls(certificates.path());
    const bool https = target.startsWith(QStringLiteral("https"));
    // An HTTPS server may be impossible to set up on a system; the http rows do not need it and
    // run all the same.
    if (https && !tls.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS server here: ") + tls.error()));
    const QByteArray zip = makeZip({zipFile("B1M1.TIE", QByteArray(3000, 'a'))});
    tls.answerWith(ScriptedHttpServer::response(200, "OK", zip));
    ScriptedHttpServer origin;
    const QUrl from = loopbackUrl(origin);
    const QUrl moved = QUrl(QStringLiteral("http://127.0.0.1:%1/moved/HN3.zip").arg(origin.port()));
    const QUrl to = https ? QUrl(QStringLiteral("https://localhost:%1/~tavik/morv/battles/HN3.zip").arg(tls.serverPort()))
                          : target == QStringLiteral("itself") ? from : moved;
    origin.answerPath(from.path(), "HTTP/1.1 301 Moved Permanently\r\nLocation: " + to.toEncoded()
                                       + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    if (target == QStringLiteral("http 404"))
        origin.answerPath(to.path(), ScriptedHttpServer::response(404, "Not Found", "<html>gone</html>"));
    // The default configuration belongs to the whole process. The guard puts it back even when a
    // check returns early, so that a row cannot leave the test certificate trusted for those after
    // it.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
    // Must come before the installer is made and starts its request, as a connection takes up the
    // default configuration of its time.
    if (target == QStringLiteral("https trusted")) {
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(tls.certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ProgramFolder folder{QByteArray()};
    QVERIFY(QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QLatin1Char('/') + ProgramFolder::extractorName(),
                        folder.path(ProgramFolder::extractorName())));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    const Run run = install(installer, {QStringLiteral("HN #3"), from, folder.appDir(), game.path()});

    if (status.isEmpty()) {
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.value(0).message));
        QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
        QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), zip);
        // One encrypted connection was completed, so the archive did come over https.
        QCOMPARE(tls.encrypted(), 1);
        return;
    }
    QCOMPARE(run.progress, QStringList());
    QCOMPARE(run.failures.size(), 1);
    const QString message = run.failures.first().message;
    QCOMPARE(run.failures.first().status, status);
    for (QString part : account) {
        part.replace(QStringLiteral("@FROM@"), from.toString()).replace(QStringLiteral("@TO@"), to.toString());
        QVERIFY2(message.contains(part), qPrintable(message));
    }
    // The redirect's own status is not the cause and must not be given as one.
    QVERIFY2(!message.contains(QStringLiteral("301")), qPrintable(message));
    // Advice to check the connection would mislead here, since servers were reached and the fault
    // lies with what they answered.
    QVERIFY2(!message.contains(QStringLiteral("Check the connection")), qPrintable(message));
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
}

void TestBattleInstaller::readsAnUnusableLengthAsNone_data()
{
    QTest::addColumn<QByteArray>("length"); // the Content-Length line's value
    QTest::newRow("-1") << QByteArray("-1");
    // This one fits in 64 bits with a sign, so it is read as a number without error and has to be
    // refused for being negative.
    QTest::newRow("a large negative") << QByteArray("-9000000000000000000");
    QTest::newRow("not a number") << QByteArray("lots");
    // Twice the largest signed 64-bit number and one more: 2 * 9,223,372,036,854,775,807 + 1. A
    // plain conversion to that type would turn it into -1.
    QTest::newRow("2^64 - 1") << QByteArray("18446744073709551615");
}

// A length that is no byte count is read as none: the body up to the close
// is the archive, counted without a total.
void TestBattleInstaller::readsAnUnusableLengthAsNone()
{
    QFETCH(QByteArray, length);
    ScriptedHttpServer server;
    // With the length of no use, the close of the connection is the one mark of where the body
    // ends, hence "Connection: close".
    server.answerWith("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" + newArchive);
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    QStringList details;
    connect(&installer, &BattleInstaller::detailChanged, this, [&details](const QString &text) { details << text; });
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

    QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.value(0).message));
    QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    // The 27 bytes of the new archive, with no "of" and total after them. value() gives an empty
    // text if no detail came at all, so the comparison fails cleanly.
    QCOMPARE(details.value(details.size() - 1), QStringLiteral("Downloading battle...\n27 bytes received so far."));
}

void TestBattleInstaller::takesOverALockNobodyHolds_data()
{
    QTest::addColumn<QByteArray>("lock"); // what tempfile.zip.lock holds; "@SELF@" names this process
    QTest::addColumn<bool>("held");       // a live install holds it
    // A QLockFile holds the process id, the program's name, the machine's name and the machine's
    // id, one to a line. These are the last two for this machine.
    const QByteArray host = QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n';
    QTest::newRow("left empty by a crash") << QByteArray() << false;
    QTest::newRow("unreadable") << QByteArray("\x01\x02 not a lock\n") << false;
    // The id is far above those a system hands out, so no running process can have it by chance.
    QTest::newRow("of a process that is gone") << "999999999\nlong-gone\n" + host << false;
    // The hardest case by its content: the process lives, and its name and machine match. Only the
    // missing lock on the file itself tells that nobody holds it.
    QTest::newRow("its process id now taken by another copy of the program") << "@SELF@\n" + host << false;
    // Whether process 4242 runs on that machine cannot be found out from here, so the process id
    // must not decide.
    QTest::newRow("made on another machine") << QByteArray("4242\nOrrim\nanother-machine\nanother-id\n") << false;
    QTest::newRow("held by a live install") << QByteArray() << true;
}

// A lock file that no running install holds (left by a crash or a power
// cut, or by a copy on another machine) does not keep the battle waiting
// forever; one that a live install holds is waited for.
void TestBattleInstaller::takesOverALockNobodyHolds()
{
    QFETCH(QByteArray, lock);
    QFETCH(bool, held);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));
    const QString lockPath = folder.path(QStringLiteral("tempfile.zip.lock"));
    QLockFile holder(lockPath);
    if (held) {
        // The live holder is this test's own QLockFile. The row's text is not used, for locking
        // writes the file's contents.
        QVERIFY(holder.tryLock(0));
    } else {
        // The process id and name are known only at run time. Both are put in for the one marker,
        // so the line break between them belongs to the replacement.
        lock.replace("@SELF@", QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                   + QCoreApplication::applicationName().toUtf8());
        folder.write(QStringLiteral("tempfile.zip.lock"), lock);
    }
    {
        // Written long ago, as a crash leaves it.
        QFile file(lockPath);
        // Set back an hour, in the held row too where the file can be opened. Age is thus no sign
        // of a dead lock: the held one is just as old and must still be waited for.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }

    BattleInstaller installer(nullptr);
    QStringList progress;
    bool waited = false;
    connect(&installer, &BattleInstaller::statusChanged, this, [&progress](const QString &text) { progress << text; });
    connect(&installer, &BattleInstaller::detailChanged, this, [&waited](const QString &text) {
        waited = waited || text.contains(QStringLiteral("Waiting for another window"));
    });
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});
    if (held) {
        QVERIFY(QTest::qWaitFor([&waited] { return waited; }, 10000));
        // Half a second more after the notice, to show that the installer goes on waiting and does
        // not take the lock over after its first tries.
        QTest::qWait(500);
        QCOMPARE(progress, QStringList());
        QCOMPARE(finished.count(), 0);
        // From here on the installer must notice by itself that the lock is free.
        holder.unlock();
    }
    QVERIFY2(QTest::qWaitFor([&finished] { return finished.count() == 1; }, 10000), "the install waits for ever");
    QCOMPARE(progress, (QStringList{"Download complete.", "Installation complete."}));
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    // The finished install removes its lock file, the one it took over included, so nothing is
    // left for the next to judge.
    QVERIFY(!QFile::exists(lockPath));
}

QTEST_GUILESS_MAIN(TestBattleInstaller)
#include "test_battleinstaller.moc"
