#include "install/battleinstaller.h"
#include "scriptedhttpserver.h"
#include "zipfixture.h"
#include "support/programfolder.h"
#include "support/scratchmount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

const QByteArray newArchive = QByteArrayLiteral("PK\x03\x04 the new battle's bytes");
const QByteArray olderLongerArchive(5000, 'o');

QUrl loopbackUrl(const ScriptedHttpServer &server, const QString &code = QStringLiteral("HN"), qint16 number = 3)
{
    return battleArchiveUrl(QStringLiteral("127.0.0.1:%1").arg(server.port()), code, number);
}

// One install followed to its end: the progress texts, and the failure, if any.
struct Run {
    QStringList progress;
    QList<InstallFailure> failures;
};

Run install(BattleInstaller &installer, const InstallRequest &request)
{
    Run run;
    QObject::connect(&installer, &BattleInstaller::statusChanged, [&run](const QString &text) { run.progress << text; });
    QObject::connect(&installer, &BattleInstaller::failed,
                     [&run](const InstallFailure &failure) { run.failures << failure; });
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start(request);
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 10000))
        run.progress << QStringLiteral("(no end)");
    installer.disconnect();
    return run;
}

// A game folder with the given folders in it.
QString gameFolder(const QTemporaryDir &root, const QString &name, const QStringList &folders)
{
    const QString location = root.filePath(name);
    QDir().mkpath(location);
    for (const QString &folder : folders)
        QDir(location).mkpath(folder);
    return location;
}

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
    void abandonDuringDownloadWritesNothing();
    void abandonLetsTheExtractorFinish();
};

void TestBattleInstaller::namesTheBattle_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("code");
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
    QCOMPARE(archiveUrl.path(), QStringLiteral("/~tavik/morv/battles/") + code + QString::number(number)
                                    + QStringLiteral(".zip"));
    QCOMPARE(installTitle, QStringLiteral("Battle Installation"));
}

void TestBattleInstaller::installs_data()
{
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
    location.replace(QStringLiteral("@GAMES@"), games.path());
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    const bool relative = !location.startsWith(games.path());
    QVERIFY(QDir(relative ? folder.path(QString()) : QString()).mkpath(location + QStringLiteral("/mission")));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({QStringLiteral("UM #12"), loopbackUrl(server, QStringLiteral("UM"), 12), folder.appDir(), location});
    // Nothing happens inside start(): the window goes on handling events.
    QVERIFY(installer.isBusy());
    QCOMPARE(statuses.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!installer.isBusy());
    QCOMPARE(statuses.count(), 2);
    QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Download complete."));
    QCOMPARE(statuses.at(1).at(0).toString(), QStringLiteral("Installation complete."));
    QCOMPARE(server.requestedPaths(), QStringList{"/~tavik/morv/battles/UM12.zip"});
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    QCOMPARE(folder.read(QStringLiteral("seen.zip")), newArchive);
    // The mission folder joined to the location by the system's separator.
    const QStringList expectedArguments{"-o", folder.appDir() + "tempfile.zip", location + QDir::separator() + "mission"};
    QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("args.txt"))), expectedArguments.join('\n') + '\n');
    QCOMPARE(QDir(QString::fromUtf8(folder.read(QStringLiteral("cwd.txt")).trimmed())).canonicalPath(),
             QDir(folder.appDir()).canonicalPath());
    // No shell ran the location, and nothing else was left behind.
    QStringList expectedEntries{"args.txt", "cwd.txt", ProgramFolder::extractorName(), "seen.zip", "tempfile.zip"};
    if (relative)
        expectedEntries.prepend(location);
    QCOMPARE(folder.entries(), expectedEntries);
}

void TestBattleInstaller::failedDownloadWritesNothing_data()
{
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
    QTest::newRow("server error") << "" << ScriptedHttpServer::response(500, "Internal Server Error", "oops")
                                  << "Error: server answered 500."
                                  << "HN #3 could not be installed: the battle server did not send it."
                                  << "The server answered \"500 Internal Server Error\" for @URL@.";
    QTest::newRow("empty body") << "" << ScriptedHttpServer::response(200, "OK", "") << "Error: empty download."
                                << "HN #3 could not be installed: the battle server sent an empty file for it."
                                << "Nothing came for @URL@.";
    QTest::newRow("cut short") << ""
                               << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nPK\x03\x04 only a part")
                               << "Error: download failed." << "HN #3 could not be installed: its download failed."
                               << "(@URL@).";
    QTest::newRow("no answer") << "quiet" << QByteArray() << "Error: server not answering."
                               << "HN #3 could not be installed: the battle server stopped answering."
                               << "No data came for 0.3 seconds (@URL@).";
    QTest::newRow("connection refused") << "refused" << QByteArray() << "Error: connection refused."
                                        << "HN #3 could not be installed: the battle server refused the connection."
                                        << "Connection refused (@URL@).";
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
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url.setPort(closed.serverPort());
    } else if (server != QStringLiteral("quiet") && !server.isEmpty()) {
        url.setHost(server);
    }
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr, nullptr, 300ms);
    const Run run = install(installer, {QStringLiteral("HN #3"), url, folder.appDir(), game.path()});

    QCOMPARE(run.progress, QStringList());
    QCOMPARE(run.failures.size(), 1);
    const InstallFailure &failure = run.failures.first();
    QCOMPARE(failure.status, status);
    QVERIFY2(failure.message.startsWith(headline + QStringLiteral("\n\n")), qPrintable(failure.message));
    QVERIFY2(failure.message.contains(detail.replace(QStringLiteral("@URL@"), url.toString())),
             qPrintable(failure.message));
    QVERIFY2(failure.message.endsWith(QStringLiteral("\n\nNothing was unpacked: the mission folder is unchanged.")),
             qPrintable(failure.message));
    QVERIFY(!installer.isBusy());
    // The older archive is untouched and no extractor ran.
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    QCOMPARE(folder.entries(), (QStringList{ProgramFolder::extractorName(), "tempfile.zip"}));
}

void TestBattleInstaller::failedSaveStartsNoExtractor_data()
{
    QTest::addColumn<bool>("readOnlyFolder"); // else a folder stands where the archive belongs
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder named tempfile.zip") << false << "";
#ifdef Q_OS_WIN
    // Wine's words for a read-only disk.
    QTest::newRow("a read-only program folder") << true << "Access denied.";
#else
    QTest::newRow("a read-only program folder") << true << "Read-only file system.";
#endif
}

void TestBattleInstaller::failedSaveStartsNoExtractor()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, reason);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    QStringList before{ProgramFolder::extractorName()};
    std::unique_ptr<ScratchMount> readOnly;
    if (readOnlyFolder) {
        readOnly = std::make_unique<ScratchMount>(ScratchMount::Kind::ReadOnlyView, folder.path(QString()));
        if (!readOnly->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a read-only view here: ") + readOnly->error()));
    } else {
        QVERIFY(QDir(folder.appDir()).mkdir(QStringLiteral("tempfile.zip")));
        before << "tempfile.zip";
    }
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    const Run run = install(installer, {QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});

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
    QVERIFY2(message.contains(QStringLiteral("The program's folder ") + folder.appDir()
                              + QStringLiteral(" must be a folder you can write, with room for the battle's %1 bytes")
                                    .arg(newArchive.size())),
             qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("Nothing was unpacked: the mission folder is unchanged.")),
             qPrintable(message));
    QCOMPARE(folder.entries(), before);
}

void TestBattleInstaller::findsTheMissionFolderInAnyCase_data()
{
    QTest::addColumn<QStringList>("folders"); // in the install location; "-" for no location at all
    QTest::addColumn<QString>("target");      // the folder handed to the extractor, or "" for none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("account"); // parts of the message; "@LOC@" is the install location

    QTest::newRow("mission") << QStringList{"mission", "MISSION.BAK"} << "mission" << "" << QStringList{};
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
    QCOMPARE(run.progress, QStringList{"Download complete."});
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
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
    QTest::addColumn<QString>("standIn"); // shell lines, or "" for no extractor at all
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("account"); // parts of the message; "@MISSION@" is the mission folder

    const QString unchanged = QStringLiteral("\n\nThe mission folder @MISSION@ is unchanged.");
    const auto exitWith = [](int status) {
        return QStringLiteral("echo 'pkunzip: what went wrong' >&2; exit %1").arg(status);
    };
    QTest::newRow("0, success") << "exit 0" << "" << QStringList{};
    QTest::newRow("1, partly")
        << "printf '  extracted: B1M1.TIE\\n  extracted: B1M3.TIE\\n'; "
           "echo 'pkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way' >&2; exit 1"
        << "Error: partly installed."
        << QStringList{"HN #3 was installed only in part: some of its files could not be put in the mission folder "
                       "@MISSION@.\n\nThese files of it were put in @MISSION@: B1M1.TIE, B1M3.TIE.\n\n"
                       "Not put in place:\npkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way\n\n"
                       "Move what is in the way and install the battle again."};
    QTest::newRow("2, usage") << exitWith(2) << "Error: pkunzip failed."
                              << QStringList{"HN #3 could not be installed: the extractor pkunzip failed with exit "
                                             "status 2.\n\npkunzip: what went wrong",
                                             unchanged};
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
    for (const auto &refusal : refusals) {
        QTest::addRow("%d, %s", refusal.exitCode, refusal.status)
            << exitWith(refusal.exitCode) << refusal.status
            << QStringList{QStringLiteral("HN #3 could not be installed: ") + QLatin1String(refusal.headline)
                               + QStringLiteral("\n\npkunzip: what went wrong\n\n"),
                           unchanged};
    }
    QTest::newRow("an unknown status") << exitWith(99) << "Error: pkunzip failed."
                                       << QStringList{"failed with exit status 99.", unchanged};
    QTest::newRow("crash, after one file")
        << "echo '  extracted: B1M1.TIE'; kill -KILL $$" << "Error: pkunzip crashed."
        << QStringList{"HN #3 could not be installed: the extractor pkunzip stopped abnormally.\n\n",
                       "\n\nThese files of it were put in @MISSION@ before it stopped: B1M1.TIE."};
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
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    if (status.isEmpty()) {
        QCOMPARE(run.progress, (QStringList{"Download complete.", "Installation complete."}));
        QCOMPARE(run.failures.size(), 0);
        return;
    }
    QCOMPARE(run.progress, QStringList{"Download complete."});
    QCOMPARE(run.failures.size(), 1);
    QCOMPARE(run.failures.first().status, status);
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
    const QByteArray zip = makeZip({zipFile("B1M1.TIE", QByteArray(3000, 'a'))});
    QTest::newRow("an error page")
        << QByteArray("<html>Moved</html>") << "Error: not a zip archive."
        << "HN #3 could not be installed: what the battle server sent is not a zip archive (a web page in its "
           "place, perhaps).\n\n"
           "pkunzip: @APPDIR@tempfile.zip: not a zip archive; nothing was extracted\n\n"
           "Tell the club's webmaster: the battle's archive on the server must be a zip file.\n\n"
           "The mission folder @MISSION@ is unchanged.";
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

void TestBattleInstaller::abandonDuringDownloadWritesNothing()
{
    ScriptedHttpServer server;
    server.stayQuiet();
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);
    QTemporaryDir game;
    QVERIFY(QDir(game.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy failures(&installer, &BattleInstaller::failed);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});
    QTRY_COMPARE_WITH_TIMEOUT(server.requestedPaths().size(), 1, 10000);

    installer.abandon();
    QVERIFY(!installer.isBusy());
    QTest::qWait(200);
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(failures.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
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
    folder.placeStandInExtractor(
        QStringLiteral("cd '%1'\n"
                       "for s in TERM INT HUP; do trap \"echo $s >> signals\" $s; done; trap '' PIPE\n"
                       "cut -d' ' -f5,6 /proc/$$/stat > session.txt\n"
                       "touch started; sleep 1; echo '  extracted: B1M1.TIE'; echo 'pkunzip: late' >&2\n"
                       "touch finished")
            .arg(folder.appDir()));
#endif

    auto installer = std::make_unique<BattleInstaller>(nullptr);
    QSignalSpy statuses(installer.get(), &BattleInstaller::statusChanged);
    QSignalSpy failures(installer.get(), &BattleInstaller::failed);
    QSignalSpy finished(installer.get(), &BattleInstaller::finished);
    installer->start({QStringLiteral("HN #3"), loopbackUrl(server), folder.appDir(), game.path()});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("started"))), 10000);
    QVERIFY(installer->isBusy());

    QElapsedTimer waited;
    waited.start();
    installer->abandon();
    installer.reset(); // a QProcess destroyed with its process running would kill it
    QVERIFY2(waited.elapsed() < 200, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("finished"))));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("finished"))), 5000);
#ifndef Q_OS_WIN
    QCOMPARE(folder.read(QStringLiteral("signals")), QByteArray());
    const QList<QByteArray> ids = folder.read(QStringLiteral("session.txt")).trimmed().split(' ');
    QCOMPARE(ids.size(), 2);
    QVERIFY2(ids.at(0).toLongLong() != ::getpgrp() && ids.at(1).toLongLong() != ::getsid(0),
             folder.read(QStringLiteral("session.txt")).constData());
#endif
    QCOMPARE(statuses.count(), 1); // "Download complete.", before
    QCOMPARE(failures.count(), 0);
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestBattleInstaller)
#include "test_battleinstaller.moc"
