// battle-check's verdict on one battle's archive, on any bytes: the input is
// a site folder's morv/battles/HN1.zip. The report must hold together (a
// sound archive lands files and skips none, a refused one lands none and
// says why), and it must match what pkunzip then does with the same archive:
// nothing lands from a refused one, a sound one lands exactly the names
// reported, what pkunzip refuses is refused, and no file lands under a name
// the report does not give.
//
// Disk use: every file the extractor writes is capped by RLIMIT_FSIZE, so a
// highly compressed entry fails its write instead of filling the disk.

#include "fuzz/finding.h"
#include "fuzz/scratchfolder.h"

#include "tools/battle-check/archives.h"
#include "tools/pkunzip/exitstatus.h"
#include "tools/pkunzip/extractor.h"

#include <QFile>
#include <QSet>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using scratchfolder::baseDir;
using scratchfolder::startDir;

void checkReport(const ArchiveReport &report)
{
    using Outcome = ArchiveReport::Outcome;
    fuzzExpect(report.outcome != Outcome::Missing, "an archive that is there reported missing");
    const bool anyLoss = !report.skipped.isEmpty() || !report.collisions.isEmpty();
    switch (report.outcome) {
    case Outcome::Sound:
        fuzzExpect(!report.landedNames.isEmpty(), "sound, with no file landing");
        fuzzExpect(!anyLoss && report.refusedOnWindows.isEmpty(),
                   "sound, with a file skipped, colliding or refused on Windows");
        fuzzExpect(report.problem.isEmpty(), "sound, with a problem");
        break;
    case Outcome::Refused:
        fuzzExpect(!report.problem.isEmpty(), "refused without a reason");
        fuzzExpect(report.landedNames.isEmpty(), "refused, with files landing");
        break;
    case Outcome::Incomplete:
        fuzzExpect(anyLoss, "incomplete, with nothing skipped or colliding");
        fuzzExpect(!report.landedNames.isEmpty(), "incomplete, with no file landing");
        break;
    case Outcome::RefusedOnWindows:
        fuzzExpect(!report.refusedOnWindows.isEmpty(), "refused on Windows, with no name refused there");
        fuzzExpect(!report.landedNames.isEmpty(), "refused on Windows, with no file landing here");
        break;
    case Outcome::Missing:
        break;
    }
    QSet<QString> seen;
    for (const QString &name : report.landedNames) {
        fuzzExpect(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."),
                   "an empty or dot name landing");
        fuzzExpect(!name.contains(QLatin1Char('/')) && !name.contains(QChar(0)), "a landing name with a separator");
        fuzzExpect(!seen.contains(name), "a landing name reported twice");
        seen.insert(name);
    }
}

// A name the report shows as it is: UTF-8 without a character that would
// break its line (those it shows escaped).
std::optional<QString> plainName(const std::string &bytes)
{
    const QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() != QByteArray::fromStdString(bytes))
        return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x85 || c.unicode() == 0x2028
            || c.unicode() == 0x2029)
            return std::nullopt;
    return name;
}

void checkAgainstExtraction(const ArchiveReport &report, const fs::path &target, int status)
{
    using pkunzip::ExitStatus;
    using Outcome = ArchiveReport::Outcome;
    QSet<QString> landed;
    qsizetype landedCount = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(target)) {
        ++landedCount;
        if (const auto name = plainName(entry.path().filename().string()))
            landed.insert(*name);
    }
    const QSet<QString> reported(report.landedNames.cbegin(), report.landedNames.cend());
    fuzzExpect(reported.contains(landed), "pkunzip wrote a file under a name battle-check does not report");
    fuzzExpect(landedCount <= reported.size(), "pkunzip wrote more files than battle-check reports");
    const bool placed = status == pkunzip::code(ExitStatus::Extracted)
                        || status == pkunzip::code(ExitStatus::PartlyExtracted);
    if (report.outcome == Outcome::Refused)
        fuzzExpect(!placed && landed.isEmpty(), "battle-check refuses an archive that pkunzip unpacks");
    // What pkunzip refuses for the archive's own sake, battle-check refuses too.
    const bool archiveRefused = status >= pkunzip::code(ExitStatus::NotZip)
                                && status <= pkunzip::code(ExitStatus::NoFiles);
    if (archiveRefused)
        fuzzExpect(report.outcome == Outcome::Refused, "pkunzip refuses an archive that battle-check does not");
    if (report.outcome == Outcome::Sound) {
        // The disk may still stop it (the write cap here); nothing else may.
        fuzzExpect(status == pkunzip::code(ExitStatus::Extracted) || status == pkunzip::code(ExitStatus::NoRoom)
                       || status == pkunzip::code(ExitStatus::WriteFailed),
                   "battle-check calls an archive sound that pkunzip does not unpack whole");
        if (status == pkunzip::code(ExitStatus::Extracted)) {
            fuzzExpect(landedCount == reported.size(), "a sound archive lands other files than battle-check reports");
            // A backslash is a separator in a stored name: one in a reported
            // name is an escape.
            for (const QString &name : reported)
                fuzzExpect(landed.contains(name) || name.contains(QLatin1Char('\\')),
                           "a sound archive lands other files than battle-check reports");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    scratchfolder::make("fuzz_archivelisting");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fs::path site = baseDir / "site";
    const fs::path battles = site / "morv" / "battles";
    const fs::path archivePath = battles / "HN1.zip";
    const fs::path target = baseDir / "mission";
    fs::create_directories(battles);
    fs::create_directories(target);
    {
        std::ofstream out(archivePath, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
        if (!out)
            fuzzFinding("cannot write the archive");
    }

    ArchiveSource source;
    source.kind = ArchiveSource::Kind::Folder;
    source.folder = QFile::decodeName(QByteArray::fromStdString(site.string()));
    const ArchiveReport report = checkBattleArchive(source, QStringLiteral("HN"), 1);
    checkReport(report);

    ExtractRequest request;
    request.archivePath = archivePath.string();
    request.targetDir = target.string();
    request.overwrite = true;
    checkAgainstExtraction(report, target, extractArchive(request));

    fs::remove_all(site);
    fs::remove_all(target);
    return 0;
}
