// The installer where no TLS backend can be loaded, as on a Windows install
// without Qt's TLS plugin: an archive redirected to https names that cause.

#include "install/battleinstaller.h"
#include "scriptedhttpserver.h"
#include "support/programfolder.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

// Runs one install against a local scripted server and checks what the installer reports when a
// redirect leads to https and no TLS backend loads. main() empties the plugin search path before
// the test object runs, and the test relies on that. The installer's two signals are recorded by
// spies, and the failure they carry is compared with the expected text.
class TestDownloadWithoutTls : public QObject {
    Q_OBJECT

private slots:
    void namesTheMissingTls();
};

void TestDownloadWithoutTls::namesTheMissingTls()
{
    // Guards the premise: with a working backend the redirect would fail for some other reason, or
    // not at all.
    QVERIFY2(!QSslSocket::supportsSsl(), qPrintable(QSslSocket::activeBackend()));
    ScriptedHttpServer origin;
    const QUrl from = battleArchiveUrl(QStringLiteral("127.0.0.1:%1").arg(origin.port()), QStringLiteral("HN"), 3);
    const QString to = QStringLiteral("https://battles.example/~tavik/morv/battles/HN3.zip");
    origin.answerWith("HTTP/1.1 301 Moved Permanently\r\nLocation: " + to.toLatin1()
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ProgramFolder folder{QByteArray()};
    // Planted so the last check can show that a failed download leaves an earlier archive
    // untouched.
    folder.write(QStringLiteral("tempfile.zip"), "the older battle");
    QTemporaryDir game;

    BattleInstaller installer(nullptr);
    QSignalSpy failed(&installer, &BattleInstaller::failed);
    QSignalSpy finished(&installer, &BattleInstaller::finished);
    installer.start({QStringLiteral("HN #3"), from, folder.appDir(), game.path()});
    // finished is expected after a failure too, so waiting for it settles both counts.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(failed.count(), 1);
    const InstallFailure failure = failed.first().first().value<InstallFailure>();
    QCOMPARE(failure.status, QStringLiteral("Error: TLS unavailable."));
    // Both URLs go into one arg() call, so a "%" sequence in the first is not taken for a
    // placeholder.
    QVERIFY2(failure.message.startsWith(QStringLiteral(
                 "HN #3 could not be installed: its download needs a secure (https) connection to battles.example, "
                 "and this program has no TLS support to make one.\n\nThe battle server sent the request for %1 on "
                 "to %2.\n\n")
                                            .arg(from.toString(), to)),
             qPrintable(failure.message));
    QVERIFY2(!failure.message.contains(QStringLiteral("301")), qPrintable(failure.message));
    QCOMPARE(folder.read(QStringLiteral("tempfile.zip")), QByteArray("the older battle"));
}

int main(int argc, char *argv[])
{
    // Plugins, the TLS backends among them, only from a folder that holds none.
    QTemporaryDir noPlugins;
    QCoreApplication::setLibraryPaths({noPlugins.path()});
    QCoreApplication app(argc, argv);
    // Set again because constructing the application can recompute the list and add its own
    // folder.
    QCoreApplication::setLibraryPaths({noPlugins.path()});
    TestDownloadWithoutTls test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_download_notls.moc"
