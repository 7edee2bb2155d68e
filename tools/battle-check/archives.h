#pragma once

#include "common/battleserver.h"
#include "install/battleinstaller.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Where the listed battles' archives are looked for.
struct ArchiveSource {
    enum class Kind { None, Folder, Server };
    Kind kind = Kind::None;
    QString folder;      // Folder: the site folder; archives are in morv/battles/
    BattleServer server; // Server: fetched as the installer fetches them
    // The installer's own limit for an archive's silence.
    std::chrono::milliseconds patience{BattleInstaller::defaultTransferTimeout};
};

// One battle's archive as pkunzip would unpack it.
struct ArchiveReport {
    enum class Outcome {
        Sound,      // every file lands in mission under its own name
        Missing,    // no such file, or the server does not give it
        Refused,    // pkunzip unpacks nothing of it
        Incomplete, // some of its files do not land (skipped entries, names that land as one)
        RefusedOnWindows, // it lands here, but pkunzip.exe unpacks nothing of it: a name
                          // Windows misreads, or a path too long for it
    };

    QString battle;   // "HN1"
    QString location; // the file or URL checked
    Outcome outcome = Outcome::Sound;
    QString problem;          // why it is missing or refused
    QStringList landedNames;  // the names written into mission, in order
    QStringList skipped;      // stored name and why it does not land
    QStringList collisions;   // stored names that land as one file (exact or case twins), and which wins
    // Stored name and why pkunzip.exe, on Windows, refuses the archive for
    // it; here it lands.
    QStringList refusedOnWindows;
};

// Fetches (or opens) and checks one battle's archive.
ArchiveReport checkBattleArchive(const ArchiveSource &source, const QString &code, int number);
