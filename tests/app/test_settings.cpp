/*
 * Drives the main window with a config.txt in a folder of its own and checks what start-up reads
 * from it, what shut-down writes back and what is reported when either fails. The window tests
 * build a ProgramFolder, then a frmMain on it, call Form_Load, act on the widgets, and read the
 * file again after closing. Form_Load has to come first, since it fills the widgets and
 * modStuff::tickerDelay, from which the four lines are later written. That delay is program-wide,
 * not a member of the window, so it outlives each test's window. Functions ending in _data supply
 * the rows for the test of the same name.
 */
#include "app/frmmain.h"
#include "app/frmoptions.h"
#include "app/settingsfile.h"
#include "common/modstuff.h"
#include "common/windows1252.h"
#include "support/failurecatch.h"
#include "support/programfolder.h"
#include "ticker/frmabout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Nothing listens on port 1: the connection attempt fails quietly.
const BattleServer NoServer = BattleServer::fromSetting(QStringLiteral("127.0.0.1:1"));

// Returns 128 bytes, each value above ASCII once, including the few, such as 0x81, to which
// Windows-1252 assigns no character.
QByteArray highBytes()
{
    QByteArray bytes;
    // The counter is an int so that it can reach 0x100 and end the loop; a one-byte counter could
    // never exceed 0xFF.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        bytes.append(char(byte));
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order declared here and finds a row function by its _data
// suffix, so a test and its row function must be renamed together.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void startUpAndShutDown_data();
    void startUpAndShutDown();
    void failingFileIsExplained_data();
    void failingFileIsExplained();
    void missingFileFailsBeforeAnything();
    void printForm_data();
    void printForm();
    void failedWriteKeepsTheOldFile();
    void shutDownOrder();
    void quitAndCloseBoxWriteOnce_data();
    void quitAndCloseBoxWriteOnce();
    void quitDropsUnsavedOptions();
    void installLocationRefusesWhatWouldBreakTheFile_data();
    void installLocationRefusesWhatWouldBreakTheFile();
};

void TestSettings::startUpAndShutDown_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("delayText");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("CR LF, print form") << QByteArray("c:\\tiecd\r\n2026-12-20 18:30\r\nTF\r\n 600 \r\n")
                                       << QByteArray("c:\\tiecd") << QByteArray("2026-12-20 18:30") << 600
                                       << true << "600"
                                       << QByteArray("c:\\tiecd\r\n2026-12-20 18:30\r\nTF\r\n 600 \r\n");
    QTest::newRow("bare CR, last line at end of file")
        << QByteArray("d:\\g\rstamp\rXW\r 5 ") << QByteArray("d:\\g") << QByteArray("stamp") << 5 << true
        << "5" << QByteArray("d:\\g\r\nstamp\r\nTF\r\n 5 \r\n");
    // With only CR or CR LF ending a line, the LF stays inside the location, passes through the
    // text box and is written back in its place.
    QTest::newRow("bare LF is part of the line")
        << QByteArray("a\nb\r\nc\r\nTF\r\n 5 \r\n") << QByteArray("a\nb") << QByteArray("c") << 5 << true
        << "5" << QByteArray("a\nb\r\nc\r\nTF\r\n 5 \r\n");
    QTest::newRow("five lines: the fifth is dropped")
        << QByteArray("a\r\nb\r\nTF\r\n 7 \r\nfifth\r\n") << QByteArray("a") << QByteArray("b") << 7 << true
        << "7" << QByteArray("a\r\nb\r\nTF\r\n 7 \r\n");
    // A delay of 1 clears the check box, and the delay box keeps 600 instead of showing the 1. The
    // rows with 0 and negative delays also leave 600 there, but with the box checked.
    QTest::newRow("delay 1 switches the ticker off")
        << QByteArray("a\r\nb\r\nTF\r\n1\r\n") << QByteArray("a") << QByteArray("b") << 1 << false << "600"
        << QByteArray("a\r\nb\r\nTF\r\n 1 \r\n");
    QTest::newRow("delay 0") << QByteArray("a\r\nb\r\nTF\r\n 0 \r\n") << QByteArray("a") << QByteArray("b")
                             << 0 << true << "600" << QByteArray("a\r\nb\r\nTF\r\n 0 \r\n");
    QTest::newRow("delay -5 changes nothing")
        << QByteArray("a\r\nb\r\nTF\r\n-5 \r\n") << QByteArray("a") << QByteArray("b") << 0 << true << "600"
        << QByteArray("a\r\nb\r\nTF\r\n 0 \r\n");
    // The delay box shows the file's own text, 2.5, while the stored delay is the rounded 2, and
    // that 2 is what gets written.
    QTest::newRow("delay 2.5 to even") << QByteArray("a\r\nb\r\nTF\r\n2.5\r\n") << QByteArray("a")
                                       << QByteArray("b") << 2 << true << "2.5"
                                       << QByteArray("a\r\nb\r\nTF\r\n 2 \r\n");
    // Together with 2.5 giving 2, this 4 rules out both cutting off the fraction and always
    // rounding halves up.
    QTest::newRow("delay 3.5 to even") << QByteArray("a\r\nb\r\nTF\r\n3.5\r\n") << QByteArray("a")
                                       << QByteArray("b") << 4 << true << "3.5"
                                       << QByteArray("a\r\nb\r\nTF\r\n 4 \r\n");
    // This lies below the 16-bit range, yet gives no Overflow as 99999 does. The row before it
    // ended with a delay of 4, so the 0 expected here also shows that an earlier window's delay is
    // not carried over.
    QTest::newRow("delay -40000 is below 1")
        << QByteArray("a\r\nb\r\nTF\r\n-40000\r\n") << QByteArray("a") << QByteArray("b") << 0 << true
        << "600" << QByteArray("a\r\nb\r\nTF\r\n 0 \r\n");
    // The empty second line is a valid stamp, and the blanks around the location belong to it, so
    // trimming either on reading or on writing would fail this row.
    QTest::newRow("blanks around line 1 kept")
        << QByteArray("  c:\\games  \r\n\r\nTF\r\n 9 \r\n") << QByteArray("  c:\\games  ") << QByteArray()
        << 9 << true << "9" << QByteArray("  c:\\games  \r\n\r\nTF\r\n 9 \r\n");
    QTest::newRow("empty install location")
        << QByteArray("\r\nx\r\nTF\r\n 0 \r\n") << QByteArray() << QByteArray("x") << 0 << true << "600"
        << QByteArray("\r\nx\r\nTF\r\n 0 \r\n");
    const QByteArray high = highBytes();
    // Both lines go through decoding, a widget and encoding again, so every byte needs a character
    // of its own that maps back to it.
    QTest::newRow("bytes 0x80-0xFF kept byte for byte")
        << QByteArray(high + "\r\n" + high + "\r\nTF\r\n 0 \r\n") << high << high << 0 << true << "600"
        << QByteArray(high + "\r\n" + high + "\r\nTF\r\n 0 \r\n");
}

void TestSettings::startUpAndShutDown()
{
    // QFETCH finds a column by the variable's name and type, so both must match the addColumn
    // call.
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, stamp);
    QFETCH(int, delay);
    QFETCH(bool, checked);
    QFETCH(QString, delayText);
    QFETCH(QByteArray, written);

    // Declared before the window and so destroyed after it: the folder is still there for as long
    // as the window exists.
    ProgramFolder folder(file);
    frmMain window({folder.appDir(), NoServer});
    // failureOf gives the text of the failure, so an empty string means start-up went through.
    QCOMPARE(failureOf([&] { window.Form_Load(); }), QString());
    QCOMPARE(window.txtInstallLocation->text(), windows1252::decode(location));
    QCOMPARE(window.lblLastUpdate->text(), windows1252::decode(stamp));
    QCOMPARE(int(modStuff::tickerDelay), delay);
    QCOMPARE(window.options->chkTickerType->isChecked(), checked);
    QCOMPARE(window.options->txtDelay->isEnabled(), checked);
    QCOMPARE(window.options->txtDelay->text(), delayText);

    // The spy must be connected before close(), because shut-down runs inside that call.
    QSignalSpy ended(&window, &frmMain::ended);
    window.close();
    QCOMPARE(ended.count(), 1);
    QVERIFY(window.unloading);
    QCOMPARE(folder.read("config.txt"), written);
}

void TestSettings::failingFileIsExplained_data()
{
    // %1 is the file's path.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    // Every file with too few lines gets this advice, whatever its line ends are.
    const QString shortFile = QStringLiteral(
        "\nThe file needs four lines, each ending in CR LF: the install location, the last-update stamp, TF, "
        "and the ticker delay (such as 600).\n\n"
        "A file saved with LF line ends only reads as one line. To mend it, open it in a text editor and save "
        "it with Windows (CR LF) line ends, or run: unix2dos config.txt");
    const QString pastEnd = QStringLiteral("Input past end of file\n\nFile: %1\n");
    QTest::newRow("LF line ends: one line")
        << QByteArray("c:\\tiecd\nnever\nTF\n 600 \n")
        << pastEnd + "Line 2, the last-update stamp, is missing.\nLines found: 1. Lines ending in CR LF or CR: 0.\n"
               + shortFile;
    // The literal makes an empty but non-null array, which gives a file of no bytes. A null
    // QByteArray() means no file at all, as in missingFileFailsBeforeAnything.
    QTest::newRow("empty file")
        << QByteArray("")
        << pastEnd + "Line 1, the install location, is missing.\nLines found: 0. Lines ending in CR LF or CR: 0.\n"
               + shortFile;
    QTest::newRow("one line")
        << QByteArray("c:\\tiecd\r\n")
        << pastEnd + "Line 2, the last-update stamp, is missing.\nLines found: 1. Lines ending in CR LF or CR: 1.\n"
               + shortFile;
    QTest::newRow("two lines, bare CR")
        << QByteArray("c:\\tiecd\rnever\r")
        << pastEnd + "Line 3, the platform (TF), is missing.\nLines found: 2. Lines ending in CR LF or CR: 2.\n"
               + shortFile;
    QTest::newRow("three lines")
        << QByteArray("a\r\nb\r\nTF\r\n")
        << pastEnd + "Line 4, the ticker delay, is missing.\nLines found: 3. Lines ending in CR LF or CR: 3.\n"
               + shortFile;
    // An unended last line counts as found but not as ended, so the two numbers differ: 3 and 2.
    QTest::newRow("three lines, the last at the end of the file")
        << QByteArray("a\r\nb\r\nTF")
        << pastEnd + "Line 4, the ticker delay, is missing.\nLines found: 3. Lines ending in CR LF or CR: 2.\n"
               + shortFile;
    QTest::newRow("LF line ends after the first line")
        << QByteArray("c:\\tiecd\r\nnever\nTF\n 600 \n")
        << pastEnd + "Line 3, the platform (TF), is missing.\nLines found: 2. Lines ending in CR LF or CR: 1.\n"
               + shortFile;

    const QString delayAdvice = QStringLiteral(
        ", where a whole number of at most 32767 belongs, such as 600.\n\n"
        "Correct that line in a text editor and start the program again.");
    QTest::newRow("delay abc") << QByteArray("a\r\nb\r\nTF\r\nabc\r\n")
                               << "Type mismatch\n\nFile: %1\nLine 4, the ticker delay, holds \"abc\"" + delayAdvice;
    QTest::newRow("delay empty") << QByteArray("a\r\nb\r\nTF\r\n\r\n")
                                 << "Type mismatch\n\nFile: %1\nLine 4, the ticker delay, holds \"\"" + delayAdvice;
    QTest::newRow("delay 12abc") << QByteArray("a\r\nb\r\nTF\r\n12abc\r\n")
                                 << "Type mismatch\n\nFile: %1\nLine 4, the ticker delay, holds \"12abc\""
                                        + delayAdvice;
    // The LF is spelled out as [LF] so that the quoted value stays on one line of the message; the
    // blanks around it are quoted as they are.
    QTest::newRow("delay with a bare LF inside")
        << QByteArray("a\r\nb\r\nTF\r\n 6\n00 \r\n")
        << "Type mismatch\n\nFile: %1\nLine 4, the ticker delay, holds \" 6[LF]00 \"" + delayAdvice;
    QTest::newRow("delay 99999") << QByteArray("a\r\nb\r\nTF\r\n 99999 \r\n")
                                 << "Overflow\n\nFile: %1\nLine 4, the ticker delay, holds \" 99999 \""
                                        + delayAdvice;
    // The half goes to the even neighbour, 32768, which is one more than the largest delay, so the
    // limit applies to the rounded value.
    QTest::newRow("delay 32767.5 rounds past the largest")
        << QByteArray("a\r\nb\r\nTF\r\n32767.5\r\n")
        << "Overflow\n\nFile: %1\nLine 4, the ticker delay, holds \"32767.5\"" + delayAdvice;
    // The message quotes the first 40 of the 50 digits and counts the other 10.
    QTest::newRow("delay of 50 digits")
        << QByteArray("a\r\nb\r\nTF\r\n" + QByteArray(50, '9') + "\r\n")
        << "Overflow\n\nFile: %1\nLine 4, the ticker delay, holds \"" + QString(40, u'9')
               + "\" (and 10 more characters)" + delayAdvice;
}

void TestSettings::failingFileIsExplained()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    ProgramFolder folder(file);
    frmMain window({folder.appDir(), NoServer});
    QCOMPARE(failureOf([&] { window.Form_Load(); }), message.arg(folder.appDir() + QStringLiteral("config.txt")));
    // Start-up stopped where it failed: the captions are set, the install
    // location and stamp (which come after line 4) are not.
    QCOMPARE(window.windowTitle(), QStringLiteral("Orrim Battle Installer v2.3"));
    QCOMPARE(window.about->windowTitle(), QStringLiteral("About Orrim Battle Installer v2.3"));
    // This is what the box holds before a file fills it. The rows whose first line is "a" prove
    // that the location was not taken over.
    QCOMPARE(window.txtInstallLocation->text(), QStringLiteral("c:\\tiecd"));
    QCOMPARE(window.lblLastUpdate->text(), QString());
    QCOMPARE(folder.read("config.txt"), file); // byte for byte as it was
}

void TestSettings::missingFileFailsBeforeAnything()
{
    // The braces matter: with round brackets this line would declare a function instead of an
    // object.
    ProgramFolder folder{QByteArray()};
    frmMain window({folder.appDir(), NoServer});
    QCOMPARE(failureOf([&] { window.Form_Load(); }),
             QStringLiteral("File not found: ") + folder.appDir() + QStringLiteral("config.txt"));
    // The captions were set before the file was read; the window is not shown.
    QCOMPARE(window.windowTitle(), QStringLiteral("Orrim Battle Installer v2.3"));
    QVERIFY(!window.isVisible());
    // A failed start must not leave a new config.txt behind.
    QVERIFY(!QFile::exists(folder.path("config.txt")));
}

void TestSettings::printForm_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("form");
    QTest::newRow("600") << 600 << " 600 ";
    QTest::newRow("0") << 0 << " 0 ";
    // The minus sign takes the place of the leading blank that other numbers get; the trailing
    // blank is always there.
    QTest::newRow("-5") << -5 << "-5 ";
    QTest::newRow("-32768") << -32768 << "-32768 ";
    QTest::newRow("32767") << 32767 << " 32767 ";
}

void TestSettings::printForm()
{
    QFETCH(int, value);
    QFETCH(QString, form);
    // The cast loses nothing, as the rows stay within -32768 to 32767.
    QCOMPARE(settingsfile::numericPrintForm(qint16(value)), form);
}

void TestSettings::failedWriteKeepsTheOldFile()
{
    // Root may write anywhere, so the write is made to fail another way: the
    // place of config.txt is taken by a folder that the new file cannot replace.
    ProgramFolder folder{QByteArray()};
    QVERIFY(QDir(folder.path(QString())).mkpath(QStringLiteral("config.txt")));
    // The file inside gives the test something to find again, and keeps the folder from being
    // empty.
    folder.write("config.txt/keep", "old");
    const QString path = folder.path("config.txt");
    QVERIFY(failureOf([&] { settingsfile::write(path, "new\r\n"); }).startsWith("Cannot write file: " + path));
    QCOMPARE(folder.read("config.txt/keep"), QByteArray("old"));

    // A failure half way through shut-down: unloading is not set yet.
    ProgramFolder running;
    frmMain window({running.appDir(), NoServer});
    window.Form_Load();
    // The swap has to wait until Form_Load has read the file, and the file must go first because a
    // folder cannot take a name still in use.
    QFile::remove(running.path("config.txt"));
    QVERIFY(QDir(running.path(QString())).mkpath(QStringLiteral("config.txt")));
    QVERIFY(failureOf([&] { window.Form_Unload(); }).startsWith("Cannot write file: "));
    QVERIFY(!window.unloading);
}

// Checks where each line comes from at shut-down: the location from the text box, the stamp from
// the label and the delay from modStuff::tickerDelay, all as they stand at that moment and not as
// they were loaded.
void TestSettings::shutDownOrder()
{
    ProgramFolder folder;
    frmMain window({folder.appDir(), NoServer});
    window.Form_Load();
    window.txtInstallLocation->setText(QStringLiteral("e:\\edited"));
    window.lblLastUpdate->setText(QStringLiteral("fresh stamp"));
    modStuff::tickerDelay = 42;
    window.Form_Unload();
    QVERIFY(window.unloading);
    QCOMPARE(folder.read("config.txt"), QByteArray("e:\\edited\r\nfresh stamp\r\nTF\r\n 42 \r\n"));
}

void TestSettings::quitAndCloseBoxWriteOnce_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("Quit") << true;
    QTest::newRow("close box") << false;
}

void TestSettings::quitAndCloseBoxWriteOnce()
{
    QFETCH(bool, quit);
    ProgramFolder folder;
    frmMain window({folder.appDir(), NoServer});
    window.Form_Load();
    window.show();
    // Opens a second window, so that the test can see shut-down take it off the screen too.
    window.cmdOptions_Click();
    QVERIFY(window.options->isVisible());
    QSignalSpy ended(&window, &frmMain::ended);
    if (quit)
        window.cmdQuit_Click();
    else
        window.close();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window.isVisible());
    // The options window may be gone or merely hidden, while the About window must still exist.
    QVERIFY(!window.options || !window.options->isVisible());
    QVERIFY(window.about && !window.about->isVisible());
    QCOMPARE(folder.read("config.txt"), QByteArray("c:\\tiecd\r\nnever\r\nTF\r\n 0 \r\n"));

    // Closing again runs no second shut-down.
    window.txtInstallLocation->setText(QStringLiteral("changed"));
    window.close();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(folder.read("config.txt"), QByteArray("c:\\tiecd\r\nnever\r\nTF\r\n 0 \r\n"));
}

void TestSettings::quitDropsUnsavedOptions()
{
    ProgramFolder folder(QByteArray("a\r\nb\r\nTF\r\n 600 \r\n"));
    frmMain window({folder.appDir(), NoServer});
    window.Form_Load();
    window.show();
    window.cmdOptions_Click();
    // Typing alone stores nothing; the delay reaches modStuff::tickerDelay through the options
    // window's OK button, which is not pressed here.
    window.options->txtDelay->setText(QStringLiteral("5"));
    window.cmdQuit_Click();
    QCOMPARE(int(modStuff::tickerDelay), 600);
    QCOMPARE(folder.read("config.txt"), QByteArray("a\r\nb\r\nTF\r\n 600 \r\n"));
}

void TestSettings::installLocationRefusesWhatWouldBreakTheFile_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain path") << "d:\\games x" << true;
    // Both letters have a Windows-1252 byte, µ being 0xB5 and € being 0x80, so the file can hold
    // them.
    QTest::newRow("Windows-1252 letters") << QString::fromUtf8("c:\\Spiele µ €") << true;
    // The whole paste is refused, not shortened to the part before the line break.
    QTest::newRow("CR LF") << "/games/tie\r\n" << false;
    QTest::newRow("bare CR") << "a\rb" << false;
    QTest::newRow("bare LF") << "a\nb" << false;
    QTest::newRow("not in Windows-1252") << QString::fromUtf8("c:\\游戏") << false;
}

void TestSettings::installLocationRefusesWhatWouldBreakTheFile()
{
    // A line break pasted into line 1 would shift line 4 to "TF", and the
    // program could never start again.
    QFETCH(QString, pasted);
    QFETCH(bool, taken);
    ProgramFolder folder;
    frmMain window({folder.appDir(), NoServer});
    window.Form_Load();
    window.txtInstallLocation->clear();
    // insert() validates the result as a paste does, whereas QLineEdit's setText() would skip the
    // validator and prove nothing.
    window.txtInstallLocation->insert(pasted);
    QCOMPARE(window.txtInstallLocation->text(), taken ? pasted : QString());
    window.close();
    const SettingsLines saved = settingsfile::parse(folder.read("config.txt"), "config.txt");
    QCOMPARE(saved.installLocation, window.txtInstallLocation->text());
    QCOMPARE(saved.tickerDelay, QStringLiteral(" 0 "));

    // compose() refuses a line break itself, so the file's layout does not depend on the text box
    // alone.
    QVERIFY(failureOf([] { settingsfile::compose("a\rb", "stamp", 0, "config.txt"); })
                .startsWith("Cannot write file: config.txt"));
}

// Supplies a main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
