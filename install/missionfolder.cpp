/*
 * Lists the subfolders of the install location and sets `path` only when exactly one matches.
 */
#include "install/missionfolder.h"

#include <QDir>
#include <QFileInfo>

MissionFolder findMissionFolder(const QString &installLocation, const QString &workingDir)
{
    // The location and the separator, exactly as the command line joins them.
    const QString parent = installLocation + QDir::separator();
    // The separator already added matters: on Linux an empty location becomes "/", which
    // filePath() returns as is instead of prefixing `workingDir`.
    const QString lookIn = QDir(workingDir).filePath(parent);
    MissionFolder folder;
    folder.locationExists = QFileInfo(lookIn).isDir();
    if (!folder.locationExists)
        return folder;
    const QStringList names = QDir(lookIn).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // Compared by hand, since a case-sensitive disk can hold both "MISSION" and "mission".
        if (name.compare(QStringLiteral("mission"), Qt::CaseInsensitive) == 0)
            folder.candidates << parent + name;
    }
    if (folder.candidates.size() == 1) {
        folder.found = MissionFolder::Found::One;
        // Taking it out leaves `candidates` empty unless several matched.
        folder.path = folder.candidates.takeFirst();
    } else if (folder.candidates.size() > 1) {
        folder.found = MissionFolder::Found::Several;
    }
    return folder;
}
