// The archive check that pkunzip and battle-check share: what each entry
// becomes, the names that land in the target, and the archive's refusal.
#include "zipfixture.h"

#include "tools/pkunzip/archivecheck.h"
#include "tools/pkunzip/archivereader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using pkunzip::CheckDepth;
using pkunzip::Problem;

namespace {

// One entry's verdict in a line: stored name, what it becomes, problem.
QString verdict(const pkunzip::EntryCheck &entry)
{
    // The line grows in the order name, kind, collision, reason, and the expected strings in
    // judgesEachEntry() depend on that order.
    QString text = QString::fromStdString(entry.storedName) + QStringLiteral(" -> ");
    switch (entry.kind) {
    case pkunzip::EntryKind::Folder:
        text += QStringLiteral("folder, dropped");
        break;
    case pkunzip::EntryKind::Link:
        text += QStringLiteral("link");
        break;
    case pkunzip::EntryKind::Special:
        text += QStringLiteral("special");
        break;
    case pkunzip::EntryKind::File:
        // missionName is optional: a file entry whose stored name leaves nothing usable, such as
        // "sub/..", has none and reads "(no name)".
        text += entry.missionName ? QString::fromStdString(*entry.missionName) : QStringLiteral("(no name)");
        break;
    }
    // Collision and problem are added whatever the kind. So a link reads "up -> link" and then its
    // reason, "a link, not a file: skipped", after a further colon.
    if (entry.collides)
        text += QStringLiteral(", collides");
    if (entry.problem != Problem::None)
        text += QStringLiteral(": ") + QString::fromStdString(entry.reason);
    return text;
}

QString writeArchive(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("battle.zip"));
    QFile file(path);
    // A short write counts as a failure like a failed open, so a half-written archive is not
    // judged as if it were the intended one. The caller then gets an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

// QFETCH and addColumn carry these enums in a QVariant, which needs them declared as metatypes.
// The macro must stand at global scope, hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(CheckDepth)
Q_DECLARE_METATYPE(Problem)

class TestArchiveCheck : public QObject {
    Q_OBJECT

private slots:
    void judgesEachEntry();
    // QtTest runs a slot ending in _data first, to fill the rows, and then the slot of the same
    // name once for each row.
    void findsDamage_data();
    void findsDamage();
    void keepsLibarchivesWordsToOneLine_data();
    void keepsLibarchivesWordsToOneLine();
};

void TestArchiveCheck::judgesEachEntry()
{
    QTemporaryDir dir;
    const QString path = writeArchive(
        dir, makeZip({zipFolder("MISSION/"), zipFile("MISSION/B1M1.TIE", QByteArray(1000, 'a')),
                      zipFile("MISSION/..\\B1M2.TIE", QByteArray(200, 'b')), zipLink("up", "../.."),
                      zipFile("OTHER/B1M1.TIE", QByteArray(30, 'c')), zipFile("sub/..", "x"),
                      zipFile("readme.txt", "")}));
    const pkunzip::ArchiveCheck check = pkunzip::checkArchive(path.toStdString());
    QFile archive(path);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    // As stored, on every system: a "\\" is no separator in a name with a "/".
    QVERIFY(archive.readAll().contains("MISSION/..\\B1M2.TIE"));

    QStringList verdicts;
    for (const pkunzip::EntryCheck &entry : check.entries)
        verdicts << verdict(entry);
    // The second B1M1.TIE collides although it lies in another folder, because the folder part is
    // dropped and both would land under one name.
    QCOMPARE(verdicts, (QStringList{"MISSION/ -> folder, dropped", "MISSION/B1M1.TIE -> B1M1.TIE",
                                    "MISSION/..\\B1M2.TIE -> B1M2.TIE", "up -> link: a link, not a file: skipped",
                                    "OTHER/B1M1.TIE -> B1M1.TIE, collides",
                                    "sub/.. -> (no name): unusable file name: it names no file",
                                    "readme.txt -> readme.txt"}));
    QCOMPARE(check.entries.at(1).method, std::string("deflation"));
    QCOMPARE(check.entries.at(1).declaredSize, std::optional<std::uint64_t>(1000));
    // 1000 + 200 + 30 = 1230: the colliding file counts, while the link and the one byte of
    // "sub/.." do not.
    QCOMPARE(check.declaredTotal, std::uint64_t(1230));
    // The archive itself has no problem here. The refusal below comes from one of its entries.
    QCOMPARE(check.problem, Problem::None);
    // The unusable name refuses it: no battle is half installed.
    QCOMPARE(check.refusal(), std::string("sub/..: unusable file name: it names no file"));
}

void TestArchiveCheck::findsDamage_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<CheckDepth>("depth");
    QTest::addColumn<Problem>("archiveProblem");
    QTest::addColumn<QString>("refusal"); // the start of it

    const QByteArray stored =
        makeZip({zipFile("B1M1.TIE", QByteArray(5000, 'a')), zipFile("B1M2.TIE", QByteArray(5000, 'b'))}, false);
    QByteArray flipped = stored;
    // One 'b' of the second file becomes 'x'. The length stays 5000, so the checksum alone no
    // longer fits.
    flipped[entryDataOffset(stored, 1) + 4000] = 'x';
    QByteArray oversized = stored;
    // The first header now claims 100 bytes where 5000 follow.
    declareSize(oversized, 0, 100);

    // The header check reads no stored or deflated data: the checksum and
    // the true size show only in the data, which pkunzip reads once, while
    // extracting.
    QTest::newRow("bad checksum, headers") << flipped << CheckDepth::Headers << Problem::None << "";
    // The expected text stops after "bad CRC" because findsDamage() compares the start only; the
    // checksums that follow need not be known.
    QTest::newRow("bad checksum, data")
        << flipped << CheckDepth::Data << Problem::None
        << "B1M2.TIE: damaged: its data does not match its checksum or size (ZIP bad CRC";
    QTest::newRow("past its declared size, headers") << oversized << CheckDepth::Headers << Problem::None << "";
    QTest::newRow("past its declared size, data")
        << oversized << CheckDepth::Data << Problem::None
        << "B1M1.TIE: holds more data than the 100 bytes its header declares (a damaged archive)";
    // A zip ends with a record of at least 22 bytes, so losing 10 bytes breaks that record while
    // both files' data stay whole.
    QTest::newRow("cut short")
        << stored.left(stored.size() - 10) << CheckDepth::Headers << Problem::Truncated
        << "cut short: the end of the archive is missing (download it again)";
    // Only the end record: an archive, not a damaged one, with nothing in it.
    QTest::newRow("no entries at all") << makeZip({}) << CheckDepth::Headers << Problem::None << "";
    QTest::newRow("not a zip") << QByteArray("<html>Not Found</html>") << CheckDepth::Headers << Problem::NotZip
                               << "not a zip archive";
    // Method 77 has no name: its number is what a member can look up.
    QTest::newRow("a method without a name")
        << withEntryField(stored, 10, 8, 77) << CheckDepth::Headers << Problem::None
        << "B1M1.TIE: compressed with method 77, a method pkunzip cannot read";
    // A zip keeps the method at offset 10 of the central header and at offset 8 of the local one;
    // both have to agree.
    QTest::newRow("a method with a name")
        << withEntryField(stored, 10, 8, 6) << CheckDepth::Headers << Problem::None
        << "B1M1.TIE: compressed with implode, a method pkunzip cannot read";
}

void TestArchiveCheck::findsDamage()
{
    QFETCH(QByteArray, zip);
    QFETCH(CheckDepth, depth);
    QFETCH(Problem, archiveProblem);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    // The temporary folder must outlive this call, since the archive is read from it.
    const pkunzip::ArchiveCheck check = pkunzip::checkArchive(writeArchive(dir, zip).toStdString(), depth);
    QCOMPARE(check.problem, archiveProblem);
    // refused() and refusal() must agree: a refused archive has a reason, an accepted one has
    // none.
    QCOMPARE(check.refused(), !refusal.isEmpty());
    const QString got = QString::fromStdString(check.refusal());
    // Every text starts with an empty string, so startsWith() alone would let an unexpected
    // refusal pass in the rows that expect none. Comparing the two isEmpty() results closes that
    // gap.
    QVERIFY2(got.startsWith(refusal) && got.isEmpty() == refusal.isEmpty(), qPrintable(got));
}

void TestArchiveCheck::keepsLibarchivesWordsToOneLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");
    QTest::newRow("one line") << "ZIP bad CRC: 0x1 should be 0x2" << "ZIP bad CRC: 0x1 should be 0x2";
    QTest::newRow("two lines") << "Truncated ZIP file data.\nSecond cause" << "Truncated ZIP file data; Second cause";
    // The CR goes with its LF, the indent and the last full stop are dropped, and the closing
    // break adds no empty part: "first; second".
    QTest::newRow("CR LF, indented") << "first\r\n  second.\r\n" << "first; second";
    // With no words left there is still a text to show.
    QTest::newRow("only breaks") << "\n\n" << "unknown error";
}

void TestArchiveCheck::keepsLibarchivesWordsToOneLine()
{
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(pkunzip::oneSentence(message.toStdString())), line);
}

// The guiless main makes a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestArchiveCheck)
#include "test_archivecheck.moc"
