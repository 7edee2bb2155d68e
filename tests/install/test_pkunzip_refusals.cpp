// pkunzip's refusals: archives made by the zip tools members and webmasters
// use, each refused with the reason it must name; and archives too large for
// the target's disk, refused before a byte is written.
#include "pkunzipfixture.h"
#include "support/scratchmount.h"
#include "zipfixture.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include "support/wineunix.h"
#else
#include <sys/statvfs.h>
#endif

namespace {

// What is done to the archive after the tool has made it and before pkunzip sees it. The two
// damages to the data strike the second entry, so B1M1.TIE is still good when B1M2.TIE is refused;
// the last three act on the whole file.
enum class Damage { None, InvalidDeflateBlock, FlipStoredByte, CutInHalf, CutLastByte, ErrorPage };

constexpr int MiB = 1024 * 1024;

} // namespace

// Lets a Damage travel through the test table, which keeps its values as QVariants. It specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Damage)

class TestPkunzipRefusals : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it calls the one ending in _data to fill a table, then the
    // other once for each row. Renaming one without the other leaves the test without its rows.
    void namesTheReason_data();
    void namesTheReason();
    void refusesWhatTheDiskCannotHold_data();
    void refusesWhatTheDiskCannotHold();
    void refusesWhatTheDiskCannotAllocate_data();
    void refusesWhatTheDiskCannotAllocate();
    void saysTheDiskFilledUpWhileWriting();
    void refusesATargetItCannotWrite();
};

// The undamaged rows with status 0 show which methods pkunzip must read, so that a pkunzip
// refusing everything cannot pass. The commands run in a folder holding just the two files and
// must leave battle.zip there.
void TestPkunzipRefusals::namesTheReason_data()
{
    QTest::addColumn<QString>("command"); // makes battle.zip of B1M1.TIE and B1M2.TIE
    QTest::addColumn<Damage>("damage");
    // @ARCHIVE@ stands for the archive's path, which is known only once the temporary folder
    // exists; namesTheReason() puts it in.
    QTest::addColumn<QString>("reason"); // the start of pkunzip's last line; empty: both files unpacked
    // pkunzip's exit code, one for each sort of refusal: 4 not a zip, 5 cut short, 6 damaged, 7
    // encrypted, 8 a method it cannot read.
    QTest::addColumn<int>("status");

    QTest::newRow("zip, deflate") << "zip -q battle.zip B1M1.TIE B1M2.TIE" << Damage::None << "" << 0;
    QTest::newRow("zip, bzip2") << "zip -q -Z bzip2 battle.zip B1M1.TIE B1M2.TIE" << Damage::None << "" << 0;
    // Through a pipe: zip streams its entries (data descriptors) only when it cannot seek back.
    QTest::newRow("zip, streamed") << "zip -q - B1M1.TIE B1M2.TIE | cat > battle.zip" << Damage::None << "" << 0;
    // -fz forces the zip64 fields, which zip would otherwise leave out for files this small.
    QTest::newRow("zip, zip64") << "zip -q -fz battle.zip B1M1.TIE B1M2.TIE" << Damage::None << "" << 0;
    QTest::newRow("7-Zip, LZMA") << "7z a -tzip -mm=LZMA battle.zip B1M1.TIE B1M2.TIE" << Damage::None << "" << 0;
    QTest::newRow("7-Zip, PPMd") << "7z a -tzip -mm=PPMd battle.zip B1M1.TIE B1M2.TIE" << Damage::None << "" << 0;

    QTest::newRow("zip, encrypted")
        << "zip -q -P secret battle.zip B1M1.TIE B1M2.TIE" << Damage::None
        << "pkunzip: B1M1.TIE: encrypted: it needs a password, which pkunzip cannot take; nothing was extracted" << 7;
    QTest::newRow("7-Zip, AES-256")
        << "7z a -tzip -psecret -mem=AES256 battle.zip B1M1.TIE B1M2.TIE" << Damage::None
        << "pkunzip: B1M1.TIE: encrypted: it needs a password, which pkunzip cannot take; nothing was extracted" << 7;
    QTest::newRow("7-Zip, deflate64")
        << "7z a -tzip -mm=Deflate64 battle.zip B1M1.TIE B1M2.TIE" << Damage::None
        << "pkunzip: B1M1.TIE: compressed with deflate64, a method pkunzip cannot read; nothing was extracted" << 8;
    // The first file is sound and only the second is damaged, so "nothing was extracted" also
    // means that B1M1.TIE must not stay behind.
    QTest::newRow("zip, damaged data")
        << "zip -q battle.zip B1M1.TIE B1M2.TIE" << Damage::InvalidDeflateBlock
        << "pkunzip: B1M2.TIE: damaged data (ZIP decompression failed (-3)); nothing was extracted" << 6;
    // With -0 the bytes are stored as they are, so a changed byte still reads without error and
    // only the checksum can tell. The expected text stops where the checksum values would follow,
    // which is why the test compares the start of the line.
    QTest::newRow("zip stored, damaged checksum")
        << "zip -q -0 battle.zip B1M1.TIE B1M2.TIE" << Damage::FlipStoredByte
        << "pkunzip: B1M2.TIE: damaged: its data does not match its checksum or size (ZIP bad CRC: " << 6;
    QTest::newRow("7-Zip, damaged data")
        << "7z a -tzip -mm=Deflate battle.zip B1M1.TIE B1M2.TIE" << Damage::InvalidDeflateBlock
        << "pkunzip: B1M2.TIE: damaged data (ZIP decompression failed (-3)); nothing was extracted" << 6;
    QTest::newRow("zip, cut in half")
        << "zip -q battle.zip B1M1.TIE B1M2.TIE" << Damage::CutInHalf
        << "pkunzip: @ARCHIVE@: cut short: the end of the archive is missing (download it again); "
           "nothing was extracted" << 5;
    // A zip's end record is the last thing in the file, so a single missing byte leaves it
    // incomplete although both files' data are whole.
    QTest::newRow("7-Zip, last byte cut")
        << "7z a -tzip battle.zip B1M1.TIE B1M2.TIE" << Damage::CutLastByte
        << "pkunzip: @ARCHIVE@: cut short: the end of the archive is missing (download it again); "
           "nothing was extracted" << 5;
    QTest::newRow("an error page, not a zip")
        << "zip -q battle.zip B1M1.TIE B1M2.TIE" << Damage::ErrorPage
        << "pkunzip: @ARCHIVE@: not a zip archive; nothing was extracted" << 4;
}

void TestPkunzipRefusals::namesTheReason()
{
    QFETCH(QString, command);
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    QFETCH(int, status);
    // The first word of the command is the tool to look for; for the streamed row, "zip -q - ... |
    // cat > battle.zip", that is zip.
    const QString tool = command.section(QLatin1Char(' '), 0, 0);
    // Made here, not kept: scripts/lib/common.sh installs the tools.
#ifndef Q_OS_WIN
    QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
             qPrintable(tool + QStringLiteral(" is needed to make this test's archive")));
#endif

    QTemporaryDir root;
    const QByteArray one = missionBytes('A');
    const QByteArray two = missionBytes('a');
    QVERIFY(writeFile(root.filePath(QStringLiteral("B1M1.TIE")), one));
    QVERIFY(writeFile(root.filePath(QStringLiteral("B1M2.TIE")), two));
#ifdef Q_OS_WIN
    // The same Linux tools make the archive under Wine, beside the test's folder.
    QString said;
    // The missing-tool check is made in the shell here, since findExecutable() is not asked on
    // Windows. The parentheses put the whole command, pipe included, under one redirect that drops
    // the tool's chatter; the streamed row's own "> battle.zip" inside them still holds.
    const QString made = QStringLiteral("command -v %1 >/dev/null || { echo '%1 is needed to make the archive'; "
                                        "exit 1; }; cd %2 && (%3) >/dev/null")
                             .arg(tool, wineunix::quoted(wineunix::unixPath(root.path())), command);
    QVERIFY2(wineunix::run(made, said), qPrintable(said));
#else
    QProcess make;
    make.setWorkingDirectory(root.path());
    make.setStandardOutputFile(QProcess::nullDevice(), QIODevice::Append);
    // A shell is needed because one row uses a pipe and a redirect, which QProcess does not
    // interpret by itself.
    make.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // False if the shell does not start as well as if it runs past 20 seconds; the exit code is
    // worth reading only after this.
    QVERIFY(make.waitForFinished(20000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
#endif

    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray zip = file.readAll();
    // The damage is done in memory and the file is then written anew, also for Damage::None, so
    // all rows take the same path.
    switch (damage) {
    case Damage::None:
        break;
    // Deflate fills each byte from its lowest bit: bit 0 marks the last block and bits 1 and 2
    // give the type. Or-ing 0x06 sets both type bits and leaves bit 0 alone, so a byte starting
    // 0x05 (last block, type 2) would become 0x07 (last block, type 3).
    case Damage::InvalidDeflateBlock:
        // The first block's type bits set to 3, which deflate reserves.
        zip[entryDataOffset(zip, 1)] = char(zip[entryDataOffset(zip, 1)] | 0x06);
        break;
    case Damage::FlipStoredByte:
        // Flipping a bit with xor changes the byte whatever its value, where setting one might
        // not. The entry must hold more than 100 bytes, or the change would land outside its data.
        zip[entryDataOffset(zip, 1) + 100] = char(zip[entryDataOffset(zip, 1) + 100] ^ 0x20);
        break;
    // The directory at the end goes, but the first entry's header at the start stays, so pkunzip
    // must tell a cut archive from a file that was never a zip.
    case Damage::CutInHalf:
        zip.truncate(zip.size() / 2);
        break;
    case Damage::CutLastByte:
        zip.chop(1);
        break;
    case Damage::ErrorPage:
        zip = "<html><body><h1>404 Not Found</h1></body></html>\n";
        break;
    }
    // The file is emptied first because the new content can be shorter: without resize(0) the old
    // tail, end record included, would stay after it and undo the cut.
    QVERIFY(file.resize(0) && file.seek(0) && file.write(zip) == zip.size());
    // Closing flushes the buffer, so that pkunzip, another process, reads the whole archive.
    file.close();

    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    // A file already in the target, which must come through untouched whether the archive is
    // unpacked or refused.
    QVERIFY(writeFile(mission + QStringLiteral("/OLD.TIE"), "an older battle"));
    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission});

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == status, qPrintable(run.errors));
    if (reason.isEmpty()) {
        // The folder is compared as a whole, so a leftover or missing file fails the row as much
        // as wrong contents do.
        QCOMPARE(filesUnder(mission), (Files{{"OLD.TIE", "an older battle"}, {"B1M1.TIE", one}, {"B1M2.TIE", two}}));
        return;
    }
    reason.replace(QStringLiteral("@ARCHIVE@"), archive);
    QVERIFY2(run.lastError().startsWith(reason), qPrintable(run.errors));
    QCOMPARE(filesUnder(mission), (Files{{"OLD.TIE", "an older battle"}}));
}

// The rule these rows test is: the sizes, each rounded up to whole blocks of 4096 bytes, plus 1
// MiB to spare must not exceed the free space. Status 12 is a refusal for want of room; status 6
// is given where the declared sizes pass that check and the data then prove longer.
void TestPkunzipRefusals::refusesWhatTheDiskCannotHold_data()
{
    QTest::addColumn<int>("diskMiB");
    // An ext4 disk with half its blocks kept for root, and pkunzip run as a
    // user who may not fill them; else a tmpfs, with pkunzip run as this test's user.
    QTest::addColumn<bool>("halfKeptForRoot");
    QTest::addColumn<QList<qsizetype>>("sizes"); // of the files, each a run of one byte that deflates well
    QTest::addColumn<qsizetype>("secondDeclares"); // the size the second file's header states, or -1: its own
    QTest::addColumn<QString>("reason");           // pkunzip's last line; empty: unpacked
    QTest::addColumn<int>("status");

    // Sixty kilobytes of archive that would fill the disk to its last byte.
    QTest::newRow("four 15 MiB files, a 20 MiB disk")
        << 20 << false << QList<qsizetype>{15 * MiB, 15 * MiB, 15 * MiB, 15 * MiB} << qsizetype(-1)
        << "pkunzip: @MISSION@: not enough free space: the files need 62914560 bytes (60.0 MiB) in the disk's "
           "blocks of 4096 bytes and 1.0 MiB to spare, but only 20971520 bytes (20.0 MiB) are free; nothing was extracted" << 12;
    // 2 MiB + 1 MiB + 1 MiB to spare is just the 4 MiB that are free, so the limit itself must be
    // accepted.
    QTest::newRow("exactly 1 MiB to spare") << 4 << false << QList<qsizetype>{2 * MiB, MiB} << qsizetype(-1) << "" << 0;
    // The extra byte costs a whole block: 2097152 + 257 * 4096 = 3149824, and with 1048576 to
    // spare that is 4198400, more than the 4194304 free.
    QTest::newRow("one byte short of 1 MiB to spare")
        << 4 << false << QList<qsizetype>{2 * MiB, MiB + 1} << qsizetype(-1)
        << "pkunzip: @MISSION@: not enough free space: the files need 3149824 bytes (3.0 MiB) in the disk's "
           "blocks of 4096 bytes and 1.0 MiB to spare, but only 4194304 bytes (4.0 MiB) are free; nothing was "
           "extracted" << 12;
    // Declared sizes that fit, with data that would not.
    QTest::newRow("says 1000 bytes, inflates past the disk")
        << 4 << false << QList<qsizetype>{MiB, 8 * MiB} << qsizetype(1000)
        << "pkunzip: B1M2.TIE: holds more data than the 1000 bytes its header declares (a damaged archive); "
           "nothing was extracted" << 6;
    // By its headers this needs 4096 + 2097152 + 1048576 = 3149824 + 1048576 - 1048576 bytes,
    // under the disk's 4194304, so the free-space check lets it through and the limit has to hold
    // while the data inflate.
    QTest::newRow("says 2 MiB, inflates past the disk")
        << 4 << false << QList<qsizetype>{4096, 8 * MiB} << qsizetype(2 * MiB)
        << "pkunzip: B1M2.TIE: holds more data than the 2097152 bytes its header declares (a damaged archive); "
           "nothing was extracted" << 6;
    // Only what the user may fill counts, not the blocks kept for root.
    QTest::newRow("half kept for root, the files fit only root's half")
        << 32 << true << QList<qsizetype>{12 * MiB, 8 * MiB} << qsizetype(-1)
        << "pkunzip: @MISSION@: not enough free space: the files need 20971520 bytes (20.0 MiB) in the disk's "
           "blocks of 4096 bytes and 1.0 MiB to spare, but only @USERFREE@ are free; nothing was extracted" << 12;
    // With the spare 1 MiB these need 9 MiB, well inside the user's share of about 16 MiB; the row
    // above needs 21 MiB, which only root's free space could hold.
    QTest::newRow("half kept for root, the files fit the user's half")
        << 32 << true << QList<qsizetype>{4 * MiB, 4 * MiB} << qsizetype(-1) << "" << 0;
}

void TestPkunzipRefusals::refusesWhatTheDiskCannotHold()
{
    QFETCH(int, diskMiB);
    QFETCH(bool, halfKeptForRoot);
    QFETCH(QList<qsizetype>, sizes);
    QFETCH(qsizetype, secondDeclares);
    QFETCH(QString, reason);
    QFETCH(int, status);

    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    // Declared after root, so it is destroyed before it and the temporary folder is removed last.
    std::unique_ptr<ScratchMount> disk;
    if (!halfKeptForRoot) {
        disk = std::make_unique<ScratchMount>(ScratchMount::Kind::SmallDisk, mission, diskMiB);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk->error()));
    } else {
        // Unlike the small disk, a failed mount does not end the row here: where it can, the test
        // goes on below with made-up free-space figures.
        disk = std::make_unique<ScratchMount>(ScratchMount::Kind::HalfKeptForRoot, mission, diskMiB);
    }

    QList<ZipEntry> entries;
    Files battle;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QByteArray name = "B1M" + QByteArray::number(i + 1) + ".TIE";
        entries << zipFile(name, QByteArray(sizes[i], char('A' + i)));
        battle.insert(QString::fromLatin1(name), entries.last().data);
    }
    QByteArray zip = makeZip(entries);
    // Only the stated size of the second entry is changed, after the archive is built; its
    // compressed data still inflate to the full length.
    if (secondDeclares >= 0)
        declareSize(zip, 1, quint32(secondDeclares));
    // The archive lies beside the mounted folder, not in it, so it takes none of the space being
    // measured.
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, zip));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    RunAs user = RunAs::ThisUser;
    if (halfKeptForRoot) {
        quint64 free = 0;
        quint64 userFree = 0;
        if (disk->mounted()) {
            // Nobody reads the archive beside the disk and writes into it.
            QVERIFY(QFile::setPermissions(root.path(), QFile::Permissions(0x7755)));
            // Qt's permission digits are hexadecimal and stand for owner, current user, group and
            // others. The last 4 gives others read access; the folder above needs 5 so that they
            // can also pass through it, as a QTemporaryDir is private to its owner.
            QVERIFY(QFile::setPermissions(archive, QFile::Permissions(0x6644)));
            QVERIFY(QFile::setPermissions(mission, QFile::Permissions(0x7777)));
#ifdef Q_OS_WIN
            // Wine runs pkunzip.exe as root here, who may fill root's half:
            // only the space Windows tells the caller is free may count, which
            // Wine gives in whole 4 KiB clusters; root's free space is Linux's.
            QString said;
            QVERIFY2(wineunix::run(QStringLiteral("stat -f -c '%f %S' ")
                                       + wineunix::quoted(wineunix::unixPath(mission)), said),
                     qPrintable(said));
            const QStringList blocks = said.split(QLatin1Char(' '));
            // Checked before the two fields are read by index, as output of another shape would
            // make at() fail.
            QCOMPARE(blocks.size(), 2);
            free = blocks.at(0).toULongLong() * blocks.at(1).toULongLong();
            ULARGE_INTEGER toCaller{};
            QVERIFY(GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(mission).utf16()),
                                        &toCaller, nullptr, nullptr));
            userFree = toCaller.QuadPart;
#else
            // Root may fill the reserved blocks, so pkunzip has to run as somebody else for the
            // reserve to count.
            user = RunAs::Nobody;
            struct statvfs space {};
            QCOMPARE(::statvfs(QFile::encodeName(mission).constData(), &space), 0);
            // f_bfree counts all free blocks and f_bavail only those open to ordinary users, both
            // in units of f_frsize. The gap between them is the reserve these rows rest on.
            free = quint64(space.f_bfree) * space.f_frsize;
            userFree = quint64(space.f_bavail) * space.f_frsize;
#endif
        } else {
#ifdef Q_OS_WIN
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 image here (%1), and pkunzip.exe cannot be given "
                                            "the free-space figures of one")
                                 .arg(disk->error())));
#endif
            qInfo("cannot mount an ext4 image here (%s): pkunzip is given the free-space figures of one instead",
                  qPrintable(disk->error()));
            // With no real disk the figures are exact: 32 MiB gives 33554432 bytes free and
            // 16777216 for the user.
            free = quint64(diskMiB) * MiB;
            userFree = free / 2;
#ifndef Q_OS_WIN
            // The preloaded library is loaded ahead of pkunzip's own and takes its figures from
            // the next variable, as total and user's free bytes: "33554432,16777216" for a 32 MiB
            // disk.
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FREE_SPACE_FIGURES));
            environment.insert(QStringLiteral("ORRIM_FREE_SPACE"), QStringLiteral("%1,%2").arg(free).arg(userFree));
            // AddressSanitizer stops a program when another library is loaded before its runtime,
            // as a preloaded one is; this turns that check off. The option is appended after a
            // colon to keep those already set.
            environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS"))
                                                                   + QStringLiteral(":verify_asan_link_order=0"));
#endif
        }
        // The row stands where the two readings part: root's free space
        // holds the files, the user's only when they are meant to fit.
        quint64 needed = MiB;
        // The plain sizes are enough here, without rounding to blocks, because the rows kept for
        // root use whole MiB.
        for (const qsizetype size : sizes)
            needed += quint64(size);
        QVERIFY2(needed <= free, qPrintable(QStringLiteral("%1 bytes free").arg(free)));
        // An ext4 disk loses some space to its own tables, so the real figures are not round. If
        // they drift so far that a row no longer tells the two readings apart, it fails here with
        // the figure instead of passing for the wrong reason.
        QVERIFY2((needed > userFree) == !reason.isEmpty(), qPrintable(QStringLiteral("%1 bytes free").arg(userFree)));
        reason.replace(QStringLiteral("@USERFREE@"),
                       QStringLiteral("%1 bytes (%2 MiB)").arg(userFree).arg(double(userFree) / MiB, 0, 'f', 1));
    }

    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission}, environment, user);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == status, qPrintable(run.errors));
    if (reason.isEmpty()) {
        QCOMPARE(filesUnder(mission), battle);
        return;
    }
    // Shows that the archive itself is tiny beside what it holds, so its own size could not have
    // been the ground for refusing it.
    QVERIFY2(zip.size() < 100 * 1024, qPrintable(QString::number(zip.size())));
    QCOMPARE(run.lastError(), reason.replace(QStringLiteral("@MISSION@"), mission));
    QCOMPARE(filesUnder(mission), Files{});
}

// Here the sizes add up to little, and it is the blocks or the count of files that run out.
void TestPkunzipRefusals::refusesWhatTheDiskCannotAllocate_data()
{
    QTest::addColumn<int>("diskMiB");
    QTest::addColumn<int>("diskFiles"); // the most files the disk holds; 0: as many as tmpfs allows
    QTest::addColumn<int>("files");     // how many files of `size` bytes the archive holds
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reason"); // pkunzip's last line; empty: unpacked
    QTest::addColumn<int>("status");

    // tmpfs gives each file whole 4 KiB pages.
    QTest::newRow("100,000 one-byte files, an 8 MiB disk")
        << 8 << 0 << 100000 << 1
        << "pkunzip: @MISSION@: not enough free space: the files need 409600000 bytes (390.6 MiB) in the disk's "
           "blocks of 4096 bytes and 1.0 MiB to spare, but only 8388608 bytes (8.0 MiB) are free; nothing was "
           "extracted" << 12;
    // The contents are 300 bytes in all, but 300 * 4096 = 1228800, and with 1048576 to spare that
    // is 2277376, more than the 2097152 free.
    QTest::newRow("300 one-byte files, a 2 MiB disk")
        << 2 << 0 << 300 << 1
        << "pkunzip: @MISSION@: not enough free space: the files need 1228800 bytes (1.2 MiB) in the disk's "
           "blocks of 4096 bytes and 1.0 MiB to spare, but only 2097152 bytes (2.0 MiB) are free; nothing was "
           "extracted" << 12;
    // 200 * 4096 + 1048576 = 1867776, which fits in 2097152.
    QTest::newRow("200 one-byte files, a 2 MiB disk") << 2 << 0 << 200 << 1 << "" << 0;
    // The folder itself takes one of the disk's files, and pkunzip's mark another while it works.
    QTest::newRow("1,000 empty files, a disk for 1,000 files")
        << 16 << 1000 << 1000 << 0
        << "pkunzip: @MISSION@: not enough room for the files: the archive holds 1000 files and pkunzip needs one "
           "more while it works, but the disk can take only 999 more; nothing was extracted" << 12;
    // 999 files and the mark make 1000, one more than the 999 the disk can still take; empty files
    // need no blocks, so only the count can refuse them.
    QTest::newRow("999 empty files, a disk for 1,000 files")
        << 16 << 1000 << 999 << 0
        << "pkunzip: @MISSION@: not enough room for the files: the archive holds 999 files and pkunzip needs one "
           "more while it works, but the disk can take only 999 more; nothing was extracted" << 12;
    // 998 files and the mark make 999, which is just what is left.
    QTest::newRow("998 empty files, a disk for 1,000 files") << 16 << 1000 << 998 << 0 << "" << 0;
}

// Refused before a byte is written: the check counts what the disk
// allocates, not only the sizes the archive declares.
void TestPkunzipRefusals::refusesWhatTheDiskCannotAllocate()
{
    QFETCH(int, diskMiB);
    QFETCH(int, diskFiles);
    QFETCH(int, files);
    QFETCH(int, size);
    QFETCH(QString, reason);
    QFETCH(int, status);
#ifdef Q_OS_WIN
    // Only the rows with a limit on files are skipped; those about blocks run on Windows too.
    if (diskFiles > 0)
        QSKIP("Windows tells no count of the files a disk can still hold");
#endif
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    ScratchMount disk(ScratchMount::Kind::SmallDisk, mission, diskMiB, diskFiles);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));

    QList<ZipEntry> entries;
    Files battle;
    for (int i = 0; i < files; ++i) {
        const QByteArray name = "M" + QByteArray::number(i) + ".TIE";
        entries << zipFile(name, QByteArray(size, 'x'));
        battle.insert(QString::fromLatin1(name), entries.last().data);
    }
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip(entries)));

    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == status, qPrintable(run.errors));
    if (reason.isEmpty()) {
        // The counts are compared first, so that a shortfall among hundreds of files shows as two
        // numbers.
        QCOMPARE(filesUnder(mission).size(), battle.size());
        QCOMPARE(filesUnder(mission), battle);
        return;
    }
    QCOMPARE(run.lastError(), reason.replace(QStringLiteral("@MISSION@"), mission));
    QCOMPARE(filesUnder(mission), Files{});
}

// The disk fills up (another program writes to it) after the check: the
// member is told the disk is full, not that a file "cannot be written", and
// nothing is left.
void TestPkunzipRefusals::saysTheDiskFilledUpWhileWriting()
{
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    // Two files of 1 MiB and 1 MiB to spare need 3 MiB of these 4, so the check at the start
    // passes and the failure can only come later.
    ScratchMount disk(ScratchMount::Kind::SmallDisk, mission, 4);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
    const QByteArray first(MiB, 'A');
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", first), zipFile("B1M2.TIE", QByteArray(MiB, 'B'))})));

    QProcess pkunzip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test needs a gap between the first file's end and the second's in which to fill the
    // disk, and relies on this delay for it.
    environment.insert(QStringLiteral("PKUNZIP_DELAY_MS"), QStringLiteral("700"));
    pkunzip.setProcessEnvironment(environment);
    // Started directly, not through runPkunzip(), because the test has to act while pkunzip is
    // still running.
    pkunzip.start(pkunzipPath(), {QStringLiteral("-o"), archive, mission});
    // Its first file written whole, the rest of the disk is filled.
    QVERIFY(QTest::qWaitFor([&] {
        // The files being unpacked have names starting with a dot, which the listing leaves out
        // unless QDir::Hidden is given.
        for (const QFileInfo &entry : QDir(mission).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (entry.fileName().startsWith(QStringLiteral(".pkunzip-")) && entry.size() == first.size())
                return true;
        }
        // An early end also stops the wait, rather than letting it run its 30 seconds; the check
        // after it then turns that into a failure with its own message.
        return pkunzip.state() == QProcess::NotRunning;
    }, 30000));
    QVERIFY2(pkunzip.state() != QProcess::NotRunning, "pkunzip ended before its first file was written");
    QFile filler(mission + QStringLiteral("/FILLER"));
    // Unbuffered, so that each write reaches the disk at once and a full disk shows in its result;
    // a buffer would accept bytes that no longer fit.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'f');
    // Ends at the first write that fails or falls short, when the disk has no room left.
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();

    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended.
    QVERIFY(pkunzip.state() == QProcess::NotRunning || pkunzip.waitForFinished(30000));
    const QString errors = pkunzipOutput(pkunzip.readAllStandardError());
    QVERIFY2(pkunzip.exitCode() == 12, qPrintable(errors));
#ifdef Q_OS_WIN
    // Wine's words for a full disk.
    const QString why = QStringLiteral("Disk full");
#else
    const QString why = QStringLiteral("No space left on device");
#endif
    // All of the error output is compared, newline included, so a second message would fail the
    // test too.
    QCOMPARE(errors, QStringLiteral("pkunzip: B1M2.TIE: the disk filled up while writing it into ") + mission
                         + QStringLiteral(" (") + why + QStringLiteral("); nothing was extracted\n"));
    const Files left = filesUnder(mission);
    // FILLER alone may remain: the first file, though written whole, must be gone together with
    // the unfinished second.
    QCOMPARE(left.keys(), QStringList{QStringLiteral("FILLER")});
}

// Root may write into any folder, but not onto a read-only disk.
void TestPkunzipRefusals::refusesATargetItCannotWrite()
{
    QTemporaryDir root;
    const QString mission = root.filePath(QStringLiteral("mission"));
    QVERIFY(QDir().mkdir(mission));
    ScratchMount disk(ScratchMount::Kind::ReadOnlyDisk, mission);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a read-only file system here: ") + disk.error()));
    const QString archive = root.filePath(QStringLiteral("battle.zip"));
    QVERIFY(writeFile(archive, makeZip({zipFile("B1M1.TIE", missionBytes('A'))})));

    const PkunzipRun run = runPkunzip({QStringLiteral("-o"), archive, mission});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 11);
#ifdef Q_OS_WIN
    // Wine's words for a read-only disk.
    const QString why = QStringLiteral("Access denied");
#else
    const QString why = QStringLiteral("Read-only file system");
#endif
    // The system's own reason must appear in the message, so the wording differs between the
    // platforms.
    QCOMPARE(run.errors, QStringLiteral("pkunzip: ") + mission + QStringLiteral(": cannot write into this folder (")
                             + why + QStringLiteral("); nothing was extracted\n"));
}

// The guiless form runs on a QCoreApplication and needs no display. The moc file is included after
// it because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPkunzipRefusals)
#include "test_pkunzip_refusals.moc"
