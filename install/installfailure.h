#pragma once

#include "install/downloadoutcome.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// What a member reads when an installation fails: a short text that fits the
// status line's two lines, and the whole account (the battle, what went
// wrong, what to do, what became of the mission folder) for the message box
// and the status line's tooltip.
struct InstallFailure {
    QString status;  // "Error: battle not found."
    QString message;
};

// Each one names the battle as the confirmation does: "UM #2".
namespace installfailure {

// A count with the grouping members read: "1,234,567".
QString countText(qint64 count);

// The download of the battle's archive, to be saved as `archivePath` in the
// program's folder `folder`, ended as `outcome` tells, short of a whole body.
InstallFailure downloadFailed(const QString &battle, const DownloadOutcome &outcome, const QString &archivePath,
                              const QString &folder);

// `archivePath` could not be written in the program's folder `folder`.
InstallFailure notSaved(const QString &battle, const QString &archivePath, const QString &folder, qint64 size,
                        const QString &reason);

InstallFailure noMissionFolder(const QString &battle, const QString &location, bool locationExists);
InstallFailure severalMissionFolders(const QString &battle, const QString &location, const QStringList &folders);

InstallFailure extractorNotStarted(const QString &battle, const QString &program, const QString &reason,
                                   const QString &archivePath);

// How the extractor ended, as it told it.
struct ExtractorOutcome {
    bool crashed = false;
    int exitCode = 0;
    QStringList placed; // the files it named on its standard output as put in place
    QStringList errors; // its standard error, one line each
};
// The outcome of an extractor that did not put every file in place into `mission`.
InstallFailure extractorFailed(const QString &battle, const QString &mission, const QString &archivePath,
                               const ExtractorOutcome &outcome);

} // namespace installfailure
