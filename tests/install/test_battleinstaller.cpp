#include "install/battleinstaller.h"
#include "scriptedhttpserver.h"
#include "zipfixture.h"
#include "support/programfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QByteArray newArchive = QByteArrayLiteral("PK\x03\x04 the new battle's bytes");
const QByteArray olderLongerArchive(5000, 'o');

QUrl loopbackUrl(const ScriptedHttpServer &server, const QString &code = QStringLiteral("HN"), qint16 number = 3)
{
    return battleArchiveUrl(QStringLiteral("127.0.0.1:%1").arg(server.port()), code, number);
}

// The statuses in order, errors marked "red: ".
QStringList statusesOf(const QSignalSpy &spy)
{
    QStringList statuses;
    for (const QList<QVariant> &signal : spy)
        statuses << (signal.at(1).toBool() ? QStringLiteral("red: ") : QString()) + signal.at(0).toString();
    return statuses;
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
    void failedSaveStartsNoExtractor();
    void reportsTheExtractorsOutcome_data();
    void reportsTheExtractorsOutcome();
    void carriesThePkunzipReason_data();
    void carriesThePkunzipReason();
    void abandonDuringDownloadWritesNothing();
    void abandonStopsTheExtractor_data();
    void abandonStopsTheExtractor();
};

void TestBattleInstaller::namesTheBattle_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("url");
    QTest::newRow("twelfth UM entry") << "battles.example" << "UM" << 12 << "Do you wish to install UM #12?"
                                      << "http://battles.example/~tavik/morv/battles/UM12.zip";
    QTest::newRow("HN 3 on a port") << "127.0.0.1:8080" << "HN" << 3 << "Do you wish to install HN #3?"
                                    << "http://127.0.0.1:8080/~tavik/morv/battles/HN3.zip";
    QTest::newRow("SOLM 105") << "host" << "SOLM" << 105 << "Do you wish to install SOLM #105?"
                              << "http://host/~tavik/morv/battles/SOLM105.zip";
}

void TestBattleInstaller::namesTheBattle()
{
    QFETCH(QString, server);
    QFETCH(QString, code);
    QFETCH(int, number);
    QFETCH(QString, prompt);
    QFETCH(QString, url);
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
    QTest::addColumn<QString>("location");
    QTest::newRow("plain") << "/games/TIE";
    QTest::newRow("spaces") << "/games/TIE Fighter CD";
    QTest::newRow("shell characters") << "/games/x; touch hacked; $(touch hacked2) `touch hacked3` 'q\" & | > out";
    QTest::newRow("blanks around are kept") << "  /games/tie  ";
    QTest::newRow("empty") << "";
}

void TestBattleInstaller::installs()
{
    QFETCH(QString, location);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server, QStringLiteral("UM"), 12), folder.appDir(), location});
    // Nothing happens inside start(): the window goes on handling events.
    QVERIFY(installer.isBusy());
    QCOMPARE(statuses.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!installer.isBusy());
    QCOMPARE(statusesOf(statuses), (QStringList{"Download complete.", "Installation complete."}));
    QCOMPARE(server.requestedPaths(), QStringList{"/~tavik/morv/battles/UM12.zip"});
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
    QCOMPARE(folder.read(QStringLiteral("seen.zip")), newArchive);
    const QStringList expectedArguments{"-o", folder.appDir() + "tempfile.zip", location + "/mission"};
    QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("args.txt"))), expectedArguments.join('\n') + '\n');
    QCOMPARE(QDir(QString::fromUtf8(folder.read(QStringLiteral("cwd.txt")).trimmed())).canonicalPath(),
             QDir(folder.appDir()).canonicalPath());
    // No shell ran the location, and nothing else was left behind.
    QCOMPARE(folder.entries(), (QStringList{"args.txt", "cwd.txt", "pkunzip", "seen.zip", "tempfile.zip"}));
}

void TestBattleInstaller::failedDownloadWritesNothing_data()
{
    QTest::addColumn<QString>("server"); // "quiet", "refused", a host name, or "" for a scripted answer
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << "" << ScriptedHttpServer::response(404, "Not Found", "<html>gone</html>")
                               << "404 Not Found";
    QTest::newRow("server error") << "" << ScriptedHttpServer::response(500, "Internal Server Error", "oops")
                                  << "500 Internal Server Error";
    QTest::newRow("empty body") << "" << ScriptedHttpServer::response(200, "OK", "") << "no data from the server";
    QTest::newRow("cut short") << ""
                               << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nPK\x03\x04 only a part")
                               << "";
    QTest::newRow("no answer") << "quiet" << QByteArray() << "no data for 0.3 seconds";
    QTest::newRow("connection refused") << "refused" << QByteArray() << "Connection refused";
    QTest::newRow("unresolvable name") << "nonexistent.invalid" << QByteArray() << "nonexistent.invalid";
}

void TestBattleInstaller::failedDownloadWritesNothing()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);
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

    BattleInstaller installer(nullptr, nullptr, 300ms);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({url, folder.appDir(), QStringLiteral("/games/TIE")});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    const QStringList got = statusesOf(statuses);
    QCOMPARE(got.size(), 1);
    QVERIFY2(got.first().startsWith(QStringLiteral("red: Error: ")),
             qPrintable(got.first()));
    QVERIFY2(got.first().contains(reason), qPrintable(got.first()));
    QVERIFY(!installer.isBusy());
    // The older archive is untouched and no extractor ran.
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    QCOMPARE(folder.entries(), (QStringList{"pkunzip", "tempfile.zip"}));
}

void TestBattleInstaller::failedSaveStartsNoExtractor()
{
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    // A folder where the archive belongs cannot be replaced by a file.
    QVERIFY(QDir(folder.appDir()).mkdir(QStringLiteral("tempfile.zip")));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server), folder.appDir(), QStringLiteral("/games/TIE")});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    const QStringList got = statusesOf(statuses);
    QCOMPARE(got.size(), 1);
    QVERIFY2(got.first().startsWith(QStringLiteral("red: Error: tempfile.zip: ")),
             qPrintable(got.first()));
    QVERIFY(QFileInfo(folder.appDir() + QStringLiteral("tempfile.zip")).isDir());
    QCOMPARE(folder.entries(), (QStringList{"pkunzip", "tempfile.zip"}));
}

void TestBattleInstaller::reportsTheExtractorsOutcome_data()
{
    QTest::addColumn<QString>("standIn"); // shell lines, or "" for no extractor at all
    QTest::addColumn<QString>("status");
    QTest::newRow("success") << "exit 0" << "Installation complete.";
    QTest::newRow("failure with its message")
        << "printf 'pkunzip: first\\npkunzip: B1M1.TIE: damaged data\\n\\n' >&2; exit 1"
        << "red: Error: pkunzip: B1M1.TIE: damaged data";
    QTest::newRow("failure without a message") << "exit 3" << "red: Error: the extractor failed (status 3)";
    QTest::newRow("crash") << "kill -KILL $$" << "red: Error: the extractor stopped abnormally";
    QTest::newRow("missing extractor") << "" << "red: Error: pkunzip did not start: ";
}

void TestBattleInstaller::reportsTheExtractorsOutcome()
{
    QFETCH(QString, standIn);
    QFETCH(QString, status);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    if (!standIn.isEmpty())
        folder.placeStandInExtractor(standIn);

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server), folder.appDir(), QStringLiteral("/games/TIE")});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    const QStringList got = statusesOf(statuses);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0), QStringLiteral("Download complete."));
    QVERIFY2(got.at(1).startsWith(status), qPrintable(got.at(1)));
    QVERIFY(!installer.isBusy());
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), newArchive);
}

void TestBattleInstaller::carriesThePkunzipReason_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("status");
    const QByteArray zip = makeZip({zipFile("B1M1.TIE", QByteArray(3000, 'a'))});
    QTest::newRow("an error page")
        << QByteArray("<html>Moved</html>") << "red: Error: pkunzip: @APPDIR@tempfile.zip: not a zip archive; "
                                              "nothing was extracted";
    QTest::newRow("cut short")
        << zip.left(zip.size() / 2)
        << "red: Error: pkunzip: @APPDIR@tempfile.zip: cut short: the end of the archive is missing (download it "
           "again); nothing was extracted";
}

// The real extractor's words reach the status line.
void TestBattleInstaller::carriesThePkunzipReason()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, status);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", body));
    ProgramFolder folder{QByteArray()};
    QVERIFY(QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QStringLiteral("/pkunzip"),
                        folder.path(QStringLiteral("pkunzip"))));
    QTemporaryDir location;
    QVERIFY(QDir(location.path()).mkdir(QStringLiteral("mission")));

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server), folder.appDir(), location.path()});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(statusesOf(statuses),
             (QStringList{"Download complete.", status.replace(QStringLiteral("@APPDIR@"), folder.appDir())}));
}

void TestBattleInstaller::abandonDuringDownloadWritesNothing()
{
    ScriptedHttpServer server;
    server.stayQuiet();
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("exit 0"));
    folder.write(QStringLiteral("tempfile.zip"), olderLongerArchive);

    BattleInstaller installer(nullptr);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server), folder.appDir(), QStringLiteral("/games/TIE")});
    QTRY_COMPARE_WITH_TIMEOUT(server.requestedPaths().size(), 1, 10000);

    installer.abandon();
    QVERIFY(!installer.isBusy());
    QTest::qWait(200);
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), olderLongerArchive);
    QCOMPARE(folder.entries(), (QStringList{"pkunzip", "tempfile.zip"}));
}

void TestBattleInstaller::abandonStopsTheExtractor_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<bool>("outlastsTheWait");
    // The stand-ins note each signal they are sent: SIGKILL cannot be noted.
    QTest::newRow("stops on SIGTERM")
        << "trap 'echo TERM >> signals; kill $!; exit 1' TERM; trap 'echo INT >> signals' INT;"
           " trap 'echo HUP >> signals' HUP; sleep 30 & wait"
        << false;
    QTest::newRow("finishes past the wait")
        << "trap 'echo TERM >> signals' TERM; sleep 2; touch finished" << true;
}

void TestBattleInstaller::abandonStopsTheExtractor()
{
    QFETCH(QString, standIn);
    QFETCH(bool, outlastsTheWait);
    ScriptedHttpServer server;
    server.answerWith(ScriptedHttpServer::response(200, "OK", newArchive));
    ProgramFolder folder{QByteArray()};
    folder.placeStandInExtractor(QStringLiteral("cd '%1'; ").arg(folder.appDir()) + standIn);

    // A program's own window waits ten seconds; here it is shorter.
    QCOMPARE(BattleInstaller::defaultStopWait, 10000ms);
    BattleInstaller installer(nullptr, nullptr, BattleInstaller::defaultTransferTimeout, 500ms);
    QSignalSpy statuses(&installer, &BattleInstaller::statusChanged);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({loopbackUrl(server), folder.appDir(), QStringLiteral("/games/TIE")});
    // The stand-in has set its traps once it has started its wait.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("args.txt"))), 10000);
    QTest::qWait(300);
    QVERIFY(installer.isBusy());

    QElapsedTimer waited;
    waited.start();
    installer.abandon();
    const qint64 waitedMs = waited.elapsed();
    QVERIFY(!installer.isBusy());
    if (outlastsTheWait) {
        QVERIFY2(waitedMs >= 500 && waitedMs < 1900, qPrintable(QString::number(waitedMs)));
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("finished"))));
        // Left to run, not killed: it finishes its work on its own.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("finished"))), 5000);
    } else {
        QVERIFY2(waitedMs < 500, qPrintable(QString::number(waitedMs)));
    }
    QCOMPARE(folder.read(QStringLiteral("signals")), QByteArray("TERM\n"));
    QTest::qWait(100);
    QCOMPARE(statusesOf(statuses), QStringList{"Download complete."});
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestBattleInstaller)
#include "test_battleinstaller.moc"
