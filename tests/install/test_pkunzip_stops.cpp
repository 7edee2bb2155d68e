// pkunzip stopped by a signal in each phase, paused there by its test seam:
// the target holds the battle whole or as it was, never a part, and no
// temporary file is left.
#include "pkunzipfixture.h"
#include "zipfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#ifdef Q_OS_WIN
#include "support/wineunix.h"

// Linux's numbers, for the Linux processes Wine runs pkunzip.exe in.
constexpr int SIGHUP = 1;
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What the target holds while pkunzip waits in a phase, besides what was
// there and the mark the run holds while it works.
QStringList temporaryNames(const Files &files)
{
    QStringList names;
    for (const QString &name : files.keys()) {
        if (name.startsWith(QStringLiteral(".pkunzip-")) && !name.endsWith(QStringLiteral(".lock")))
            names << name;
    }
    return names;
}

QStringList runMarks(const Files &files)
{
    QStringList names;
    for (const QString &name : files.keys()) {
        if (name.startsWith(QStringLiteral(".pkunzip-")) && name.endsWith(QStringLiteral(".lock")))
            names << name;
    }
    return names;
}

#ifdef Q_OS_WIN
// The Linux process that Wine runs pkunzip.exe in, found by the archive its
// command line names; 0 if none.
qint64 wineProcessOf(const QString &archive)
{
    const QByteArray named = archive.toUtf8();
    const QDir processes(QStringLiteral("Z:/proc"));
    for (const QString &entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile commandLine(processes.filePath(entry + QStringLiteral("/cmdline")));
        if (number && commandLine.open(QIODevice::ReadOnly)) {
            const QByteArray line = commandLine.readAll();
            if (line.contains("pkunzip.exe") && line.contains(named))
                return pid;
        }
    }
    return 0;
}
#endif

} // namespace

class TestPkunzipStops : public QObject {
    Q_OBJECT

private slots:
    void stopsOnASignal_data();
    void stopsOnASignal();
    void removesWhatAGoneRunLeft_data();
    void removesWhatAGoneRunLeft();
};

void TestPkunzipStops::stopsOnASignal_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("files"); // how many of the battle's three files the archive holds
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("placedWhilePaused"); // battle files in place while it waits
    QTest::addColumn<int>("tempsWhilePaused");  // temporary files while it waits
    QTest::addColumn<bool>("whole");            // the battle in place at the end, else nothing of it
    // Its standard error's reader has gone before the signal, as when the
    // installer has ended before its extractor.
    QTest::addColumn<bool>("readerGone");

    QTest::newRow("before writing, SIGTERM") << "checked" << 3 << int(SIGTERM) << 0 << 0 << false << false;
    QTest::newRow("while extracting, SIGTERM") << "extracting" << 3 << int(SIGTERM) << 0 << 1 << false << false;
    QTest::newRow("while extracting, SIGINT") << "extracting" << 3 << int(SIGINT) << 0 << 1 << false << false;
    QTest::newRow("while extracting, SIGHUP") << "extracting" << 3 << int(SIGHUP) << 0 << 1 << false << false;
    QTest::newRow("while extracting, no one reading")
        << "extracting" << 3 << int(SIGTERM) << 0 << 1 << false << true;
    // Its only file is its last: the stop comes once every file is written,
    // just before the first rename.
    QTest::newRow("after the last file, before the renames, SIGTERM")
        << "extracting" << 1 << int(SIGTERM) << 0 << 1 << false << false;
    QTest::newRow("during the renames, SIGTERM") << "placing" << 3 << int(SIGTERM) << 1 << 2 << true << false;
    QTest::newRow("during the renames, SIGINT") << "placing" << 3 << int(SIGINT) << 1 << 2 << true << false;
#ifdef Q_OS_WIN
    // Each phase by the one stop Wine can deliver.
    QTest::newRow("before writing, SIGINT") << "checked" << 3 << int(SIGINT) << 0 << 0 << false << false;
    QTest::newRow("after the last file, before the renames, SIGINT")
        << "extracting" << 1 << int(SIGINT) << 0 << 1 << false << false;
#endif
}

void TestPkunzipStops::stopsOnASignal()
{
    QFETCH(QString, phase);
    QFETCH(int, files);
    QFETCH(int, signal);
    QFETCH(int, placedWhilePaused);
    QFETCH(int, tempsWhilePaused);
    QFETCH(bool, whole);
    QFETCH(bool, readerGone);

    QTemporaryDir root;
    const Files before{{"B1M1.TIE", "an older B1M1"}, {"OLD.TIE", "an older battle"}};
    Files battle{{"B1M1.TIE", missionBytes('A')}, {"B1M2.TIE", missionBytes('a')}, {"B1M3.TIE", "3"}};
    while (battle.size() > files)
        battle.remove(battle.lastKey());
    QList<ZipEntry> entries;
    for (auto file = battle.cbegin(); file != battle.cend(); ++file)
        entries << zipFile(file.key().toLatin1(), file.value());
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip(entries)));
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY(writeFile(mission + QLatin1Char('/') + file.key(), file.value()));

    QProcess pkunzip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PKUNZIP_PAUSE_AT"), phase);
    pkunzip.setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    // GenerateConsoleCtrlEvent fails under Wine 8 for a process without a
    // console: the stop comes as Linux's signal to the Wine process, which
    // Wine turns into CTRL_C_EVENT for pkunzip.exe's console handler, as
    // tests/windows/pkunzip.sh does from outside; a TERM or a HUP there
    // ends the process before Windows code sees it.
    if (signal != SIGINT)
        QSKIP("no console control event reaches pkunzip.exe under Wine but CTRL_C_EVENT, from a SIGINT to its "
              "Wine process: the SIGINT rows of this table stop it so in every phase");
    if (readerGone)
        QSKIP("a reader gone from a pipe (EPIPE, SIGPIPE) is Linux's: a Windows pipe's write just fails");
#else
    int reader = -1;
    if (readerGone) {
        const QByteArray fifo = QFile::encodeName(root.filePath(QStringLiteral("errors")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        pkunzip.setStandardErrorFile(QFile::decodeName(fifo));
        // As a parent that does not ignore SIGPIPE leaves it (this test's Qt does).
        pkunzip.setChildProcessModifier([] { std::signal(SIGPIPE, SIG_DFL); });
    }
#endif
    pkunzip.start(pkunzipPath(), {QStringLiteral("-o"), archive, mission});
    QVERIFY(QTest::qWaitFor([&] { return pkunzip.readAllStandardOutput().contains("pkunzip: paused"); }, 10000));

    // The phase it waits in, seen from outside.
    const Files paused = filesUnder(mission);
    QCOMPARE(temporaryNames(paused).size(), tempsWhilePaused);
    QCOMPARE(paused.value(QStringLiteral("B1M1.TIE")) == battle.value(QStringLiteral("B1M1.TIE")),
             placedWhilePaused == 1);
    QCOMPARE(runMarks(paused).size(), 1);
    QCOMPARE(paused.size(), before.size() + tempsWhilePaused + 1);

#ifdef Q_OS_WIN
    const qint64 wineProcess = wineProcessOf(archive);
    QVERIFY2(wineProcess > 0, "no Linux process of pkunzip.exe under Z:/proc");
    QString said;
    QVERIFY2(wineunix::run(QStringLiteral("kill -INT %1").arg(wineProcess), said), qPrintable(said));
#else
    if (readerGone)
        ::close(reader);
    ::kill(pid_t(pkunzip.processId()), signal);
#endif
    QVERIFY(pkunzip.waitForFinished(10000));
    QCOMPARE(pkunzip.exitStatus(), QProcess::NormalExit);
    const QString errors = pkunzipOutput(pkunzip.readAllStandardError());
    if (whole) {
        QVERIFY2(pkunzip.exitCode() == 0, qPrintable(errors));
        Files expected = before;
        expected.insert(battle);
        QCOMPARE(filesUnder(mission), expected);
    } else {
        QCOMPARE(pkunzip.exitCode(), 15);
        if (!readerGone)
            QCOMPARE(errors, QStringLiteral("pkunzip: stopped by a signal before anything was put in place; "
                                            "nothing was extracted\n"));
        QCOMPARE(filesUnder(mission), before);
    }
}

void TestPkunzipStops::removesWhatAGoneRunLeft_data()
{
    QTest::addColumn<QString>("phase"); // where the first run waits
    QTest::addColumn<bool>("killed");   // killed there; else it lives on through the second run
    QTest::addColumn<QStringList>("placedByTheFirst");

    QTest::newRow("killed while extracting") << "extracting" << true << QStringList{};
    QTest::newRow("killed while putting files in place") << "placing" << true << QStringList{"B1M1.TIE"};
    QTest::newRow("alive in another window") << "extracting" << false << QStringList{};
}

// A run ended by a kill leaves its temporary files; the next run in that
// folder removes them, and only them: a live run's stay, and so do a
// battle's own files whose names look like pkunzip's.
void TestPkunzipStops::removesWhatAGoneRunLeft()
{
    QFETCH(QString, phase);
    QFETCH(bool, killed);
    QFETCH(QStringList, placedByTheFirst);

    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    const Files before{{".pkunzip-abc123", "a battle's own file"},
                       {".pkunzip-abc123-1", "another"},
                       {".pkunzip-abc123.lock", "notes of a battle"},
                       {"OLD.TIE", "an older battle"}};
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY(writeFile(mission + QLatin1Char('/') + file.key(), file.value()));
    const Files first{{"B1M1.TIE", missionBytes('A')}, {"B1M2.TIE", missionBytes('a')}};
    const Files second{{"B2M1.TIE", missionBytes('b')}};
    const QString firstArchive = root.filePath(QStringLiteral("first.zip"));
    const QString secondArchive = root.filePath(QStringLiteral("second.zip"));
    QVERIFY(writeFile(firstArchive, makeZip({zipFile("B1M1.TIE", first["B1M1.TIE"]), zipFile("B1M2.TIE", first["B1M2.TIE"])})));
    QVERIFY(writeFile(secondArchive, makeZip({zipFile("B2M1.TIE", second["B2M1.TIE"])})));

    QProcess firstRun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PKUNZIP_PAUSE_AT"), phase);
    firstRun.setProcessEnvironment(environment);
    firstRun.start(pkunzipPath(), {QStringLiteral("-o"), firstArchive, mission});
    QVERIFY(QTest::qWaitFor([&] { return firstRun.readAllStandardOutput().contains("pkunzip: paused"); }, 10000));
    const QStringList leftByTheFirst = temporaryNames(filesUnder(mission)) + runMarks(filesUnder(mission));
    QCOMPARE(runMarks(filesUnder(mission)).size(), 2); // its own and the battle's look-alike

#ifdef Q_OS_WIN
    const qint64 wineProcess = wineProcessOf(firstArchive);
    QVERIFY2(wineProcess > 0, "no Linux process of pkunzip.exe under Z:/proc");
#endif
    if (killed) {
#ifdef Q_OS_WIN
        QString said;
        QVERIFY2(wineunix::run(QStringLiteral("kill -KILL %1").arg(wineProcess), said), qPrintable(said));
#else
        ::kill(pid_t(firstRun.processId()), SIGKILL);
#endif
        QVERIFY(firstRun.waitForFinished(10000));
        // What it left: the battle's look-alikes, and its own temporary files and mark.
        QVERIFY(filesUnder(mission).size() > before.size() + placedByTheFirst.size());
    }

    const PkunzipRun secondRun = runPkunzip({QStringLiteral("-o"), secondArchive, mission});
    QVERIFY2(secondRun.exitCode == 0, qPrintable(secondRun.errors));
    Files expected = before;
    expected.insert(second);
    for (const QString &name : placedByTheFirst)
        expected.insert(name, first[name]);
    if (killed) {
        QCOMPARE(filesUnder(mission), expected);
        return;
    }
    // The live run's files are all there still, and it ends as it would have.
    const Files whileAlive = filesUnder(mission);
    for (const QString &name : leftByTheFirst)
        QVERIFY2(whileAlive.contains(name), qPrintable(name));
#ifdef Q_OS_WIN
    QString said;
    QVERIFY2(wineunix::run(QStringLiteral("kill -INT %1").arg(wineProcess), said), qPrintable(said));
#else
    ::kill(pid_t(firstRun.processId()), SIGTERM);
#endif
    QVERIFY(firstRun.waitForFinished(10000));
    QCOMPARE(firstRun.exitCode(), 15);
    QCOMPARE(filesUnder(mission), expected);
}

QTEST_GUILESS_MAIN(TestPkunzipStops)
#include "test_pkunzip_stops.moc"
