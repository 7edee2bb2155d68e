// The battle server setting, as the program reads it and as the configure
// step checks it.
#include "common/battleserver.h"
#include "support/failurecatch.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the program and the configure step both say of a refused setting.
QString refusal(const QString &setting)
{
    // The program's failure has to equal this text exactly, while the configure step's output only
    // has to contain it once runs of whitespace are collapsed. The wording therefore has to stay
    // the same in both places.
    return QStringLiteral("ORRIM_BATTLE_SERVER is \"%1\": it must be host or host:port, with a port from 1 to 65535")
        .arg(setting);
}

} // namespace

// One table of settings feeds both tests, so a row added for one reader is also demanded of the
// other.
class TestBattleServerSetting : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the test once for each row it
    // added.
    void programReadsTheSetting_data() { settings(); }
    void programReadsTheSetting();
    void configureChecksTheSetting_data() { settings(); }
    void configureChecksTheSetting();

private:
    // Kept out of the slots, since Qt Test would run a private slot as a test of its own.
    static void settings();
    // Shared by all the refused rows. The -D on each command line replaces a value cached by an
    // earlier row.
    QTemporaryDir m_buildDir;
};

void TestBattleServerSetting::settings()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: the setting is refused
    // Without a port the setting means port 80.
    QTest::newRow("host") << "battles.korvessa.example" << "battles.korvessa.example" << 80;
    QTest::newRow("host:80") << "battles.korvessa.example:80" << "battles.korvessa.example" << 80;
    QTest::newRow("host:65535") << "127.0.0.1:65535" << "127.0.0.1" << 65535;
    QTest::newRow("host:1") << "localhost:1" << "localhost" << 1;
    // One past the largest port; cut to 16 bits it would become 0.
    QTest::newRow("host:65536") << "localhost:65536" << "" << 0;
    QTest::newRow("host:") << "localhost:" << "" << 0;
    QTest::newRow(":80") << ":80" << "" << 0;
    QTest::newRow("host:0") << "localhost:0" << "" << 0;
    QTest::newRow("nothing") << "" << "" << 0;
    QTest::newRow("host:port:port") << "localhost:80:80" << "" << 0;
}

void TestBattleServerSetting::programReadsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, host);
    QFETCH(int, port);
    BattleServer server;
    const QString failure = failureOf([&] { server = BattleServer::fromSetting(setting); });
    if (port == 0) {
        QCOMPARE(failure, refusal(setting));
        return;
    }
    QCOMPARE(failure, QString());
    QCOMPARE(server.host, host);
    QCOMPARE(int(server.port), port);
    // The text is kept as given: "battles.korvessa.example" gains no ":80", although its port is
    // 80.
    QCOMPARE(server.asWritten, setting);
}

void TestBattleServerSetting::configureChecksTheSetting()
{
#ifdef Q_OS_WIN
    QSKIP("The setting is checked when CMake configures the build, on the Linux machine that "
          "cross-builds the Windows release; a Windows program cannot start that machine's cmake. "
          "The Linux suite checks it.");
#endif
    QFETCH(QString, setting);
    QFETCH(int, port);
    const QString source = qEnvironmentVariable("ORRIM_SOURCE_DIR");
    QProcess cmake;
    cmake.setProgram(QStringLiteral(ORRIM_CMAKE_COMMAND));
    // For an accepted setting the -D stands before -P, because CMake hands a script only the
    // definitions that precede it.
    if (port == 0) {
        // The real project: it stops before it looks for anything else.
        QVERIFY(m_buildDir.isValid());
        cmake.setArguments({"-S", source, "-B", m_buildDir.path(), "-G", ORRIM_CMAKE_GENERATOR,
                            "-DCMAKE_CXX_COMPILER=" ORRIM_CXX_COMPILER, "-DORRIM_BATTLE_SERVER=" + setting});
    } else {
        // A working configure would go on to the whole build; the check it
        // runs accepts the setting.
        cmake.setArguments({"-DORRIM_BATTLE_SERVER=" + setting, "-P",
                            source + QStringLiteral("/cmake/BattleServerSetting.cmake")});
    }
    cmake.start();
    // False after 60 seconds, and also when cmake could not be started, so the exit code below
    // belongs to a finished run.
    QVERIFY(cmake.waitForFinished(60000));
    // CMake may wrap and indent a long message; collapsing the whitespace makes it one line that
    // can be searched.
    const QString errors = QString::fromLocal8Bit(cmake.readAllStandardError()).simplified();
    if (port != 0) {
        QCOMPARE(cmake.exitCode(), 0);
        QCOMPARE(errors, QString());
        return;
    }
    QVERIFY(cmake.exitCode() != 0);
    QVERIFY2(errors.contains(refusal(setting)), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestBattleServerSetting)
#include "test_battleserversetting.moc"
