#include "pkunzipfixture.h"
#include "zipfixture.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

enum class Damage {
    None,
    CutInHalf,
    CutLastByte,
    FlipDataByte,
    DeclaredTooSmall,
    DeclaredOneByteShort,
    NotZip,
    Missing,
    FewBytesOfJunkAfter,
    JunkAfter
};
// What stands at the target's path when the program starts: a folder, nothing, or a plain file.
enum class Target { Folder, Missing, File };

// pkunzip slowed down (PKUNZIP_DELAY_MS) and started, for a test to act
// between its phases.
void startSlowly(QProcess &pkunzip, const QStringList &arguments, int delayMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PKUNZIP_DELAY_MS"), QString::number(delayMs));
    pkunzip.setProcessEnvironment(environment);
    pkunzip.start(pkunzipPath(), arguments);
}

// The temporary file in `folder` that holds `size` bytes, once there is one.
QString temporaryFileOfSize(const QString &folder, qint64 size)
{
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (entry.fileName().startsWith(QStringLiteral(".pkunzip-")) && !entry.fileName().endsWith(QStringLiteral(".lock"))
            && entry.size() == size)
            return entry.filePath();
    }
    return {};
}

bool holdsARunMark(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral(".pkunzip-*.lock")}, QDir::Files | QDir::Hidden).isEmpty();
}

} // namespace

// The macro makes the enums storable in a QVariant, which is how addColumn and QFETCH carry them.
// It specialises a template, so it stands at global scope, outside the anonymous namespace, and
// ahead of the first use.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Target)

class TestPkunzip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void extracts_data();
    void extracts();
    void readsNamesInAnyLocale_data();
    void readsNamesInAnyLocale();
    void keepsNamesWhole_data();
    void keepsNamesWhole();
    void refusesNamesItCannotMake_data();
    void refusesNamesItCannotMake();
    void writesFilesWithTheUmasksMode_data();
    void writesFilesWithTheUmasksMode();
    void replacesAFileHeldOpenForAMoment();
    void placesTheRestWhenOneCannotBePlaced();
    void unpacksTheArchiveItOpened();
    void removesATemporaryFileHeldOpenForAMoment();
    void replacesAReadOnlyFile();
    void tellsAFileItMayNotReplace();
    void refusesBadArguments();
    void helpListsTheExitStatuses();

private:
    // Set in initTestCase and only read afterwards, by the tests that start their own QProcess
    // instead of calling runPkunzip.
    QString m_pkunzip;
};

// A failure here makes Qt Test skip the test functions, so a missing build shows up as one clear
// message holding the path instead of a failure in test after test.
void TestPkunzip::initTestCase()
{
    m_pkunzip = pkunzipPath();
    QVERIFY2(QFileInfo(m_pkunzip).isExecutable(), qPrintable(m_pkunzip));
}

void TestPkunzip::extracts_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Target>("target");
    QTest::addColumn<Files>("before");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Files>("after");
    QTest::addColumn<QString>("message");

    // "@ROOT@" stands for the test's own folder, which holds the archive and
    // the target; an absolute name into it shows an escape from the target.
    const QByteArray one = missionBytes('A');
    const QByteArray two = missionBytes('a');
    const QList<ZipEntry> pair = {zipFile("B1M1.TIE", one), zipFile("B1M2.TIE", two)};
    const Files pairFiles = {{"B1M1.TIE", one}, {"B1M2.TIE", two}};

    QTest::newRow("several files")
        << QList<ZipEntry>{zipFile("B1M1.TIE", one), zipFile("B1M2.TIE", two), zipFile("EMPTY.TXT", ""),
                           zipFile("readme.txt", "Battle 1\r\n")}
        << true << Damage::None << Target::Folder << Files{} << true << 0
        << Files{{"B1M1.TIE", one}, {"B1M2.TIE", two}, {"EMPTY.TXT", ""}, {"readme.txt", "Battle 1\r\n"}}
        << "";
    QTest::newRow("stored, not compressed")
        << pair << false << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    QTest::newRow("stored folders are dropped")
        << QList<ZipEntry>{zipFolder("MISSION/"), zipFile("MISSION/B1M1.TIE", one), zipFolder("MISSION/SUB/"),
                           zipFile("MISSION/SUB/B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    QTest::newRow("dot-dot names stay inside")
        << QList<ZipEntry>{zipFile("../B1M1.TIE", one), zipFile("a/../../B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
#ifdef Q_OS_WIN
    // A drive (any ":") is refused on Windows; a name from the drive's root
    // stays inside.
    QTest::newRow("absolute names stay inside")
        << QList<ZipEntry>{zipFile("/B1M1.TIE", one), zipFile("\\outside\\B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    QTest::newRow("names with a drive are refused")
        << QList<ZipEntry>{zipFile("@ROOT@/B1M1.TIE", one), zipFile("C:\\TIE\\MISSION\\B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 16 << Files{}
        << "pkunzip: C:/TIE/MISSION/B1M2.TIE: unusable file name: a ':', which names a drive or a stream on "
           "Windows\n";
    QTest::newRow("backslashes separate too")
        << QList<ZipEntry>{zipFile("..\\..\\B1M1.TIE", one), zipFile("\\TIE\\MISSION\\B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    // Names Windows would take for a device, a stream or something else
    // than the name stored: each named, and the whole archive refused.
    QTest::newRow("names Windows misreads are refused")
        << QList<ZipEntry>{zipFile("CON", "x"), zipFile("MISSION/nul.txt", "x"), zipFile("COM1.TIE", "x"),
                           zipFile("lpt9", "x"), zipFile("AUX .TIE", "x"), zipFile("CONIN$", "x"),
                           zipFile("B1M2.TIE:stream", "x"), zipFile("B1M2.TIE.", "x"), zipFile("B1M2.TIE ", "x"),
                           zipFile("B1M<2>.TIE", "x"), zipFile("B1M2?.TIE", "x"), zipFile("COM\xc2\xb9.TIE", "x"),
                           zipFile("lpt\xc2\xb3", "x"), zipFile("B1M1.TIE", one)}
        << true << Damage::None << Target::Folder << Files{} << true << 16 << Files{}
        << "pkunzip: CON: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9)\n"
           "pkunzip: MISSION/nul.txt: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: COM1.TIE: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: lpt9: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9)\n"
           "pkunzip: AUX .TIE: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: CONIN$: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: B1M2.TIE:stream: unusable file name: a ':', which names a drive or a stream on Windows\n"
           "pkunzip: B1M2.TIE.: unusable file name: a trailing dot or space, which Windows drops\n"
           "pkunzip: B1M2.TIE : unusable file name: a trailing dot or space, which Windows drops\n"
           "pkunzip: B1M<2>.TIE: unusable file name: one of < > \" | ? *, which Windows keeps for itself\n"
           "pkunzip: B1M2?.TIE: unusable file name: one of < > \" | ? *, which Windows keeps for itself\n"
           "pkunzip: COM\u00b9.TIE: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: lpt\u00b3: unusable file name: a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
           "LPT1-LPT9)\n"
           "pkunzip: @ROOT@/archive.zip: 13 file names cannot be made in @ROOT@/mission; nothing was extracted\n";
    // Names that only look like a device are ordinary files (a full-width
    // "CON" too: see keepsNamesWhole).
    QTest::newRow("names near a device name are files")
        << QList<ZipEntry>{zipFile("CONSOLE.TIE", one), zipFile("COM0.TIE", two), zipFile("LPT10", "x"),
                           zipFile("COM\xc2\xb4.TIE", "acute")}
        << true << Damage::None << Target::Folder << Files{} << true << 0
        << Files{{"CONSOLE.TIE", one}, {"COM0.TIE", two}, {"LPT10", "x"},
                 {QString::fromUtf8("COM\xc2\xb4.TIE"), "acute"}}
        << "";
#else
    QTest::newRow("absolute names stay inside")
        << QList<ZipEntry>{zipFile("@ROOT@/B1M1.TIE", one), zipFile("@ROOT@/outside/B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    QTest::newRow("backslashes separate too")
        << QList<ZipEntry>{zipFile("..\\..\\B1M1.TIE", one), zipFile("C:\\TIE\\MISSION\\B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
#endif
    // libarchive turns backslashes into slashes only in names without a "/".
    QTest::newRow("backslashes in a name with slashes")
        << QList<ZipEntry>{zipFile("MISSION/..\\..\\B1M1.TIE", one), zipFile("a/b\\B1M2.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << pairFiles << "";
    // One name that cannot be made refuses the archive: no battle is left
    // half installed for it.
    QTest::newRow("unusable names are refused")
        << QList<ZipEntry>{zipFile("..", "x"), zipFile("sub/.", "y"), zipFile("a\\..", "z"),
                           zipFile("B1M1.TIE", one)}
        << true << Damage::None << Target::Folder << Files{{"OLD.TIE", "old"}} << true << 16
        << Files{{"OLD.TIE", "old"}}
        << "pkunzip: ..: unusable file name: it names no file\n"
           "pkunzip: sub/.: unusable file name: it names no file\n"
           "pkunzip: a/..: unusable file name: it names no file\n"
           "pkunzip: @ROOT@/archive.zip: 3 file names cannot be made in @ROOT@/mission; nothing was extracted\n";
    // Told on standard error, as every problem is.
    QTest::newRow("links are skipped")
        << QList<ZipEntry>{zipLink("passwd", "/etc/passwd"), zipLink("up", "../.."), zipFile("B1M1.TIE", one)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << Files{{"B1M1.TIE", one}}
        << "pkunzip: passwd: a link, not a file: skipped\npkunzip: up: a link, not a file: skipped\n";
    QTest::newRow("cut in half")
        << pair << true << Damage::CutInHalf << Target::Folder << Files{} << true << 5 << Files{}
        << "cut short: the end of the archive is missing";
    QTest::newRow("last byte cut")
        << pair << true << Damage::CutLastByte << Target::Folder << Files{} << true << 5 << Files{}
        << "cut short: the end of the archive is missing";
    // The damage is in the second file: the first, already read, is not put
    // in place either.
    QTest::newRow("flipped byte, compressed")
        << pair << true << Damage::FlipDataByte << Target::Folder << Files{} << true << 6 << Files{}
        << "nothing was extracted";
    QTest::newRow("flipped byte, stored")
        << pair << false << Damage::FlipDataByte << Target::Folder << Files{} << true << 6 << Files{}
        << "B1M2.TIE: damaged: its data does not match its checksum or size (ZIP bad CRC";
    // The second entry says 1000 bytes and inflates to 20000: the first, whole,
    // is not put in place either.
    QTest::newRow("inflates past its declared size")
        << pair << true << Damage::DeclaredTooSmall << Target::Folder << Files{{"OLD.TIE", "old"}} << true << 6
        << Files{{"OLD.TIE", "old"}}
        << "pkunzip: B1M2.TIE: holds more data than the 1000 bytes its header declares (a damaged archive); "
           "nothing was extracted";
    QTest::newRow("stored, past its declared size")
        << pair << false << Damage::DeclaredTooSmall << Target::Folder << Files{} << true << 6 << Files{}
        << "pkunzip: B1M2.TIE: holds more data than the 1000 bytes its header declares";
    // A file of several blocks, one byte longer than it says: the byte past
    // the declared size is in its last block, which starts well inside it.
    const QByteArray large = missionBytes('A').repeated(50);
    const QList<ZipEntry> withLarge = {zipFile("B1M1.TIE", one), zipFile("B1M2.TIE", large)};
    QTest::newRow("one byte past its declared size, in its last block")
        << withLarge << true << Damage::DeclaredOneByteShort << Target::Folder << Files{{"OLD.TIE", "old"}} << true
        << 6 << Files{{"OLD.TIE", "old"}}
        << "pkunzip: B1M2.TIE: holds more data than the 999999 bytes its header declares (a damaged archive); "
           "nothing was extracted\n";
    QTest::newRow("stored, one byte past its declared size, in its last block")
        << withLarge << false << Damage::DeclaredOneByteShort << Target::Folder << Files{{"OLD.TIE", "old"}} << true
        << 6 << Files{{"OLD.TIE", "old"}}
        << "pkunzip: B1M2.TIE: holds more data than the 999999 bytes its header declares (a damaged archive); "
           "nothing was extracted\n";
    // libarchive looks for the archive's end record in its last 64 KiB only.
    QTest::newRow("a few bytes after a whole archive")
        << pair << true << Damage::FewBytesOfJunkAfter << Target::Folder << Files{} << true << 0 << pairFiles << "";
    QTest::newRow("junk after a whole archive")
        << pair << true << Damage::JunkAfter << Target::Folder << Files{} << true << 6 << Files{}
        << "pkunzip: @ROOT@/archive.zip: junk after the end of a whole archive: 70000 bytes that are not part of it "
           "follow its last record (the server sent more than the archive); nothing was extracted\n";
    QTest::newRow("not a zip at all")
        << pair << true << Damage::NotZip << Target::Folder << Files{} << true << 4 << Files{}
        << "not a zip archive";
    QTest::newRow("missing archive")
        << pair << true << Damage::Missing << Target::Folder << Files{} << true << 3 << Files{} << "no such file";
    QTest::newRow("empty archive")
        << QList<ZipEntry>{} << true << Damage::None << Target::Folder << Files{} << true << 9 << Files{}
        << "archive.zip: the archive holds no files; nothing was extracted";
    QTest::newRow("existing file without -o is left")
        << pair << true << Damage::None << Target::Folder << Files{{"B1M1.TIE", "old"}} << false << 1
        << Files{{"B1M1.TIE", "old"}, {"B1M2.TIE", two}} << "B1M1.TIE: already exists, left as it is";
    QTest::newRow("every file exists, without -o")
        << pair << true << Damage::None << Target::Folder << Files{{"B1M1.TIE", "old"}, {"B1M2.TIE", "old 2"}}
        << false << 14 << Files{{"B1M1.TIE", "old"}, {"B1M2.TIE", "old 2"}}
        << "no file was put in place; the target is as it was";
    QTest::newRow("a folder in the way of one file")
        << pair << true << Damage::None << Target::Folder << Files{{"B1M2.TIE/", ""}} << true << 1
        << Files{{"B1M1.TIE", one}, {"B1M2.TIE", "<not a plain file>"}}
        << "pkunzip: @ROOT@/mission/B1M2.TIE: a folder of that name is in the way, the file was not extracted";
    QTest::newRow("folders in the way of every file")
        << pair << true << Damage::None << Target::Folder << Files{{"B1M1.TIE/", ""}, {"B1M2.TIE/", ""}} << true
        << 14 << Files{{"B1M1.TIE", "<not a plain file>"}, {"B1M2.TIE", "<not a plain file>"}}
        << "no file was put in place; the target is as it was";
    // A link is a name like any other: replaced by a rename, never followed
    // to the folder it points to.
    QTest::newRow("a link to a folder, with -o, is replaced")
        << pair << true << Damage::None << Target::Folder
        << Files{{"B1M2.TIE ->", "SUB"}, {"SUB/", ""}, {"SUB/KEEP.TIE", "kept"}} << true << 0
        << Files{{"B1M1.TIE", one}, {"B1M2.TIE", two}, {"SUB", "<not a plain file>"}, {"SUB/KEEP.TIE", "kept"}}
        << "";
    QTest::newRow("a link to a folder, without -o, is left")
        << pair << true << Damage::None << Target::Folder
        << Files{{"B1M2.TIE ->", "SUB"}, {"SUB/", ""}, {"SUB/KEEP.TIE", "kept"}} << false << 1
        << Files{{"B1M1.TIE", one}, {"B1M2.TIE", "<not a plain file>"}, {"SUB", "<not a plain file>"},
                 {"SUB/KEEP.TIE", "kept"}}
        << "pkunzip: @ROOT@/mission/B1M2.TIE: already exists, left as it is (use -o to overwrite)\n";
    QTest::newRow("existing file with -o is replaced")
        << pair << true << Damage::None << Target::Folder << Files{{"B1M1.TIE", "old"}} << true << 0
        << pairFiles << "";
    QTest::newRow("same name twice without -o keeps the first")
        << QList<ZipEntry>{zipFile("a/B1M1.TIE", one), zipFile("b/B1M1.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << false << 1 << Files{{"B1M1.TIE", one}}
        << "already exists";
    QTest::newRow("same name twice with -o keeps the last")
        << QList<ZipEntry>{zipFile("a/B1M1.TIE", one), zipFile("b/B1M1.TIE", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << Files{{"B1M1.TIE", two}} << "";
    // Names that differ only in letter case are one name on Windows: they
    // follow the rule of twins everywhere, the later entry winning with -o.
    QTest::newRow("case twins with -o keep the last")
        << QList<ZipEntry>{zipFile("B1M1.TIE", one), zipFile("old/b1m1.tie", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0 << Files{{"b1m1.tie", two}} << "";
    QTest::newRow("case twins without -o keep the first")
        << QList<ZipEntry>{zipFile("B1M1.TIE", one), zipFile("old/b1m1.tie", two)}
        << true << Damage::None << Target::Folder << Files{} << false << 1 << Files{{"B1M1.TIE", one}}
        << "b1m1.tie: already exists, left as it is";
    QTest::newRow("case twins beyond ASCII")
        << QList<ZipEntry>{zipFile("\xc5\x81\xc3\x93" "D\xc5\xb9.TIE", one), zipFile("\xc5\x82\xc3\xb3" "d\xc5\xba.tie", two)}
        << true << Damage::None << Target::Folder << Files{} << true << 0
        << Files{{QString::fromUtf8("\xc5\x82\xc3\xb3" "d\xc5\xba.tie"), two}} << "";
    // A file in mission in another case is replaced, keeping its spelling.
    QTest::newRow("a file in another case is replaced")
        << pair << true << Damage::None << Target::Folder << Files{{"b1m1.tie", "old"}} << true << 0
        << Files{{"b1m1.tie", one}, {"B1M2.TIE", two}} << "";
#ifndef Q_OS_WIN
    // Only Linux holds both; which one the battle's file replaces is no one's guess.
    QTest::newRow("two spellings in mission are refused")
        << pair << true << Damage::None << Target::Folder << Files{{"b1m1.tie", "old"}, {"B1M1.tie", "older"}}
        << true << 14 << Files{{"b1m1.tie", "old"}, {"B1M1.tie", "older"}}
        << "pkunzip: @ROOT@/mission/B1M1.tie and @ROOT@/mission/b1m1.tie: names that differ only in letter case, "
           "one file on Windows; B1M1.TIE would replace one of them: move the others away; nothing was extracted\n";
#endif
    QTest::newRow("missing target is not created")
        << pair << true << Damage::None << Target::Missing << Files{} << true << 10 << Files{} << "no such folder";
    QTest::newRow("target is a file")
        << pair << true << Damage::None << Target::File << Files{} << true << 10 << Files{} << "not a folder";
}

void TestPkunzip::extracts()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(bool, compressed);
    QFETCH(Damage, damage);
    QFETCH(Target, target);
    QFETCH(Files, before);
    QFETCH(bool, overwrite);
    QFETCH(int, exitCode);
    QFETCH(Files, after);
    QFETCH(QString, message);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (ZipEntry &entry : entries)
        entry.name.replace("@ROOT@", QFile::encodeName(root.path()));
    QByteArray zip = makeZip(entries, compressed);
    // Names beyond ASCII as a zip tool stores them today: flagged as UTF-8.
    if (std::any_of(entries.cbegin(), entries.cend(), [](const ZipEntry &entry) {
            return std::any_of(entry.name.cbegin(), entry.name.cend(), [](char c) { return c < 0 || c > 0x7e; });
        }))
        zip = withNamesFlaggedUtf8(zip, true);
    switch (damage) {
    case Damage::None:
    case Damage::Missing:
        break;
    case Damage::CutInHalf:
        zip.truncate(zip.size() / 2);
        break;
    case Damage::CutLastByte:
        zip.chop(1);
        break;
    case Damage::FlipDataByte:
        zip[entryDataOffset(zip, 1) + 100] ^= 0x20;
        break;
    case Damage::DeclaredTooSmall:
        declareSize(zip, 1, 1000);
        break;
    case Damage::DeclaredOneByteShort:
        declareSize(zip, 1, quint32(entries.at(1).data.size() - 1));
        break;
    case Damage::NotZip:
        zip = "<html><body>404 Not Found</body></html>\n";
        break;
    case Damage::FewBytesOfJunkAfter:
        zip.append(QByteArray(1000, 'j'));
        break;
    case Damage::JunkAfter:
        zip.append(QByteArray(70000, 'j'));
        break;
    }
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    if (damage != Damage::Missing)
        QVERIFY(writeFile(archive, zip));

    const QString mission = root.filePath(QStringLiteral("mission"));
    if (target == Target::Folder)
        QVERIFY(QDir().mkdir(mission));
    if (target == Target::File)
        QVERIFY(writeFile(mission, "a file"));
    // A name ending in "/" stands for a folder of that name, one ending in
    // " ->" for a symbolic link to the path its value holds.
    const QString linkMark = QStringLiteral(" ->");
#ifdef Q_OS_WIN
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        if (file.key().endsWith(linkMark))
            QSKIP("a symbolic link in the target is Linux's: QFile::link makes a shortcut (.lnk) on Windows");
    }
#endif
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        if (file.key().endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(mission + QLatin1Char('/') + file.key()));
        else if (file.key().endsWith(linkMark))
            QVERIFY(QFile::link(QString::fromUtf8(file.value()),
                                mission + QLatin1Char('/') + file.key().chopped(linkMark.size())));
        else
            QVERIFY(writeFile(mission + QLatin1Char('/') + file.key(), file.value()));
    }
    const Files outsideBefore = filesUnder(root.path());

    QStringList arguments{archive, mission};
    if (overwrite)
        arguments.prepend(QStringLiteral("-o"));
    const PkunzipRun run = runPkunzip(arguments);
    const QString &errors = run.errors;

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(errors));
#ifdef Q_OS_WIN
    // The target as given, joined to a file name by the system's separator.
    message.replace(QStringLiteral("@ROOT@/mission/"), root.path() + QStringLiteral("/mission\\"));
#endif
    message.replace(QStringLiteral("@ROOT@"), root.path());
    if (message.isEmpty())
        QCOMPARE(errors, QString());
    else
        QVERIFY2(errors.contains(message), qPrintable(errors));
    for (const QString &line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QStringLiteral("pkunzip: ")), qPrintable(line));

    if (target == Target::Folder) {
        // Exactly the expected files, with nothing half-written left beside them.
        QCOMPARE(filesUnder(mission), after);
        Files outside = filesUnder(root.path());
        outside.removeIf([](const auto &file) { return file.key().startsWith(QStringLiteral("mission/")); });
        Files expectedOutside = outsideBefore;
        expectedOutside.removeIf([](const auto &file) { return file.key().startsWith(QStringLiteral("mission/")); });
        QCOMPARE(outside, expectedOutside);
    } else {
        QCOMPARE(filesUnder(root.path()), outsideBefore);
    }
}

void TestPkunzip::readsNamesInAnyLocale_data()
{
    QTest::addColumn<QByteArray>("locale"); // LC_ALL
    QTest::addColumn<QByteArray>("name");   // as stored, flagged as UTF-8
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("landsAs"); // empty: not unpacked
    QTest::addColumn<QString>("message");

    const QByteArray utf8 = "MISSION/B\xc3\xa4tt1.TIE";
    const QString unpacked = QString::fromUtf8("B\xc3\xa4tt1.TIE");
    // The C locale's ASCII cannot hold the name: it lands in UTF-8 there.
    QTest::newRow("UTF-8, C locale") << QByteArray("C") << utf8 << 0 << unpacked << "";
    QTest::newRow("UTF-8, POSIX locale") << QByteArray("POSIX") << utf8 << 0 << unpacked << "";
    QTest::newRow("UTF-8, C.UTF-8 locale") << QByteArray("C.UTF-8") << utf8 << 0 << unpacked << "";
    // Flagged as UTF-8 but not: the header comes with a warning in any
    // locale, and the entry has no name to land under, so the archive is
    // refused; the name's bytes are told as they are stored.
    QTest::newRow("not UTF-8 though flagged, C.UTF-8 locale")
        << QByteArray("C.UTF-8") << QByteArray("B\xe4tt1.TIE") << 16 << ""
        << "pkunzip: B\\xe4tt1.TIE: unusable file name: not UTF-8, though its header says it is\n"
           "pkunzip: @ARCHIVE@: 1 file name cannot be made in @MISSION@; nothing was extracted\n";
    QTest::newRow("not UTF-8 though flagged, C locale")
        << QByteArray("C") << QByteArray("B\xe4tt1.TIE") << 16 << ""
        << "pkunzip: B\\xe4tt1.TIE: unusable file name: not UTF-8, though its header says it is\n"
           "pkunzip: @ARCHIVE@: 1 file name cannot be made in @MISSION@; nothing was extracted\n";
}

void TestPkunzip::readsNamesInAnyLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, name);
    QFETCH(int, exitCode);
    QFETCH(QString, landsAs);
    QFETCH(QString, message);

    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    const QByteArray one = missionBytes('A');
    const QByteArray two = missionBytes('a');
    QVERIFY(writeFile(archive, withNamesFlaggedUtf8(makeZip({zipFile(name, one), zipFile("B1M2.TIE", two)}), true)));
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment.keys()) {
        if (variable == QStringLiteral("LANG") || variable.startsWith(QStringLiteral("LC_")))
            environment.remove(variable);
    }
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission}, environment);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.errors));
    message.replace(QStringLiteral("@ARCHIVE@"), archive).replace(QStringLiteral("@MISSION@"), mission);
    QCOMPARE(run.errors, message);
    Files expected;
    if (!landsAs.isEmpty())
        expected = {{landsAs, one}, {QStringLiteral("B1M2.TIE"), two}};
    QCOMPARE(filesUnder(mission), expected);
}

void TestPkunzip::keepsNamesWhole_data()
{
    QTest::addColumn<QByteArray>("name"); // stored, flagged as UTF-8
    // Beyond any one code page, and letters a code page would bend to
    // their nearest ASCII ("Lodz"), or a full-width "CON" to a device.
    QTest::newRow("Cyrillic") << QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.TIE");
    QTest::newRow("Japanese") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac.TIE");
    QTest::newRow("Polish") << QByteArray("\xc5\x81\xc3\xb3" "d\xc5\xba.TIE");
    QTest::newRow("full-width CON") << QByteArray("\xef\xbc\xa3\xef\xbc\xaf\xef\xbc\xae.TIE");
    QTest::newRow("beyond the BMP") << QByteArray("B1M1\xf0\x9f\x9a\x80.TIE");
}

// Each lands under its own name, and the report names it so.
void TestPkunzip::keepsNamesWhole()
{
    QFETCH(QByteArray, name);
    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    const QByteArray one = missionBytes('A');
    QVERIFY(writeFile(archive, withNamesFlaggedUtf8(makeZip({zipFile("MISSION/" + name, one)}), true)));
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));

    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(run.errors, QString());
    QCOMPARE(filesUnder(mission), (Files{{QString::fromUtf8(name), one}}));
    QCOMPARE(run.output, QStringLiteral("  extracted: ") + QString::fromUtf8(name) + QLatin1Char('\n'));
}

void TestPkunzip::refusesNamesItCannotMake_data()
{
    QTest::addColumn<QByteArray>("name");   // stored beside B1M1.TIE
    QTest::addColumn<int>("missionLength"); // of the mission folder's path, made so long; 0: as it comes
    QTest::addColumn<QString>("reason");    // pkunzip's line for the name; empty: unpacked

    const QByteArray forged = "B1M2.TIE\n  extracted: FAKE.TIE";
    QTest::newRow("a line break") << forged << 0
                                  << "pkunzip: MISSION/B1M2.TIE\\x0a  extracted: FAKE.TIE: unusable file name: a control "
                                     "character, which no file name may hold";
    QTest::newRow("a carriage return") << QByteArray("B1M2\r.TIE") << 0
                                       << "pkunzip: MISSION/B1M2\\x0d.TIE: unusable file name: a control character, "
                                          "which no file name may hold";
    QTest::newRow("a tab") << QByteArray("B1M2\t.TIE") << 0
                           << "pkunzip: MISSION/B1M2\\x09.TIE: unusable file name: a control character, which no file "
                              "name may hold";
    // Printed as they are, the Unicode line separators would break the box's lines.
    QTest::newRow("a line separator, printable")
        << QByteArray("B1M2\xe2\x80\xa8.TIE") << 0 << "";
    const QByteArray longest(255, 'A');
#ifdef Q_OS_WIN
    // Windows' own limit counts UTF-16 units; the ext4 beneath Wine's
    // drive counts bytes, so ASCII tells the two apart from nothing.
    QTest::newRow("256 characters") << longest + "A" << 0
                                    << "pkunzip: MISSION/" + QString::fromLatin1(longest + "A")
                                           + ": unusable file name: longer than the 255 characters Windows takes "
                                             "in a name";
    // A name that fits, in a folder whose path leaves it no room: refused,
    // as \\?\ paths (which the game could not open) are not used.
    QTest::newRow("a path past 259 characters")
        << QByteArray(30, 'B') << 230
        << "pkunzip: MISSION/" + QString(30, QLatin1Char('B'))
               + ": unusable file name: its path in the mission folder would be 260 characters long, past the 259 "
                 "that Windows opens";
    QTest::newRow("a path of 259 characters") << QByteArray(33, 'B') << 226 << "";
#else
    QTest::newRow("255 bytes") << longest << 0 << "";
    QTest::newRow("256 bytes") << longest + "A" << 0
                               << "pkunzip: MISSION/" + QString::fromLatin1(longest + "A")
                                      + ": unusable file name: 256 bytes long, past the 255 that the mission "
                                        "folder's file system takes in a name";
    // 130 characters, 260 bytes: the file system counts bytes.
    const QByteArray accents = QByteArray("\xc3\xa9").repeated(130);
    QTest::newRow("130 accented letters")
        << accents << 0
        << "pkunzip: MISSION/" + QString::fromUtf8(accents)
               + ": unusable file name: 260 bytes long, past the 255 that the mission folder's file system takes in "
                 "a name";
#endif
}

// Refused before anything is written: the other file is not put in place,
// the old one stays, and nothing is half written.
void TestPkunzip::refusesNamesItCannotMake()
{
    QFETCH(QByteArray, name);
    QFETCH(int, missionLength);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    const QByteArray one = missionBytes('A');
    const QByteArray two = missionBytes('b');
    QVERIFY(writeFile(archive,
                      withNamesFlaggedUtf8(makeZip({zipFile("B1M1.TIE", one), zipFile("MISSION/" + name, two)}), true)));
    QString mission = root.filePath(QStringLiteral("mission"));
#ifdef Q_OS_WIN
    if (missionLength > 0) {
        // The path as Windows resolves it, the separator before the name counted.
        const QString resolved = QDir::toNativeSeparators(QDir(root.path()).absolutePath()) + QStringLiteral("\\m");
        QVERIFY(resolved.size() + 1 < missionLength);
        mission = root.path() + QStringLiteral("/m") + QString(missionLength - resolved.size() - 1, QLatin1Char('x'));
        QCOMPARE(QDir::toNativeSeparators(mission).size() + 1, missionLength);
    }
#else
    QVERIFY(missionLength == 0);
#endif
    QVERIFY(QDir().mkdir(mission));
    QVERIFY(writeFile(mission + QStringLiteral("/OLD.TIE"), "old"));

    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    if (reason.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(filesUnder(mission), (Files{{"OLD.TIE", "old"}, {"B1M1.TIE", one}, {QString::fromUtf8(name), two}}));
        // The report writes a line separator as its code: one line per file.
        QString shown = QString::fromUtf8(name);
        shown.replace(QChar(0x2028), QStringLiteral("\\u2028"));
        QCOMPARE(run.output, QStringLiteral("  extracted: B1M1.TIE\n  extracted: ") + shown + QLatin1Char('\n'));
        return;
    }
    QVERIFY2(run.exitCode == 16, qPrintable(run.errors));
    QCOMPARE(run.errors, reason + QStringLiteral("\npkunzip: ") + archive
                             + QStringLiteral(": 1 file name cannot be made in ") + mission
                             + QStringLiteral("; nothing was extracted\n"));
    QCOMPARE(run.output, QString());
    QCOMPARE(filesUnder(mission), (Files{{"OLD.TIE", "old"}}));
}

void TestPkunzip::writesFilesWithTheUmasksMode_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    // The leading zeros make these octal. A new file starts from 0666 and loses the umask's bits:
    // with 027 that leaves 0640, so the owner may read and write, the group may read, and others
    // get nothing.
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("002") << 002 << 0664;
    QTest::newRow("077") << 077 << 0600;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("000") << 000 << 0666;
}

// The bits themselves: the tests may run as root, who reads any file.
void TestPkunzip::writesFilesWithTheUmasksMode()
{
#ifdef Q_OS_WIN
    QSKIP("the umask and the mode bits are Linux's; Windows files take their folder's permissions");
#else
    QFETCH(int, umask);
    QFETCH(int, mode);
    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", missionBytes('A')), zipFile("readme.txt", "x")})));
    QVERIFY(QDir().mkdir(mission));

    QProcess pkunzip;
    // The modifier runs in the child between fork and exec, so the test program's own umask stays
    // as it was. The captured variable hides the function of the same name, hence the leading
    // "::".
    pkunzip.setChildProcessModifier([umask] { ::umask(mode_t(umask)); });
    pkunzip.start(m_pkunzip, {archive, mission});
    QVERIFY(pkunzip.waitForFinished(20000));
    QCOMPARE(pkunzip.exitCode(), 0);
    for (const char *name : {"B1M1.TIE", "readme.txt"}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(mission + QLatin1Char('/') + QLatin1String(name)).constData(), &info), 0);
        // The mask drops the file type and keeps the permission bits along with setuid, setgid and
        // sticky, so a stray one of those fails as well. The cast gives QCOMPARE two values of the
        // same type.
        QCOMPARE(int(info.st_mode & 07777), mode);
    }
#endif
}

// Another program reads a file of the battle's just as it is replaced (a
// virus scanner, a preview): Windows refuses the rename while the file is
// open, Linux never does. Held a moment, it is waited for.
void TestPkunzip::replacesAFileHeldOpenForAMoment()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(writeFile(target + QStringLiteral("/B1M1.TIE"), "the old mission\r\n"));
    const QString archive = dir.filePath(QStringLiteral("battle.zip"));
    const QByteArray mission = missionBytes('h');
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", mission)})));

    // Opened before the program starts, so the handle is surely in place when the rename is tried.
    QFile held(target + QStringLiteral("/B1M1.TIE"));
    QVERIFY(held.open(QIODevice::ReadOnly));
    QProcess pkunzip;
    pkunzip.start(m_pkunzip, {QStringLiteral("-o"), archive, target});
    // Written whole under its temporary name: the rename comes next. The
    // folder's listing opens no file. (An extractor that does not wait ends
    // here already.)
    QVERIFY(QTest::qWaitFor([&] {
        // Where an open file does not block the rename, the program may finish before the
        // temporary file is ever seen; without this check the wait would then run its full minute
        // and fail.
        if (pkunzip.state() == QProcess::NotRunning)
            return true;
        // The temporary name begins with a dot, which makes it hidden on Unix: without
        // QDir::Hidden it would not be listed.
        const QFileInfoList entries = QDir(target).entryInfoList(QDir::Files | QDir::Hidden);
        // The full size is the sign that the writing is over: a file still being written is
        // smaller than the mission.
        return std::any_of(entries.begin(), entries.end(), [&](const QFileInfo &entry) {
            return entry.fileName().startsWith(QStringLiteral(".pkunzip-")) && entry.size() == mission.size();
        });
    }, 60000));
    // Keeps the file open a little longer so the first rename attempt falls within that time. It
    // must be closed before the wait for the program's end, or on Windows both sides would be
    // waiting for each other.
    QTest::qWait(300);
    held.close();

    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    QVERIFY(pkunzip.state() == QProcess::NotRunning || pkunzip.waitForFinished(60000));
    QCOMPARE(pkunzipOutput(pkunzip.readAllStandardError()), QString());
    QCOMPARE(pkunzip.exitCode(), 0);
    // The listing must hold this one file, so a temporary file left behind fails the test too.
    QCOMPARE(filesUnder(target), (Files{{QStringLiteral("B1M1.TIE"), mission}}));
}

// A file that cannot be put in place (here a folder made in its way once it
// was written) is told, and every other file is still put in place.
void TestPkunzip::placesTheRestWhenOneCannotBePlaced()
{
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    const Files battle{{"B1M1.TIE", missionBytes('A')}, {"B1M2.TIE", missionBytes('a')}, {"B1M3.TIE", "3"}};
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", battle["B1M1.TIE"]), zipFile("B1M2.TIE", battle["B1M2.TIE"]),
                                        zipFile("B1M3.TIE", battle["B1M3.TIE"])})));

    QProcess pkunzip;
    startSlowly(pkunzip, {QStringLiteral("-o"), archive, mission}, 400);
    QByteArray placed;
    QVERIFY(QTest::qWaitFor([&] {
        placed += pkunzip.readAllStandardOutput();
        return placed.contains("extracted: B1M1.TIE") || pkunzip.state() == QProcess::NotRunning;
    }, 30000));
    QVERIFY2(pkunzip.state() != QProcess::NotRunning, "pkunzip ended before its second rename");
    QVERIFY(QDir().mkpath(mission + QStringLiteral("/B1M2.TIE/SUB")));
    QVERIFY(writeFile(mission + QStringLiteral("/B1M2.TIE/KEEP.TXT"), "kept"));
    QVERIFY(pkunzip.state() == QProcess::NotRunning || pkunzip.waitForFinished(30000));
    placed += pkunzip.readAllStandardOutput();

    const QString errors = pkunzipOutput(pkunzip.readAllStandardError());
    QCOMPARE(pkunzip.exitCode(), 1);
#ifdef Q_OS_WIN
    const QString inTheWay = mission + QStringLiteral("\\B1M2.TIE");
#else
    const QString inTheWay = mission + QStringLiteral("/B1M2.TIE");
#endif
    QVERIFY2(errors.startsWith(QStringLiteral("pkunzip: ") + inTheWay + QStringLiteral(": cannot put the file in place (")),
             qPrintable(errors));
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    QCOMPARE(pkunzipOutput(placed), QStringLiteral("  extracted: B1M1.TIE\n  extracted: B1M3.TIE\n"));
    QCOMPARE(filesUnder(mission), (Files{{"B1M1.TIE", battle["B1M1.TIE"]}, {"B1M2.TIE", "<not a plain file>"},
                                         {"B1M2.TIE/KEEP.TXT", "kept"}, {"B1M2.TIE/SUB", "<not a plain file>"},
                                         {"B1M3.TIE", "3"}}));
}

// Another window saves a new tempfile.zip while pkunzip works: the save is
// not refused, and pkunzip unpacks the archive it was given, whole. Linux
// renames the new file over the one pkunzip reads. Windows replaces no file
// that is open, even one shared for deleting: the save first moves the old
// file aside, which that sharing allows.
void TestPkunzip::unpacksTheArchiveItOpened()
{
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    const Files first{{"B1M1.TIE", missionBytes('A')}, {"B1M2.TIE", missionBytes('B')}, {"B1M3.TIE", "1"}};
    const QString archive = root.filePath(QStringLiteral("tempfile.zip"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", first["B1M1.TIE"]), zipFile("B1M2.TIE", first["B1M2.TIE"]),
                                        zipFile("B1M3.TIE", first["B1M3.TIE"])})));
    const QByteArray second = makeZip({zipFile("B1M2.TIE", "the other battle's"), zipFile("B2M1.TIE", "2")});

    QProcess pkunzip;
    startSlowly(pkunzip, {QStringLiteral("-o"), archive, mission}, 500);
    // Its mark is made once the archive is open, before the check.
    QVERIFY(QTest::qWaitFor([&] { return holdsARunMark(mission) || pkunzip.state() == QProcess::NotRunning; }, 30000));
    QVERIFY2(pkunzip.state() != QProcess::NotRunning,
             qPrintable(QStringLiteral("pkunzip ended before the other save: ")
                        + pkunzipOutput(pkunzip.readAllStandardError())));
#ifdef Q_OS_WIN
    QVERIFY2(QFile::rename(archive, archive + QStringLiteral(".old")), "the archive pkunzip reads cannot be moved");
#endif
    QSaveFile save(archive);
    QVERIFY(save.open(QIODevice::WriteOnly));
    QCOMPARE(save.write(second), second.size());
    QVERIFY2(save.commit(), qPrintable(save.errorString()));

    QVERIFY(pkunzip.state() == QProcess::NotRunning || pkunzip.waitForFinished(30000));
    QCOMPARE(pkunzipOutput(pkunzip.readAllStandardError()), QString());
    QCOMPARE(pkunzip.exitCode(), 0);
    QCOMPARE(filesUnder(mission), first);
    QFile saved(archive);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), second);
}

// A refused archive's temporary files are removed, though another program
// holds one open a moment (a virus scanner looking at a new file), which
// Windows allows no removal of.
void TestPkunzip::removesATemporaryFileHeldOpenForAMoment()
{
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    const QByteArray one = missionBytes('A');
    QByteArray zip = makeZip({zipFile("B1M1.TIE", one), zipFile("B1M2.TIE", missionBytes('a'))});
    zip[entryDataOffset(zip, 1) + 100] ^= 0x20;
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, zip));

    QProcess pkunzip;
    startSlowly(pkunzip, {QStringLiteral("-o"), archive, mission}, 800);
    QString written;
    QVERIFY(QTest::qWaitFor([&] {
        written = temporaryFileOfSize(mission, one.size());
        return !written.isEmpty() || pkunzip.state() == QProcess::NotRunning;
    }, 30000));
    QVERIFY2(!written.isEmpty(), "pkunzip ended before its first file was written");
    QFile held(written);
    QVERIFY(held.open(QIODevice::ReadOnly));
    // Held past the refusal, which comes after the wait that follows the write.
    QTest::qWait(1300);
    held.close();

    QVERIFY(pkunzip.state() == QProcess::NotRunning || pkunzip.waitForFinished(30000));
    QCOMPARE(pkunzip.exitCode(), 6);
    QCOMPARE(filesUnder(mission), Files{});
}

namespace {

QFile::Permissions readOnly()
{
    return QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
}

#ifdef Q_OS_WIN
DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
}
#endif

} // namespace

// A game folder copied from its CD keeps the read-only mark on every file:
// -o replaces such a file all the same, and the new one can be changed. On
// Windows that mark is the read-only attribute, which Windows' rename
// refuses to replace; Wine replaces it, so the run asks pkunzip.exe to
// refuse as Windows does. On Linux a file's mode never stops a rename in a
// writable folder.
void TestPkunzip::replacesAReadOnlyFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkpath(target));
    const QString readOnlyFile = target + QStringLiteral("/B1M1.TIE");
    QVERIFY(writeFile(readOnlyFile, "from the CD\r\n"));
    QVERIFY(writeFile(target + QStringLiteral("/B1M2.TIE"), "an ordinary file\r\n"));
    QVERIFY(QFile::setPermissions(readOnlyFile, readOnly()));
    QVERIFY(!(QFileInfo(readOnlyFile).permissions() & QFile::WriteOwner));
#ifdef Q_OS_WIN
    QVERIFY(attributesOf(readOnlyFile) & FILE_ATTRIBUTE_READONLY);
#endif
    const QString archive = dir.filePath(QStringLiteral("battle.zip"));
    const QByteArray one = missionBytes('r');
    const QByteArray two = missionBytes('s');
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", one), zipFile("B1M2.TIE", two)})));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PKUNZIP_REFUSE_READ_ONLY"), QStringLiteral("1"));
    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, target}, environment);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesUnder(target), (Files{{QStringLiteral("B1M1.TIE"), one}, {QStringLiteral("B1M2.TIE"), two}}));
    for (const char *name : {"B1M1.TIE", "B1M2.TIE"}) {
        const QString path = target + QLatin1Char('/') + QLatin1String(name);
        QVERIFY2(QFileInfo(path).permissions() & QFile::WriteOwner, name);
#ifdef Q_OS_WIN
        QCOMPARE(attributesOf(path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0ul);
#endif
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadWrite), name);
    }
}

// A file the system will not let pkunzip replace is named as such, not as
// something in the way, and is left as it was. On Windows: a read-only file
// that another program holds open past the retries (clearing the mark does
// not cure that), whose mark comes back. On Linux: another user's file in a
// shared folder (the sticky bit).
void TestPkunzip::tellsAFileItMayNotReplace()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkpath(target));
    const QString refused = target + QStringLiteral("/B1M1.TIE");
    const QByteArray old = "the old mission\r\n";
    QVERIFY(writeFile(refused, old));
    const QString archive = dir.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", missionBytes('n'))})));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
    QVERIFY(QFile::setPermissions(refused, readOnly()));
    environment.insert(QStringLiteral("PKUNZIP_REFUSE_READ_ONLY"), QStringLiteral("1"));
    QFile held(refused);
    QVERIFY(held.open(QIODevice::ReadOnly));
    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, target}, environment);
    held.close();
    const QString separator = QStringLiteral("\\");
#else
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7755)));
    QVERIFY(QFile::setPermissions(archive, QFile::Permissions(0x6644)));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 01777), 0);
    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, target}, environment, RunAs::Nobody);
    if (run.exitCode == NotRunAsNobody)
        QSKIP("pkunzip cannot be run as nobody here");
    const QString separator = QStringLiteral("/");
#endif
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 14, qPrintable(run.errors));
    QVERIFY2(run.errors.startsWith(QStringLiteral("pkunzip: ") + target + separator
                                   + QStringLiteral("B1M1.TIE: no permission to put the file in place (")),
             qPrintable(run.errors));
    QCOMPARE(filesUnder(target), (Files{{QStringLiteral("B1M1.TIE"), old}}));
#ifdef Q_OS_WIN
    QVERIFY(attributesOf(refused) & FILE_ATTRIBUTE_READONLY);
#endif
}

void TestPkunzip::refusesBadArguments()
{
    // In turn: no arguments, no target, an option that leaves one name too few, an unknown option,
    // and one name too many.
    const QList<QStringList> cases = {{}, {QStringLiteral("only.zip")}, {QStringLiteral("-o"), QStringLiteral("a.zip")},
                                      {QStringLiteral("-x"), QStringLiteral("a.zip"), QStringLiteral("t")},
                                      {QStringLiteral("a.zip"), QStringLiteral("t"), QStringLiteral("extra")}};
    for (const QStringList &arguments : cases) {
        QProcess pkunzip;
        pkunzip.start(m_pkunzip, arguments);
        QVERIFY(pkunzip.waitForFinished(20000));
        // Status 2 and not 3, although no archive of these names was made: the command line is
        // judged before the archive is looked for.
        QCOMPARE(pkunzip.exitCode(), 2);
        QVERIFY(pkunzip.readAllStandardError().startsWith("pkunzip: usage: "));
    }
}

// The statuses the installer reads, each documented where a user finds it.
void TestPkunzip::helpListsTheExitStatuses()
{
    QProcess pkunzip;
    pkunzip.start(m_pkunzip, {QStringLiteral("--help")});
    QVERIFY(pkunzip.waitForFinished(20000));
    QCOMPARE(pkunzip.exitCode(), 0);
    const QString help = pkunzipOutput(pkunzip.readAllStandardOutput());
    QVERIFY(help.startsWith(QStringLiteral("usage: pkunzip [-o] ARCHIVE TARGET\n")));
    for (const char *line : {"   0  every file was put in place\n",
                             "   1  partly extracted: some files were put in place, others not\n",
                             "   2  a bad command line\n", "   4  the archive is not a zip archive\n",
                             "   7  a file is encrypted: it needs a password, which pkunzip cannot take\n",
                             "  11  TARGET cannot be written\n",
                             "  14  no file could be put in place, each for its own reason\n",
                             "  15  stopped by a signal\n",
                             "  16  a file's name cannot be made in TARGET (too long, a control character,\n"})
        QVERIFY2(help.contains(QLatin1String(line)), line);
    // The README says the same.
    QFile readme(qEnvironmentVariable("ORRIM_SOURCE_DIR") + QStringLiteral("/tools/pkunzip/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QByteArray documented = readme.readAll();
    for (int status = 0; status <= 16; ++status)
        QVERIFY2(documented.contains("\n| " + QByteArray::number(status) + " | "), qPrintable(QString::number(status)));
}

// The guiless main creates a QCoreApplication, enough for processes and timed waits without a
// display. The moc include has to follow the class, since Q_OBJECT is used in a .cpp file and the
// generated code needs the full definition.
QTEST_GUILESS_MAIN(TestPkunzip)
#include "test_pkunzip.moc"
