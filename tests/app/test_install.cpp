#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "install/battleinstaller.h"
#include "support/battledocuments.h"
#include "support/paintcounter.h"
#include "support/programfolder.h"
#include "support/siteserver.h"
#include "install/zipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

QList<QByteArray> umBattles(int count)
{
    QList<QByteArray> lines;
    for (int slot = 1; slot <= count; ++slot)
        lines << "" + QByteArray::number(slot) + "|Umbrel|Battle " + QByteArray::number(slot) + "|c|r|v|p";
    return lines;
}

// The stand-in extractor fails with its own words when the file "exit" names a status.
const QString FailWhenAsked = QStringLiteral("[ -f exit ] && { echo 'cannot write the mission folder' >&2; exit $(cat exit); }\n"
                                             "exit 0");

// Every file under a folder, by name, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(it.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingSelectedDoesNothing();
    void answeringNoChangesNothing();
    void installsTheTwelfthUmbrelBattle();
    void aFailedInstallDoesNotColourTheNext();
    void aFailedConnectionStaysRed();
    void aBrokenListDoesNotColourTheInstall();
    void quittingStopsTheExtractor_data();
    void quittingStopsTheExtractor();

private:
    void startWindow();
    void installAllIn(const QColor &colour);
    bool startAndReceive();
    void choose(int row);
    QString status() const { return m_window->lblStatus->text(); }
    QColor statusColour() const { return m_window->lblStatus->palette().color(QPalette::WindowText); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<SiteServer> m_site;
    std::unique_ptr<frmMain> m_window;
    QStringList m_prompts;
    bool m_answer = true;
};

void TestInstall::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_folder->placeStandInExtractor(FailWhenAsked);
    m_site = std::make_unique<SiteServer>();
    m_site->put("/~tavik/binfo.txt", battleReply("2026-12-20 18:30", umBattles(12)));
    m_prompts.clear();
    m_answer = true;
}

void TestInstall::cleanup()
{
    m_window.reset();
    m_site.reset();
    m_folder.reset();
}

void TestInstall::startWindow()
{
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(m_site->setting())});
    m_window->setConfirmation([this](const QString &prompt, const QString &title) {
        m_prompts << title + QStringLiteral(": ") + prompt;
        return m_answer;
    });
    m_window->Form_Load();
    m_window->show();
}

bool TestInstall::startAndReceive()
{
    startWindow();
    return QTest::qWaitFor([this] { return status() == QStringLiteral("Data retrieved."); });
}

// Presses "Install Battle" and follows the install to its end: every text in one colour.
void TestInstall::installAllIn(const QColor &colour)
{
    m_window->cmdInstall->click();
    QCOMPARE(status(), QStringLiteral("Downloading battle..."));
    QCOMPARE(statusColour(), colour);
    QTRY_COMPARE(status(), QStringLiteral("Installation complete."));
    QCOMPARE(statusColour(), colour);
}

void TestInstall::choose(int row)
{
    m_window->optBTypeUM->click();
    m_window->lstBatNum->setCurrentRow(row);
}

void TestInstall::nothingSelectedDoesNothing()
{
    QVERIFY(startAndReceive());
    m_window->optBTypeUM->click();
    m_window->cmdInstall->click();
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_site->requestedPaths(), QStringList{"/~tavik/binfo.txt"});
}

void TestInstall::answeringNoChangesNothing()
{
    QVERIFY(startAndReceive());
    choose(2);
    m_answer = false;
    m_window->cmdInstall->click();
    QCOMPARE(m_prompts, QStringList{"Battle Installation: Do you wish to install UM #3?"});
    QCOMPARE(status(), QStringLiteral("Data retrieved."));
    QVERIFY(m_window->cmdInstall->isEnabled());
    QTest::qWait(100);
    QCOMPARE(m_site->requestedPaths(), QStringList{"/~tavik/binfo.txt"});
    QVERIFY(!QFile::exists(m_folder->path("tempfile.zip")));
}

void TestInstall::installsTheTwelfthUmbrelBattle()
{
    const QByteArray archive("PK\x03\x04 not really unpacked by the stand-in");
    m_site->put("/~tavik/morv/battles/UM12.zip", SiteServer::ok(archive));
    QVERIFY(startAndReceive());
    m_folder->write("tempfile.zip", QByteArray(4096, 'o')); // an older, longer download
    choose(11);
    const QString location = QStringLiteral("/games/tie fighter; rm -rf $HOME");
    m_window->txtInstallLocation->setText(location);
    QSignalSpy progress(m_window->Download, &BattleInstaller::statusChanged);
    m_window->cmdInstall->click();

    QCOMPARE(m_prompts, QStringList{"Battle Installation: Do you wish to install UM #12?"});
    QCOMPARE(status(), QStringLiteral("Downloading battle..."));
    QVERIFY(!m_window->cmdInstall->isEnabled()); // one install at a time
    QTRY_COMPARE(status(), QStringLiteral("Installation complete."));
    QVERIFY(m_window->cmdInstall->isEnabled());
    QCOMPARE(statusColour(), Green);
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("Download complete."));
    QCOMPARE(progress.at(1).at(0).toString(), QStringLiteral("Installation complete."));

    QCOMPARE(m_site->requestedPaths().last(), QStringLiteral("/~tavik/morv/battles/UM12.zip"));
    QCOMPARE(m_folder->read("tempfile.zip"), archive);
    const QStringList call = QString::fromUtf8(m_folder->read("cwd.txt") + m_folder->read("args.txt"))
                                 .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(call, (QStringList{QDir(m_folder->path(QString())).canonicalPath(), "-o",
                                m_folder->appDir() + "tempfile.zip", location + "/mission"}));
}

void TestInstall::aFailedInstallDoesNotColourTheNext()
{
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok("zip bytes"));
    QVERIFY(startAndReceive());
    choose(0); // UM1.zip is not on the server
    m_window->cmdInstall->click();
    QTRY_VERIFY(m_window->cmdInstall->isEnabled());
    QCOMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    QVERIFY(!QFile::exists(m_folder->path("tempfile.zip")));
    QVERIFY(!QFile::exists(m_folder->path("args.txt")));

    choose(1);
    installAllIn(Green);
    if (QTest::currentTestFailed())
        return;

    // An extractor that fails turns the status red with its own words.
    m_folder->write("exit", "3");
    m_window->cmdInstall->click();
    QTRY_COMPARE(status(), QStringLiteral("Error: cannot write the mission folder"));
    QCOMPARE(statusColour(), Red);
}

void TestInstall::aFailedConnectionStaysRed()
{
    // The battle list never came (the server refused it), but the archive is there.
    m_site->put("/~tavik/binfo.txt", "HTTP/1.0 500 Oops\r\n\r\n");
    m_site->put("/~tavik/morv/battles/HN1.zip", SiteServer::ok("zip bytes"));
    startWindow();
    QTRY_COMPARE(statusColour(), Red);
    // A list entry cannot be chosen without a list; put one there by hand.
    m_window->lstBatNum->setEnabled(true);
    m_window->lstBatNum->addItem(QStringLiteral("1"));
    m_window->lstBatNum->setCurrentRow(0);
    installAllIn(Red);
}

void TestInstall::aBrokenListDoesNotColourTheInstall()
{
    // The connection worked; the list broke a limit at its third line. The
    // lines before it can still be installed, in the connection's green.
    QList<QByteArray> lines = umBattles(2);
    lines << "x|Umbrel|bad slot|c|r|v|p";
    m_site->put("/~tavik/binfo.txt", battleReply("2026-12-20 18:30", lines));
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok("zip bytes"));
    startWindow();
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    choose(1);
    installAllIn(Green);
}

void TestInstall::quittingStopsTheExtractor_data()
{
    QTest::addColumn<QString>("pauseAt"); // where the real pkunzip waits, or "" for a stand-in slow to stop
    QTest::addColumn<bool>("whole");      // the battle in place at the end, else the mission folder untouched
    QTest::newRow("a stand-in slow to stop") << "" << false;
    QTest::newRow("pkunzip while extracting") << "extracting" << false;
    QTest::newRow("pkunzip during the renames") << "placing" << true;
}

void TestInstall::quittingStopsTheExtractor()
{
    QFETCH(QString, pauseAt);
    QFETCH(bool, whole);
    QTemporaryDir location;
    const QString mission = location.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    const QMap<QString, QByteArray> before{{"B1M1.TIE", "an older B1M1"}, {"OLD.TIE", "an older battle"}};
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        QFile out(mission + QLatin1Char('/') + file.key());
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file.value()) == file.value().size());
    }
    const QMap<QString, QByteArray> battle{{"B1M1.TIE", "the new B1M1"}, {"B1M2.TIE", "the new B1M2"}};
    m_site->put("/~tavik/morv/battles/UM12.zip",
                SiteServer::ok(makeZip({zipFile("B1M1.TIE", battle.first()), zipFile("B1M2.TIE", battle.last())})));

    if (pauseAt.isEmpty()) {
        // It notes each signal and the settings as it found them then, and
        // takes a second to stop: SIGKILL would leave no note.
        m_folder->placeStandInExtractor(QStringLiteral(
            "sleep 30 & child=$!\n"
            "trap 'cp config.txt config-at-signal.txt; echo TERM >> signals; kill $child; sleep 1; exit 1' TERM\n"
            "trap 'echo INT >> signals' INT; trap 'echo HUP >> signals' HUP\n"
            "touch ready; wait"));
    } else {
        QFile::remove(m_folder->path(QStringLiteral("pkunzip")));
        QVERIFY(QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QStringLiteral("/pkunzip"),
                            m_folder->path(QStringLiteral("pkunzip"))));
        qputenv("PKUNZIP_PAUSE_AT", pauseAt.toLatin1());
    }
    QVERIFY(startAndReceive());
    choose(11);
    m_window->txtInstallLocation->setText(location.path());
    m_window->cmdInstall->click();
    const bool reachedPhase = QTest::qWaitFor([&] {
        if (pauseAt.isEmpty())
            return QFile::exists(m_folder->path(QStringLiteral("ready")));
        const QMap<QString, QByteArray> now = filesIn(mission);
        if (pauseAt == QStringLiteral("placing"))
            return now.value(QStringLiteral("B1M1.TIE")) == battle.first();
        return now.size() > before.size();
    }, 10000);
    qunsetenv("PKUNZIP_PAUSE_AT");
    QVERIFY(reachedPhase);
    QCOMPARE(status(), QStringLiteral("Download complete."));

    // What the member sees while the program waits for the extractor.
    PaintCounter painted;
    m_window->installEventFilter(&painted);
    QString statusWhileWaiting;
    QTimer::singleShot(300, m_window.get(), [&] {
        statusWhileWaiting = status();
        painted.paints = 0;
        m_window->update();
    });
    QElapsedTimer waited;
    waited.start();
    m_window->cmdQuit->click();
    QVERIFY(m_window->hasShutDown());
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));

    const QByteArray settings = m_folder->read(QStringLiteral("config.txt"));
    QVERIFY2(settings.startsWith(QFile::encodeName(location.path()) + "\r\n"), settings.constData());
    QCOMPARE(status(), QStringLiteral("Download complete."));
    if (pauseAt.isEmpty()) {
        QCOMPARE(m_folder->read(QStringLiteral("signals")), QByteArray("TERM\n"));
        QCOMPARE(m_folder->read(QStringLiteral("config-at-signal.txt")), settings);
        QCOMPARE(statusWhileWaiting, QStringLiteral("Download complete."));
        QVERIFY(painted.paints > 0);
    }
    QMap<QString, QByteArray> expected = before;
    if (whole)
        expected.insert(battle);
    QCOMPARE(filesIn(mission), expected);
}

QTEST_MAIN(TestInstall)
#include "test_install.moc"
