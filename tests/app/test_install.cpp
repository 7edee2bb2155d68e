#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "app/shutdownsignals.h"
#include "install/battleinstaller.h"
#include "install/pkunzipfixture.h"
#include "install/zipfixture.h"
#include "support/battledocuments.h"
#include "support/programfolder.h"
#include "support/scratchmount.h"
#include "support/siteserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include "support/wineunix.h"
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#endif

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
const QString FailWhenAsked = QStringLiteral("[ -f exit ] && { echo 'pkunzip: cannot read it' >&2; exit $(cat exit); }\n"
                                             "exit 0");

// The battle UM #2, as its archive holds it.
const Files Battle{{"B1M1.TIE", missionBytes('A')}, {"B1M2.TIE", missionBytes('a')}, {"B1M3.TIE", "3"}};
const Files Before{{"OLD.TIE", "an older battle"}};

QByteArray battleZip()
{
    QList<ZipEntry> entries;
    for (auto file = Battle.cbegin(); file != Battle.cend(); ++file)
        entries << zipFile(file.key().toLatin1(), file.value());
    return makeZip(entries);
}

// The battle packed by a zip tool of the club's, "" when it is not there.
QByteArray packedBy(const QString &command)
{
    const QString tool = command.section(QLatin1Char(' '), 0, 0);
    QTemporaryDir work;
    for (auto file = Battle.cbegin(); file != Battle.cend(); ++file)
        writeFile(work.filePath(file.key()), file.value());
#ifdef Q_OS_WIN
    // Under Wine the machine's own tool packs it, in the Linux folder beneath.
    QString said;
    if (!wineunix::run(QStringLiteral("command -v %1 >/dev/null && cd %2 && %3 battle.zip B1M*.TIE >/dev/null")
                           .arg(tool, wineunix::quoted(wineunix::unixPath(work.path())), command),
                       said))
        return {};
#else
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return {};
    QProcess pack;
    pack.setWorkingDirectory(work.path());
    pack.setStandardOutputFile(QProcess::nullDevice());
    pack.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command + QStringLiteral(" battle.zip B1M*.TIE")});
    if (!pack.waitForFinished(20000) || pack.exitCode() != 0)
        return {};
#endif
    QFile zip(work.filePath(QStringLiteral("battle.zip")));
    return zip.open(QIODevice::ReadOnly) ? zip.readAll() : QByteArray();
}

// The machine's processes; under Wine, the Linux processes Wine runs each
// Windows program in.
#ifdef Q_OS_WIN
const QString Processes = QStringLiteral("Z:/proc/");
#else
const QString Processes = QStringLiteral("/proc/");
#endif

// A process's state letter from /proc ('S' sleeping, 'Z' a zombie no one
// has reaped); 0 when it is gone.
char processState(qint64 pid)
{
    QFile stat(Processes + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "PID (NAME) STATE ...", where NAME may hold spaces and brackets.
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() ? line.at(state) : 0;
}

// The extractor at work on `mission`, found by its command line; 0 when none.
qint64 extractorInto(const QString &mission)
{
    const QByteArray lastArgument = '\0' + QFile::encodeName(mission) + '\0';
    for (const QString &entry : QDir(Processes).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(Processes + entry + QStringLiteral("/cmdline"));
        const qint64 pid = entry.toLongLong();
        if (pid <= 0 || !commandLine.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = commandLine.readAll();
        // Wine pads the command line it writes over its own with NULs.
        while (line.size() > 1 && line.at(line.size() - 1) == '\0' && line.at(line.size() - 2) == '\0')
            line.chop(1);
        if (line.endsWith(lastArgument) && processState(pid) != 'Z')
            return pid;
    }
    return 0;
}

// Ends a process outright.
void killProcess(qint64 pid)
{
#ifdef Q_OS_WIN
    QString said;
    wineunix::run(QStringLiteral("kill -KILL %1").arg(pid), said);
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

// Sends a waiting pkunzip the stop it waits for. Under Wine that is a SIGINT
// to its Linux process, which Wine turns into the CTRL_C_EVENT pkunzip.exe
// handles; a SIGTERM there would end the process before Windows code sees it.
bool sendStop(qint64 pid, QString &said)
{
#ifdef Q_OS_WIN
    return wineunix::run(QStringLiteral("kill -INT %1").arg(pid), said);
#else
    if (::kill(pid_t(pid), SIGTERM) == 0)
        return true;
    said = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

void writeFiles(const QString &folder, const Files &files)
{
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        writeFile(folder + QLatin1Char('/') + file.key(), file.value());
}

enum class Cause {
    NotOnServer,
    ServerGone,
    NotZip,
    CutShort,
    Damaged,
    Encrypted,
    Deflate64,
    NoMission,
    TwoMissions,
    ReadOnlyMission,
    FullDisk,
    ReadOnlyProgramFolder,
    FolderInTheWay,
    NoExtractor,
};

// How the program is told to stop.
enum class Stop {
    QuitPressed,
    Interrupt, // SIGINT to the program's process group, as Ctrl+C sends it
    HangUp,    // SIGHUP to the program's process group, as a closed terminal sends it
};

// Wine's words for a read-only disk, where Linux names its file system.
#ifdef Q_OS_WIN
const QString ReadOnlyDisk = QStringLiteral("Access denied");
#else
const QString ReadOnlyDisk = QStringLiteral("Read-only file system");
#endif

} // namespace

Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(Stop)

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingSelectedDoesNothing();
    void answeringNoChangesNothing();
    void installsTheTwelfthUmbrelBattle();
    void installsIntoAnUpperCaseMission();
    void failuresAreTold_data();
    void failuresAreTold();
    void aFailedInstallDoesNotColourTheNext();
    void aFailedConnectionStaysRed();
    void aBrokenListDoesNotColourTheInstall();
    void quitLeavesTheExtractorToFinish_data();
    void quitLeavesTheExtractorToFinish();
    void quitEndsADownloadThatStalls();
    void aLongFailureBoxFitsTheScreen();

private:
    void startWindow();
    void installAllIn(const QColor &colour);
    bool startAndReceive();
    void choose(int row);
    void useTheRealExtractor();
    QString status() const { return m_window->lblStatus->text(); }
    QColor statusColour() const { return m_window->lblStatus->palette().color(QPalette::WindowText); }
    QString statusToolTip() const;

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<SiteServer> m_site;
    std::unique_ptr<frmMain> m_window;
    QStringList m_prompts;
    QStringList m_notices;
    bool m_answer = true;
    bool m_ownProcessGroup = false;
};

void TestInstall::initTestCase()
{
#ifndef Q_OS_WIN
    // A process group of this test's own, so that a signal to "the program's
    // process group" reaches nothing but this test and what it starts.
    m_ownProcessGroup = ::setpgid(0, 0) == 0 && ::getpgrp() == ::getpid();
#endif
}

void TestInstall::init()
{
#ifdef Q_OS_WIN
    // c:\tiecd is the machine's on Windows: an install location of the
    // program folder's own instead.
    m_folder = std::make_unique<ProgramFolder>(QByteArray("tiecd\r\nnever\r\nTF\r\n 0 \r\n"));
    QDir().mkpath(m_folder->path(QStringLiteral("tiecd/mission")));
#else
    m_folder = std::make_unique<ProgramFolder>();
    // config.txt's install location, found from the program's folder.
    QDir().mkpath(m_folder->path(QStringLiteral("c:\\tiecd/mission")));
#endif
    m_folder->placeStandInExtractor(FailWhenAsked);
    m_site = std::make_unique<SiteServer>();
    m_site->put("/~tavik/binfo.txt", battleReply("2026-12-20 18:30", umBattles(12)));
    m_prompts.clear();
    m_notices.clear();
    m_answer = true;
}

void TestInstall::cleanup()
{
    m_window.reset();
    m_site.reset();
#ifdef Q_OS_WIN
    // Wine lets go of a finished extractor's working folder, the program's,
    // a moment after it ended: removed once it can be, not left behind.
    const QString programFolder = m_folder->path(QString());
    [[maybe_unused]] const bool removed =
        QTest::qWaitFor([&programFolder] { return QDir(programFolder).removeRecursively(); }, 5000);
#endif
    m_folder.reset();
}

void TestInstall::startWindow()
{
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(m_site->setting())});
    m_window->setConfirmation([this](const QString &prompt, const QString &title) {
        m_prompts << title + QStringLiteral(": ") + prompt;
        return m_answer;
    });
    m_window->setNotice([this](const QString &text, const QString &title) {
        m_notices << title + QStringLiteral(": ") + text;
    });
    m_window->Form_Load();
    m_window->show();
}

bool TestInstall::startAndReceive()
{
    startWindow();
    return QTest::qWaitFor([this] { return status() == QStringLiteral("Data retrieved."); });
}

void TestInstall::useTheRealExtractor()
{
    QFile::remove(m_folder->path(ProgramFolder::extractorName()));
    QVERIFY(QFile::copy(qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QLatin1Char('/') + ProgramFolder::extractorName(),
                        m_folder->path(ProgramFolder::extractorName())));
}

QString TestInstall::statusToolTip() const
{
    QTextDocument toolTip;
    toolTip.setHtml(m_window->lblStatus->toolTip());
    return toolTip.toPlainText();
}

// Presses "Install Battle" and follows the install to its end: every text in one colour.
void TestInstall::installAllIn(const QColor &colour)
{
    m_window->cmdInstall->click();
    QCOMPARE(status(), QStringLiteral("Downloading battle..."));
    QCOMPARE(statusColour(), colour);
    QTRY_COMPARE(status(), QStringLiteral("Installation complete."));
    QCOMPARE(statusColour(), colour);
    QCOMPARE(m_notices, QStringList());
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
    QTemporaryDir games;
    // As a user of the system types it.
    const QString location = QDir::toNativeSeparators(games.filePath(QStringLiteral("tie fighter; rm -rf $HOME")));
    QVERIFY(QDir().mkpath(location + QStringLiteral("/mission")));
    m_window->txtInstallLocation->setText(location);
    QSignalSpy progress(m_window->Download, &BattleInstaller::statusChanged);
    m_window->cmdInstall->click();

    QCOMPARE(m_prompts, QStringList{"Battle Installation: Do you wish to install UM #12?"});
    QCOMPARE(status(), QStringLiteral("Downloading battle..."));
    QVERIFY(!m_window->cmdInstall->isEnabled()); // one install at a time
    QTRY_COMPARE(status(), QStringLiteral("Installation complete."));
    QVERIFY(m_window->cmdInstall->isEnabled());
    QCOMPARE(statusColour(), Green);
    QCOMPARE(statusToolTip(), QStringLiteral("Installation complete."));
    QCOMPARE(m_notices, QStringList());
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("Download complete."));
    QCOMPARE(progress.at(1).at(0).toString(), QStringLiteral("Installation complete."));

    QCOMPARE(m_site->requestedPaths().last(), QStringLiteral("/~tavik/morv/battles/UM12.zip"));
    QCOMPARE(m_folder->read("tempfile.zip"), archive);
    QCOMPARE(QDir(QString::fromUtf8(m_folder->read("cwd.txt").trimmed())).canonicalPath(),
             QDir(m_folder->path(QString())).canonicalPath());
    QCOMPARE(QString::fromUtf8(m_folder->read("args.txt")).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"-o", m_folder->appDir() + "tempfile.zip", location + QDir::separator() + "mission"}));
}

// The game's own installer made MISSION; the battle lands there, as on Windows.
void TestInstall::installsIntoAnUpperCaseMission()
{
    useTheRealExtractor();
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok(battleZip()));
    QTemporaryDir game;
    const QString mission = game.filePath(QStringLiteral("MISSION"));
    QVERIFY(QDir().mkpath(mission));
    writeFiles(mission, Before);
    QVERIFY(startAndReceive());
    m_window->txtInstallLocation->setText(game.path());
    choose(1);
    installAllIn(Green);
    Files expected = Before;
    expected.insert(Battle);
    QCOMPARE(filesUnder(mission), expected);
    QCOMPARE(QDir(game.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"MISSION"});
}

void TestInstall::failuresAreTold_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("shortText");
    // Parts of the message box's text, which starts with the battle's name.
    // "@MISSION@" is the mission folder, "@LOC@" the install location (both
    // with the system's separators, as its user types them), "@APPDIR@" the
    // program's folder, "@URL@" the archive's address.
    QTest::addColumn<QStringList>("account");

    const QString untouched = QStringLiteral("\n\nNothing was unpacked: the mission folder is unchanged.");
    const QString unchanged = QStringLiteral("\n\nThe mission folder @MISSION@ is unchanged.");
    QTest::newRow("not on the server")
        << Cause::NotOnServer << "Error: battle not found."
        << QStringList{"UM #2 could not be installed: the battle server has no such battle.\n\n",
                       "The server answered \"404 Not Found\" for @URL@.", untouched};
    QTest::newRow("the server gone")
        << Cause::ServerGone << "Error: connection refused."
        << QStringList{"UM #2 could not be installed: the battle server refused the connection.\n\n", untouched};
    QTest::newRow("a web page, not a zip")
        << Cause::NotZip << "Error: not a zip archive."
        << QStringList{"UM #2 could not be installed: what the battle server sent is not a zip archive",
                       "\n\npkunzip: @APPDIR@tempfile.zip: not a zip archive; nothing was extracted\n\n", unchanged};
    QTest::newRow("cut short")
        << Cause::CutShort << "Error: archive cut short."
        << QStringList{"UM #2 could not be installed: its archive is cut short: the end is missing.\n\n", unchanged};
    QTest::newRow("damaged")
        << Cause::Damaged << "Error: archive damaged."
        << QStringList{"UM #2 could not be installed: its archive is damaged.\n\n",
                       "\n\npkunzip: B1M2.TIE: damaged data (", unchanged};
    QTest::newRow("encrypted")
        << Cause::Encrypted << "Error: archive encrypted."
        << QStringList{"UM #2 could not be installed: its archive is encrypted: it needs a password, which pkunzip "
                       "cannot take.\n\n",
                       "\n\npkunzip: B1M1.TIE: encrypted", unchanged};
    QTest::newRow("packed with deflate64")
        << Cause::Deflate64 << "Error: unsupported method."
        << QStringList{"UM #2 could not be installed: its archive is packed with a method pkunzip cannot read.\n\n",
                       "\n\npkunzip: B1M1.TIE: compressed with deflate64, a method pkunzip cannot read", unchanged};
    QTest::newRow("no mission folder")
        << Cause::NoMission << "Error: no mission folder."
        << QStringList{"UM #2 could not be installed: there is no mission folder in the install location "
                       "\"@LOC@\".\n\nThe folder @LOC@ holds no folder named mission.\n\n",
                       "\n\nNothing was unpacked, and no folder was made."};
#ifdef Q_OS_WIN
    // Only a folder that tells case apart, as WSL makes them, holds both.
    QTest::newRow("MISSION and mission, in a folder that tells case apart")
        << Cause::TwoMissions << "Error: two mission folders."
        << QStringList{"UM #2 could not be installed: the install location \"@LOC@\" holds more than one mission "
                       "folder:\n@LOC@\\MISSION\n@LOC@\\mission\n\n",
                       "\n\nNothing was unpacked: the folders are unchanged."};
#else
    QTest::newRow("MISSION and mission")
        << Cause::TwoMissions << "Error: two mission folders."
        << QStringList{"UM #2 could not be installed: the install location \"@LOC@\" holds more than one mission "
                       "folder:\n@LOC@/MISSION\n@LOC@/mission\n\n",
                       "\n\nNothing was unpacked: the folders are unchanged."};
#endif
    QTest::newRow("a read-only mission folder")
        << Cause::ReadOnlyMission << "Error: mission not writable."
        << QStringList{"UM #2 could not be installed: the mission folder @MISSION@ cannot be written.\n\n",
                       "\n\npkunzip: @MISSION@: cannot write into this folder (" + ReadOnlyDisk
                           + "); nothing was extracted\n\n",
                       unchanged};
    QTest::newRow("a full disk")
        << Cause::FullDisk << "Error: disk full."
        << QStringList{"UM #2 could not be installed: the disk that holds the mission folder @MISSION@ has too "
                       "little free space for it.\n\n",
                       "\n\npkunzip: @MISSION@: not enough free space: the files need 45056 bytes (44.0 KiB) in the "
                       "disk's blocks of 4096 bytes and 1.0 MiB to spare, but only ",
                       "\n\nMake room on that disk and install the battle again.", unchanged};
    QTest::newRow("a program folder that cannot hold tempfile.zip")
        << Cause::ReadOnlyProgramFolder << "Error: cannot save battle."
        << QStringList{"UM #2 could not be installed: the downloaded battle cannot be saved as "
                       "@APPDIR@tempfile.zip.\n\n",
                       ReadOnlyDisk + ".\n\nThe program's folder @APPDIR@ must be a folder you can write",
                       untouched};
    QTest::newRow("a folder in the way of one file")
        << Cause::FolderInTheWay << "Error: partly installed."
        << QStringList{"UM #2 was installed only in part: some of its files could not be put in the mission "
                       "folder @MISSION@.\n\n",
                       "\n\nThese files of it were put in @MISSION@: B1M1.TIE, B1M3.TIE.\n\n",
#ifdef Q_OS_WIN
                       "\n\nNot put in place:\npkunzip: @MISSION@\\B1M2.TIE: a folder of that name is in the way, "
                       "the file was not extracted\n"};
#else
                       "\n\nNot put in place:\npkunzip: @MISSION@/B1M2.TIE: a folder of that name is in the way, "
                       "the file was not extracted\n"};
#endif
    QTest::newRow("no pkunzip beside the program")
        << Cause::NoExtractor << "Error: pkunzip did not start."
        << QStringList{"UM #2 could not be installed: the extractor @APPDIR@" + ProgramFolder::extractorName()
                           + " could not be started.\n\n",
                       untouched};
}

// Each failure from a real cause: a message box that names the battle, the
// reason and what became of the mission folder; a short red status that
// fits its label, with the whole account in its tooltip; and the program
// works on.
void TestInstall::failuresAreTold()
{
    QFETCH(Cause, cause);
    QFETCH(QString, shortText);
    QFETCH(QStringList, account);
    useTheRealExtractor();
    QTemporaryDir game;
    // As a user of the system types it.
    const QString location = QDir::toNativeSeparators(game.path());
    const QString mission = QDir::toNativeSeparators(game.filePath(QStringLiteral("mission")));
    if (cause != Cause::NoMission)
        QVERIFY(QDir().mkpath(mission));
    Files before = Before;
    std::unique_ptr<ScratchMount> mount;
    const auto mountOver = [&mount](ScratchMount::Kind kind, const QString &where, int mebibytes) {
        mount = std::make_unique<ScratchMount>(kind, where, mebibytes);
        return mount->mounted();
    };

    QByteArray zip = battleZip();
    switch (cause) {
    case Cause::NotOnServer:
        zip.clear();
        break;
    case Cause::NotZip:
        zip = "<html><body><h1>Moved</h1></body></html>\n";
        break;
    case Cause::CutShort:
        zip.truncate(zip.size() / 2);
        break;
    case Cause::Damaged:
        // The second file's first deflate block of a type deflate reserves.
        zip[entryDataOffset(zip, 1)] = char(zip[entryDataOffset(zip, 1)] | 0x06);
        break;
    case Cause::Encrypted:
        zip = packedBy(QStringLiteral("zip -q -P secret"));
        QVERIFY2(!zip.isEmpty(), "zip is needed to make this archive");
        break;
    case Cause::Deflate64:
        zip = packedBy(QStringLiteral("7z a -tzip -mm=Deflate64"));
        QVERIFY2(!zip.isEmpty(), "7z is needed to make this archive");
        break;
    case Cause::NoMission:
        before.clear();
        break;
    case Cause::TwoMissions: {
#ifdef Q_OS_WIN
        // Windows would open mission as MISSION: the folder is made beneath, as Linux names it.
        QString said;
        if (!wineunix::run(QStringLiteral("mkdir ")
                               + wineunix::quoted(wineunix::unixPath(game.path()) + QStringLiteral("/MISSION")),
                           said))
            QSKIP(qPrintable(QStringLiteral("cannot make a folder that tells case apart here: ") + said));
#else
        QVERIFY(QDir().mkpath(game.filePath(QStringLiteral("MISSION"))));
#endif
        break;
    }
    case Cause::ReadOnlyMission:
        if (!mountOver(ScratchMount::Kind::ReadOnlyDisk, mission, 1))
            QSKIP(qPrintable(QStringLiteral("cannot mount a read-only disk here: ") + mount->error()));
        before.clear();
        break;
    case Cause::FullDisk:
        if (!mountOver(ScratchMount::Kind::SmallDisk, mission, 2))
            QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + mount->error()));
        before = {{"filler", QByteArray(1024 * 1024, 'f')}};
        break;
    case Cause::FolderInTheWay:
        QVERIFY(QDir().mkpath(mission + QStringLiteral("/B1M2.TIE")));
        break;
    case Cause::NoExtractor:
        QVERIFY(QFile::remove(m_folder->path(ProgramFolder::extractorName())));
        break;
    case Cause::ServerGone:
    case Cause::ReadOnlyProgramFolder:
        break;
    }
    if (cause != Cause::NoMission && cause != Cause::ReadOnlyMission)
        writeFiles(mission, before);
    if (!zip.isNull())
        m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok(zip));
    Files expected = filesUnder(mission);
    if (cause == Cause::FolderInTheWay) {
        expected.insert(QStringLiteral("B1M1.TIE"), Battle.value(QStringLiteral("B1M1.TIE")));
        expected.insert(QStringLiteral("B1M3.TIE"), Battle.value(QStringLiteral("B1M3.TIE")));
    }

    QVERIFY(startAndReceive());
    const QString url = m_site->setting().prepend(QStringLiteral("http://")) + QStringLiteral("/~tavik/morv/battles/UM2.zip");
    if (cause == Cause::ServerGone)
        m_site.reset();
    if (cause == Cause::ReadOnlyProgramFolder
        && !mountOver(ScratchMount::Kind::ReadOnlyView, m_folder->path(QString()), 0))
        QSKIP(qPrintable(QStringLiteral("cannot mount a read-only view here: ") + mount->error()));
    m_window->txtInstallLocation->setText(location);
    choose(1);
    m_window->cmdInstall->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->cmdInstall->isEnabled(), 10000);

    // The message box, titled as the confirmation.
    QCOMPARE(m_notices.size(), 1);
    const QString title = QStringLiteral("Battle Installation: ");
    QVERIFY2(m_notices.first().startsWith(title + QStringLiteral("UM #2 ")), qPrintable(m_notices.first()));
    const QString text = m_notices.first().mid(title.size());
    for (QString part : account) {
        part.replace(QStringLiteral("@MISSION@"), mission)
            .replace(QStringLiteral("@LOC@"), location)
            .replace(QStringLiteral("@APPDIR@"), m_folder->appDir())
            .replace(QStringLiteral("@URL@"), url);
        QVERIFY2(text.contains(part), qPrintable(QStringLiteral("%1\n--- lacks ---\n%2").arg(text, part)));
    }

    // The status line: short, red, within its two lines; the tooltip whole.
    QCOMPARE(status(), shortText);
    QCOMPARE(statusColour(), Red);
    QLabel *label = m_window->lblStatus;
    QCOMPARE(label->size(), QSize(97, 33));
    // The scale the run was asked for is the one measured at.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    QCOMPARE(label->devicePixelRatioF(), scale.toDouble());
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(QPoint(0, 0), label->size()), Qt::TextWordWrap | Qt::AlignHCenter,
                                           shortText);
    QVERIFY2(needed.width() <= 97 && needed.height() <= 33,
             qPrintable(QStringLiteral("%1 x %2 pixels at scale %3")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(label->devicePixelRatio())));
    QCOMPARE(statusToolTip(), text);

    // Nothing lost, and the program goes on.
    QCOMPARE(filesUnder(mission), expected);
    QVERIFY(!m_window->unloading);
    QVERIFY(m_window->cmdInstall->isEnabled());
}

void TestInstall::aFailedInstallDoesNotColourTheNext()
{
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok("zip bytes"));
    QVERIFY(startAndReceive());
    choose(0); // UM1.zip is not on the server
    m_window->cmdInstall->click();
    QTRY_VERIFY(m_window->cmdInstall->isEnabled());
    QCOMPARE(statusColour(), Red);
    QCOMPARE(status(), QStringLiteral("Error: battle not found."));
    QVERIFY(!QFile::exists(m_folder->path("tempfile.zip")));
    QVERIFY(!QFile::exists(m_folder->path("args.txt")));
    m_notices.clear();

    choose(1);
    installAllIn(Green);
    if (QTest::currentTestFailed())
        return;

    // An extractor that fails turns the status red, and its words reach the box.
    m_folder->write("exit", "3");
    m_window->cmdInstall->click();
    QTRY_COMPARE(status(), QStringLiteral("Error: cannot read battle."));
    QCOMPARE(statusColour(), Red);
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains(QStringLiteral("\n\npkunzip: cannot read it\n\n")), qPrintable(m_notices.first()));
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

void TestInstall::quitLeavesTheExtractorToFinish_data()
{
    QTest::addColumn<Stop>("stop");
    // The extractor waits after its first rename, as long as it takes, until
    // this test lets it go; else each of its steps takes 300 ms.
    QTest::addColumn<bool>("paused");
    QTest::newRow("Quit") << Stop::QuitPressed << false;
    QTest::newRow("SIGINT to the process group, as Ctrl+C sends it") << Stop::Interrupt << false;
    QTest::newRow("SIGHUP to the process group, as a closed terminal sends it") << Stop::HangUp << false;
    QTest::newRow("Quit while the extractor waits") << Stop::QuitPressed << true;
}

// A confirmed battle is never lost: the window closes at once, and the
// extractor, slowed but not stopped, puts the battle in place whole.
void TestInstall::quitLeavesTheExtractorToFinish()
{
    QFETCH(Stop, stop);
    QFETCH(bool, paused);
    const bool signalled = stop != Stop::QuitPressed;
#ifdef Q_OS_WIN
    if (signalled)
        QSKIP("termination signals are Linux's: a Windows window program gets no console control events");
#else
    if (signalled && !m_ownProcessGroup)
        QSKIP("this test has no process group of its own to send a signal to");
#endif
    useTheRealExtractor();
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok(battleZip()));
    QTemporaryDir game;
    // As a user of the system types it.
    const QString location = QDir::toNativeSeparators(game.path());
    const QString mission = QDir::toNativeSeparators(game.filePath(QStringLiteral("mission")));
    QVERIFY(QDir().mkpath(mission));
    writeFiles(mission, Before);
    QVERIFY(startAndReceive());
    // As main() does: the stop signals close the main window as Quit does.
    ShutdownSignals stopSignals;
    connect(&stopSignals, &ShutdownSignals::received, m_window.get(), [this] {
        if (!m_window->hasShutDown())
            m_window->cmdQuit_Click();
    });
    m_window->txtInstallLocation->setText(location);
    choose(1);

    // Each step of the extractor takes 300 ms, seven of them in all; or it
    // waits after its first rename.
    if (paused)
        qputenv("PKUNZIP_PAUSE_AT", "placing");
    else
        qputenv("PKUNZIP_DELAY_MS", "300");
    m_window->cmdInstall->click();
    // A waiting extractor does not outlive a failed test, wherever it fails.
    const auto noneLeftWaiting = qScopeGuard([&mission] {
        if (const qint64 pid = extractorInto(mission); pid > 0)
            killProcess(pid);
    });
    // A file written under its temporary name, or the first put in place: the
    // extractor is at work.
    const bool extracting = QTest::qWaitFor([&] {
        const Files now = filesUnder(mission);
        if (paused)
            return now.value(QStringLiteral("B1M1.TIE")) == Battle.value(QStringLiteral("B1M1.TIE"));
        return std::any_of(now.keyBegin(), now.keyEnd(),
                           [](const QString &name) { return name.startsWith(QStringLiteral(".pkunzip-")); });
    }, 10000);
    qunsetenv("PKUNZIP_PAUSE_AT");
    qunsetenv("PKUNZIP_DELAY_MS");
    QVERIFY(extracting);
    QCOMPARE(status(), QStringLiteral("Download complete."));
    const qint64 extractor = extractorInto(mission);
    QVERIFY(extractor > 0);
#ifndef Q_OS_WIN
    // Windows gives it a process group of its own, which cannot be read from outside.
    QVERIFY2(::getsid(pid_t(extractor)) != ::getsid(0), "the extractor shares this test's session");
#endif

    // Nothing is handled while the window closes, however briefly: a call
    // queued before Quit comes after it.
    const auto closedBefore = std::make_shared<std::optional<bool>>();
    if (!signalled) {
        frmMain *window = m_window.get();
        QTimer::singleShot(0, window, [window, closedBefore] { *closedBefore = window->hasShutDown(); });
    }
    QElapsedTimer quitting;
    quitting.start();
#ifndef Q_OS_WIN
    if (signalled)
        QCOMPARE(::kill(0, stop == Stop::Interrupt ? SIGINT : SIGHUP), 0);
    else
#endif
        m_window->cmdQuit->click();
    // Roomy for a busy machine, far below the wait this replaced; that no
    // wait remains is shown by the extractor still running below.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->hasShutDown(), 5000);
    QVERIFY2(quitting.elapsed() < 5000, qPrintable(QString::number(quitting.elapsed())));
    if (!signalled) {
        QTRY_VERIFY(closedBefore->has_value());
        QVERIFY2(**closedBefore, "an event was handled while the window closed");
    }
    const QByteArray settings = m_folder->read(QStringLiteral("config.txt"));
    QVERIFY2(settings.startsWith(QFile::encodeName(location) + "\r\n"), settings.constData());
    // Not done yet: it was let go, not waited for.
    Files whole = Before;
    whole.insert(Battle);
    QVERIFY(filesUnder(mission) != whole);
    if (paused) {
        // No signal came, none of the stop signals nor a kill: it still waits.
        QTest::qWait(300);
        const char state = processState(extractor);
        QVERIFY2(state != 0 && state != 'Z', "the extractor was stopped");
        QString said;
        QVERIFY2(sendStop(extractor, said), qPrintable(said));
    }

    QTRY_COMPARE_WITH_TIMEOUT(filesUnder(mission), whole, 10000);
    QCOMPARE(status(), QStringLiteral("Download complete."));
    QCOMPARE(m_notices, QStringList());
}

// A download that goes on and on shows how far it got, and Quit ends it at
// once with nothing written.
void TestInstall::quitEndsADownloadThatStalls()
{
    m_site->putHeldOpen("/~tavik/morv/battles/UM2.zip",
                        "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n" + QByteArray(12345, 'z'));
    m_folder->write(QStringLiteral("tempfile.zip"), "the older battle");
    QVERIFY(startAndReceive());
    choose(1);
    m_window->cmdInstall->click();
    QTRY_COMPARE(statusToolTip(), QStringLiteral("Downloading battle...\n12,345 of 1,000,000,000 bytes received so far."));
    QCOMPARE(status(), QStringLiteral("Downloading battle..."));

    QElapsedTimer quitting;
    quitting.start();
    m_window->cmdQuit->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->hasShutDown(), 5000);
    QVERIFY2(quitting.elapsed() < 5000, qPrintable(QString::number(quitting.elapsed())));
    QCOMPARE(m_notices, QStringList());
    QCOMPARE(m_folder->read(QStringLiteral("tempfile.zip")), QByteArray("the older battle"));
    const QStringList left = m_folder->entries().filter(QStringLiteral("tempfile"));
    QCOMPARE(left, QStringList{"tempfile.zip"});
}

// An archive with 20,000 names that cannot land: the box names a few, says
// how many more, and its OK button stays on the screen.
void TestInstall::aLongFailureBoxFitsTheScreen()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in extractor for Windows runs no loops");
#else
    m_folder->placeStandInExtractor(
        QStringLiteral("i=1; while [ $i -le 20000 ]; do echo \"pkunzip: N$i.TIE: not a name this disk can hold\" >&2; "
                       "i=$((i+1)); done; exit 14"));
    m_site->put("/~tavik/morv/battles/UM2.zip", SiteServer::ok("zip bytes"));
    QVERIFY(startAndReceive());
    m_window->setNotice(nullptr); // the real box
    choose(1);
    std::optional<QRect> frame, ok;
    QString text;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        frame = box->frameGeometry();
        QAbstractButton *button = box->button(QMessageBox::Ok);
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        text = box->text();
        box->accept();
    });
    look.start(50);
    m_window->cmdInstall->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame.has_value(), 20000);
    const QRect screen = m_window->screen()->availableGeometry();
    QVERIFY2(screen.contains(*frame), qPrintable(QStringLiteral("%1x%2").arg(frame->width()).arg(frame->height())));
    QVERIFY(screen.contains(*ok));
    QVERIFY2(text.contains(QStringLiteral("\npkunzip: N10.TIE: not a name this disk can hold\nand 19,990 more\n\n")),
             qPrintable(text.left(2000)));
    QVERIFY(!text.contains(QStringLiteral("N11.TIE")));
#endif
}

QTEST_MAIN(TestInstall)
#include "test_install.moc"
