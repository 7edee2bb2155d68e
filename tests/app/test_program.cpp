// The built program as a whole process: it ends as Quit does on the
// system's termination signals, and a failure at start-up ends it without
// touching the settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

#ifdef Q_OS_WIN
const QString programName = QStringLiteral("orrim-battle-installer.exe");
#else
const QString programName = QStringLiteral("orrim-battle-installer");

// Whether the process has its own handler for the signal yet (Linux: the
// SigCgt mask in /proc), so that a test never races the program's start.
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
#endif

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalEndsLikeQuit_data();
    void signalEndsLikeQuit();
    void failureAtStartUpIsNamed();

private:
    bool startProgram(QProcess &process, const QByteArray &config);

    QTemporaryDir m_dir;
    // The battle server the program is built for: it takes the program's
    // request and never answers, so nothing of the machine's own servers
    // reaches a test.
    QTcpServer m_server;
};

void TestProgram::initTestCase()
{
    // The program finds config.txt beside itself, so it runs from a copy.
    const QString built = QStringLiteral(TEST_PROGRAM_DIR "/") + programName;
    QVERIFY2(QFile::copy(built, m_dir.filePath(programName)), qPrintable(built));
    QVERIFY2(m_server.listen(QHostAddress::LocalHost, TEST_PROGRAM_PORT),
             qPrintable(QStringLiteral("port %1: %2").arg(TEST_PROGRAM_PORT).arg(m_server.errorString())));
}

bool TestProgram::startProgram(QProcess &process, const QByteArray &config)
{
    QFile file(m_dir.filePath("config.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    file.close();
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(m_dir.filePath(programName), {});
    return process.waitForStarted();
}

void TestProgram::signalEndsLikeQuit_data()
{
    QTest::addColumn<int>("signal");
#ifdef Q_OS_WIN
    QTest::newRow("termination signals") << 0;
#else
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
#endif
}

void TestProgram::signalEndsLikeQuit()
{
#ifdef Q_OS_WIN
    QSKIP("termination signals are Linux's: a Windows window program gets no console control events");
#else
    QFETCH(int, signal);
    QProcess program;
    // Line 4 in a form the program never writes, so the rewrite shows.
    QVERIFY(startProgram(program, "c:\\tiecd\r\nstamp\r\nXW\r\n7\r\n"));
    QVERIFY(QTest::qWaitFor([&] { return catchesSignal(program.processId(), signal); }, 10000));
    // It asks the suite's own server for the list.
    QVERIFY(QTest::qWaitFor([&] { return m_server.hasPendingConnections(); }, 10000));
    std::unique_ptr<QTcpSocket> request(m_server.nextPendingConnection());
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QFile file(m_dir.filePath("config.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("c:\\tiecd\r\nstamp\r\nTF\r\n 7 \r\n"));
#endif
}

void TestProgram::failureAtStartUpIsNamed()
{
    QProcess program;
    QVERIFY(startProgram(program, "c:\\tiecd\r\nstamp\r\nTF\r\nabc\r\n"));
    // The failure is named, with the line it lies in, before its message box
    // waits for the member.
    QByteArray said;
    const QByteArray where = "Line 4, the ticker delay, holds \"abc\", where a whole number of at most 32767";
    QVERIFY(QTest::qWaitFor([&] {
        said += program.readAllStandardError();
        return said.contains("Type mismatch") && said.contains(where);
    }, 10000));
    program.kill();
    program.waitForFinished();
    QFile file(m_dir.filePath("config.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("c:\\tiecd\r\nstamp\r\nTF\r\nabc\r\n"));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
