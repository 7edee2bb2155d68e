#pragma once

#include <QString>
#include <QStringList>

// The mission folder of an install location, found as Windows and DOSBox
// find it: a folder named "mission" in any letter case, as the game's own
// installer may have made it ("MISSION").
struct MissionFolder {
    enum class Found {
        One,     // `path` is the folder to unpack into
        None,    // no such folder
        Several, // `candidates` holds each of them, in name order
    };
    Found found = Found::None;
    QString path;
    QStringList candidates;
    bool locationExists = false; // the install location itself is a folder
};

// The install location is taken as typed, as the extractor's command line
// "<location>/mission" names it: an empty one is the root folder, a relative
// one is found from `workingDir`, the extractor's working folder. The paths
// found start with the location as typed.
MissionFolder findMissionFolder(const QString &installLocation, const QString &workingDir);
