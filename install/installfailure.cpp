/*
 * Turns the failure of an install, at whichever stage it came, into an InstallFailure: a short
 * status text and an account in paragraphs that says what happened, what to do, and what state the
 * mission folder is in. BattleInstaller calls the builder that fits the stage and sends the result
 * out through failed(). The builders keep no state and work from their arguments alone. They end
 * in failure(), which drops empty paragraphs, so an optional part can be passed as an empty string
 * without a test. A download that could not be written is handed on to notSaved(), which the
 * installer also calls itself when the commit fails.
 */
#include "install/installfailure.h"

#include "tools/pkunzip/exitstatus.h"

#include <QDir>
#include <QLocale>

namespace installfailure {
namespace {

// True only while the extractor has not run. Once it has, the accounts use unchangedFolder() or
// placedFiles(), which name the folder.
const QString untouched = QStringLiteral("Nothing was unpacked: the mission folder is unchanged.");
// Left without a full stop: each use goes on with ": " and the reason, or closes the sentence
// itself.
const QString askTheClub = QStringLiteral("Tell the club's webmaster");
// Unfinished in the same way, but worded to follow another sentence, such as "Install the battle
// again. ".
const QString thenAskTheClub = QStringLiteral("If this happens again, tell the club's webmaster");

// Paragraphs of the account, the empty ones left out.
InstallFailure failure(const QString &status, const QStringList &paragraphs)
{
    // Joining an empty paragraph would leave a gap of four line breaks. With the filter, "A", ""
    // and "B" give "A", one blank line, then "B", in the order passed.
    QStringList kept;
    for (const QString &paragraph : paragraphs) {
        if (!paragraph.isEmpty())
            kept << paragraph;
    }
    // The prefix is added here and nowhere else, so callers pass the status in lower case with its
    // own full stop: "disk full." becomes "Error: disk full.".
    return {QStringLiteral("Error: ") + status, kept.join(QStringLiteral("\n\n"))};
}

// The reason continues the sentence after the colon, so it starts in lower case and brings its own
// full stop: "UM #2" with "its archive is damaged." reads "UM #2 could not be installed: its
// archive is damaged."
QString cannotInstall(const QString &battle, const QString &reason)
{
    return battle + QStringLiteral(" could not be installed: ") + reason;
}

// For display only: turns "/" into "\" on Windows and changes nothing on other systems.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A reason the system gave, as a sentence: Windows' own end with a full stop.
QString sentence(const QString &reason)
{
    // "Access is denied." stays as it is, while "Permission denied" gains its full stop.
    return reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.');
}

// Shows where a text starts and ends, so that stray spaces in a typed location, or an empty one,
// can be seen in the account.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// For failures after the extractor was run, when the mission folder is known and can be named. It
// may be used only where nothing was put in place.
QString unchangedFolder(const QString &mission)
{
    return QStringLiteral("The mission folder ") + native(mission) + QStringLiteral(" is unchanged.");
}

// No more names than a box shows on any screen, then how many more: an
// archive can hold thousands.
QString someOf(const QStringList &names, const QString &separator)
{
    // Ten names are shown in full; twelve become the first ten and "and 2 more".
    constexpr int shown = 10;
    if (names.size() <= shown)
        return names.join(separator);
    // The count is at least 1 here, since shorter lists have returned above. The closing words are
    // joined as one more entry, so they follow a comma in a list of files and get a line of their
    // own in a list of messages.
    return (names.mid(0, shown)
            + QStringList{QStringLiteral("and %1 more").arg(installfailure::countText(names.size() - shown))})
        .join(separator);
}

// What the extractor left in the mission folder, by the files it named.
QString placedFiles(const QString &mission, const QStringList &placed, const QString &when)
{
    // `placed` holds the names the extractor printed as extracted, so an empty list is reported as
    // an unchanged folder. `when` goes straight between the folder and the colon and must bring
    // its own leading space, as " before it stopped" does; an empty string leaves it out.
    if (placed.isEmpty())
        return unchangedFolder(mission);
    return QStringLiteral("These files of it were put in ") + native(mission) + when + QStringLiteral(": ")
        + someOf(placed, QStringLiteral(", ")) + QLatin1Char('.');
}

// What to do about the files pkunzip could not put in place, by what it said
// of each: a file it was not permitted to replace (read-only where its
// attribute could not be cleared, or held open by a program) asks for
// other advice than a folder in its way.
QString placingAdvice(const QStringList &errors)
{
    // Both flags are gathered over all the lines, because one archive can meet both kinds of
    // obstacle. A line counts for one kind only, the missing permission being tested first.
    bool refused = false;
    bool other = false;
    for (const QString &line : errors) {
        // The advice hangs on the wording of the extractor's messages. This phrase is a constant
        // shared with pkunzip, but the two tested below are spelled out here, so a change to them
        // in pkunzip's messages must be repeated here.
        if (line.contains(QLatin1String(pkunzip::noPermissionToReplace)))
            refused = true;
        else if (line.contains(QLatin1String("in the way")) || line.contains(QLatin1String("already exists")))
            other = true;
    }
    // Starts in lower case so that it can follow "Move what is in the way, ". The case without
    // that opening swaps the first letter for a capital, so this text must go on beginning with
    // "c".
    const QString mayChange = QStringLiteral("close the game and any program that may have those files open, make "
                                             "sure you may change the files in the mission folder, and install the "
                                             "battle again.");
    if (refused && other)
        return QStringLiteral("Move what is in the way, ") + mayChange;
    if (refused)
        return QStringLiteral("C") + mayChange.mid(1);
    // Also the answer when no line matched either kind.
    return QStringLiteral("Move what is in the way and install the battle again.");
}

// Shared by the check before the extractor is started and by the extractor's own NoTarget status,
// since both point to a wrong install location.
QString whereTheGameIs()
{
    return QStringLiteral("\"Installed at:\" must name the folder TIE Fighter is installed in, the one that holds "
                          "its mission folder. Correct it and install the battle again.");
}

} // namespace

namespace {

// Where the request went, when the server sent it on.
QString redirectPath(const DownloadOutcome &outcome)
{
    // failure() leaves the empty paragraph out, so callers pass the result without asking whether
    // there was a redirect.
    if (outcome.redirects.isEmpty())
        return QString();
    // Names the first and the last address only, not the stops between. Both go into one arg()
    // call, which fills the places in a single pass: a percent sequence inside the first address
    // is then not taken for a place to fill.
    return QStringLiteral("The battle server sent the request for %1 on to %2.")
        .arg(outcome.url.toString(), outcome.lastUrl().toString());
}


} // namespace

// Works in two steps. The first switch returns an account for each kind that explains itself;
// Kind::Failed leaves it and is told apart by `network` in the second. Whatever neither switch
// answers gets the general text at the end. The installer calls this only for kinds other than
// Received.
InstallFailure downloadFailed(const QString &battle, const DownloadOutcome &outcome, const QString &archivePath,
                              const QString &folder)
{
    using Kind = DownloadOutcome::Kind;
    using Network = DownloadOutcome::Network;
    // The last address, not the one asked for: after a redirect it is the last server that
    // answered or failed, and its host is the one named in the TLS and certificate accounts.
    const QString url = outcome.lastUrl().toString();
    const QString host = outcome.lastUrl().host();
    const QString redirect = redirectPath(outcome);
    const QString detail = outcome.description + QStringLiteral(" (") + url + QStringLiteral(").");
    // Plain text, not worked out from BattleDownload::spareBytes: if that margin changes, this
    // must be changed with it.
    const QString spare = QStringLiteral("1 MiB must stay free for the unpacking");
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later.
    switch (outcome.kind) {
    case Kind::Received:
        break;
    // The braces are needed: without them the later case labels would jump past the initialization
    // of `answer`, which C++ does not allow.
    case Kind::ServerAnswered: {
        // trimmed() removes the space left behind when the server sends no reason phrase, as over
        // HTTP/2: status 503 is then quoted as "503" and not as "503 ".
        const QString answer =
            QStringLiteral("The server answered %1 for %2.")
                .arg(quoted(QStringLiteral("%1 %2").arg(outcome.httpStatus).arg(outcome.reasonPhrase).trimmed()),
                     url);
        // 404 and 410 both mean that the file is not there, so the advice turns to the battle
        // list. Other statuses get the general advice below, with the number in the status text.
        if (outcome.httpStatus == 404 || outcome.httpStatus == 410) {
            return failure(QStringLiteral("battle not found."),
                           {cannotInstall(battle, QStringLiteral("the battle server has no such battle.")), answer,
                            redirect,
                            QStringLiteral("The battle list may name a battle that is not on the server yet. Try "
                                           "again later, or tell the club's webmaster."),
                            untouched});
        }
        return failure(QStringLiteral("server answered %1.").arg(outcome.httpStatus),
                       {cannotInstall(battle, QStringLiteral("the battle server did not send it.")), answer, redirect,
                        QStringLiteral("Try again later; if it keeps failing, tell the club's webmaster."),
                        untouched});
    }
    case Kind::TimedOut:
        return failure(QStringLiteral("server not answering."),
                       {cannotInstall(battle, QStringLiteral("the battle server stopped answering.")), detail,
                        redirect,
                        QStringLiteral("The server or the connection may be slow or down. Try again later."),
                        untouched});
    // There is no network error to quote after a 2xx reply, so the address stands in a sentence of
    // its own in place of `detail`.
    case Kind::Empty:
        return failure(QStringLiteral("empty download."),
                       {cannotInstall(battle, QStringLiteral("the battle server sent an empty file for it.")),
                        QStringLiteral("Nothing came for %1.").arg(url), redirect,
                        askTheClub + QStringLiteral(": the battle's archive on the server may be empty."), untouched});
    // Judged by the announced length, so `declared` is set here. The account gives it beside the
    // free space, so that the member can see how much is lacking.
    case Kind::TooLarge:
        return failure(QStringLiteral("battle too large."),
                       {cannotInstall(battle, QStringLiteral("the battle server announces %1 bytes for it, more than "
                                                             "the disk of the program's folder can hold.")
                                                  .arg(countText(outcome.declared))),
                        QStringLiteral("%1 has %2 bytes free, and %3.")
                            .arg(native(folder), countText(outcome.room), spare),
                        redirect,
                        QStringLiteral("Make room on that disk and install the battle again. If no battle can be "
                                       "that large, tell the club's webmaster."),
                        untouched});
    // Judged by what has arrived, for instance when no length was announced. The free space named
    // need not be near zero: 900,000 bytes is already less than the 1 MiB (1,048,576 bytes) that
    // must stay free.
    case Kind::NoRoom:
        return failure(QStringLiteral("disk full."),
                       {cannotInstall(battle, QStringLiteral("its download filled the disk of the program's folder "
                                                             "%1.")
                                                  .arg(native(folder))),
                        QStringLiteral("After %1 bytes only %2 bytes were free, and %3; the download was stopped.")
                            .arg(countText(outcome.received), countText(outcome.room), spare),
                        redirect,
                        QStringLiteral("Make room on that disk and install the battle again. If the battle seems "
                                       "to have no end, tell the club's webmaster."),
                        untouched});
    // The size tells the member how much room to make. With 5,000,000 bytes declared and 2,000,000
    // received, 5,000,000 is named; without a declared length (-1), the received count is the best
    // figure known, and the battle may be larger.
    case Kind::NotSaved:
        return notSaved(battle, archivePath, folder, outcome.declared >= 0 ? outcome.declared : outcome.received,
                        outcome.saveError);
    case Kind::BadEncoding:
        return failure(QStringLiteral("download not decoded."),
                       {cannotInstall(battle, QStringLiteral("the battle server sent it %1-encoded, and undoing that "
                                                             "encoding failed or would have made far more than it "
                                                             "sent.")
                                                  .arg(outcome.encoding)),
                        detail, redirect,
                        askTheClub + QStringLiteral(": the server must send battle archives as they are, without "
                                                    "a content encoding such as %1.")
                                         .arg(outcome.encoding),
                        untouched});
    // Says only that the transfer broke; the cause is in `network`, sorted out below.
    case Kind::Failed:
        break;
    }
    switch (outcome.network) {
    case Network::Refused:
        return failure(QStringLiteral("connection refused."),
                       {cannotInstall(battle, QStringLiteral("the battle server refused the connection.")), detail,
                        redirect, QStringLiteral("The server may be down for a while. Try again later."), untouched});
    case Network::HostNotFound:
        return failure(QStringLiteral("server not found."),
                       {cannotInstall(battle, QStringLiteral("the battle server's name cannot be found.")), detail,
                        redirect, QStringLiteral("Check the connection to the Internet and try again."), untouched});
    // A redirect can lead from an http address to an https one, so the path taken comes before the
    // detail here and in the certificate case.
    case Network::TlsUnavailable:
        return failure(QStringLiteral("TLS unavailable."),
                       {cannotInstall(battle, QStringLiteral("its download needs a secure (https) connection to %1, "
                                                             "and this program has no TLS support to make one.")
                                                  .arg(host)),
                        redirect, detail,
                        QStringLiteral("Unpack the program's release archive again, so that its TLS support is "
                                       "in place, and install the battle again."),
                        untouched});
    case Network::Untrusted:
        return failure(QStringLiteral("certificate not trusted."),
                       {cannotInstall(battle, QStringLiteral("the certificate of %1 is not trusted, so no secure "
                                                             "(https) connection was made.")
                                                  .arg(host)),
                        redirect, detail,
                        askTheClub + QStringLiteral(": the archive's host needs a certificate that members' "
                                                    "systems trust."),
                        untouched});
    // The byte counts are given only when a length was declared, for example "after 1,024 of 2,048
    // bytes"; otherwise the empty string is dropped by failure().
    case Network::Closed:
        return failure(QStringLiteral("download failed."),
                       {cannotInstall(battle, QStringLiteral("its download failed.")), detail,
                        outcome.declared >= 0 ? QStringLiteral("The connection closed after %1 of %2 bytes.")
                                                    .arg(countText(outcome.received), countText(outcome.declared))
                                              : QString(),
                        redirect, QStringLiteral("Check the connection to the Internet and try again."), untouched});
    case Network::TooManyRedirects:
        // A server's setting: trying again or another connection changes nothing.
        return failure(QStringLiteral("too many redirects."),
                       {cannotInstall(battle, QStringLiteral("the battle server sent the request for it on from "
                                                             "address to address without end.")),
                        detail, redirect,
                        askTheClub + QStringLiteral(": the battle's address must lead to its archive in a few "
                                                    "redirects at most."),
                        untouched});
    case Network::Other:
        break;
    }
    return failure(QStringLiteral("download failed."),
                   {cannotInstall(battle, QStringLiteral("its download failed.")), detail, redirect,
                    QStringLiteral("Check the connection to the Internet and try again."), untouched});
}

// Reached in two ways: from downloadFailed() when writing failed during the transfer, and straight
// from the installer when the commit failed, with the received bytes as `size`. In both cases the
// extractor has not been started.
InstallFailure notSaved(const QString &battle, const QString &archivePath, const QString &folder, qint64 size,
                        const QString &reason)
{
    return failure(QStringLiteral("cannot save battle."),
                   {cannotInstall(battle, QStringLiteral("the downloaded battle cannot be saved as ")
                                              + native(archivePath) + QLatin1Char('.')),
                    sentence(reason),
                    // On Windows a file another program holds open cannot be replaced either.
                    QStringLiteral("The program's folder %1 must be a folder you can write, with room for the "
                                   "battle's %2 bytes, and must not hold a folder named tempfile.zip; no other "
                                   "program may have tempfile.zip open. Close such a program, move the program to "
                                   "such a folder, or make room, and install the battle again.")
                        .arg(native(folder))
                        .arg(size),
                    untouched});
}

// `location` is the text as the member typed it. `locationExists` separates a folder that lacks a
// mission folder from one that is not there at all, which is more likely a typing mistake.
InstallFailure noMissionFolder(const QString &battle, const QString &location, bool locationExists)
{
    return failure(QStringLiteral("no mission folder."),
                   {cannotInstall(battle, QStringLiteral("there is no mission folder in the install location ")
                                              + quoted(location) + QLatin1Char('.')),
                    locationExists ? QStringLiteral("The folder %1 holds no folder named mission.").arg(native(location))
                                   : QStringLiteral("There is no folder %1.").arg(quoted(location)),
                    whereTheGameIs(), QStringLiteral("Nothing was unpacked, and no folder was made.")});
}

InstallFailure severalMissionFolders(const QString &battle, const QString &location, const QStringList &folders)
{
    // Lists each candidate on a line of its own, so that the member can tell which ones to move.
    QStringList named;
    for (const QString &folder : folders)
        named << native(folder);
    return failure(QStringLiteral("two mission folders."),
                   {cannotInstall(battle, QStringLiteral("the install location ") + quoted(location)
                                              + QStringLiteral(" holds more than one mission folder:\n")
                                              + named.join(QLatin1Char('\n'))),
                    QStringLiteral("The game reads only one of them. Move the others out of the way, or merge "
                                   "them into one, and install the battle again."),
                    QStringLiteral("Nothing was unpacked: the folders are unchanged.")});
}

// By now the archive has been committed, so the account can say where it is kept. Nothing ran, so
// `untouched` still holds.
InstallFailure extractorNotStarted(const QString &battle, const QString &program, const QString &reason,
                                   const QString &archivePath)
{
    return failure(QStringLiteral("pkunzip did not start."),
                   {cannotInstall(battle, QStringLiteral("the extractor ") + native(program)
                                              + QStringLiteral(" could not be started.")),
                    sentence(reason),
                    QStringLiteral("pkunzip belongs in the program's folder, beside the installer: unpack the "
                                   "program's release archive again to put it back. The downloaded battle is "
                                   "kept as %1.")
                        .arg(native(archivePath)),
                    untouched});
}

// Tests the outcome in a fixed order: a crash, a partial install, the statuses that leave the
// folder unchanged, then any other exit code. The installer calls this only after a crash or a
// nonzero exit code.
InstallFailure extractorFailed(const QString &battle, const QString &mission, const QString &archivePath,
                               const ExtractorOutcome &outcome)
{
    using pkunzip::ExitStatus;
    // The extractor's own error lines, ten at most, as one paragraph. If it said nothing, this is
    // empty and failure() drops it where it stands alone.
    const QString said = someOf(outcome.errors, QStringLiteral("\n"));
    const QString folder = native(mission);
    const QString unchanged = unchangedFolder(mission);
    // Must come first: after a crash the exit code has no dependable meaning. Files may already
    // have been put in place, so the account lists those the extractor named.
    if (outcome.crashed) {
        return failure(QStringLiteral("pkunzip crashed."),
                       {cannotInstall(battle, QStringLiteral("the extractor pkunzip stopped abnormally.")), said,
                        QStringLiteral("Install the battle again."),
                        placedFiles(mission, outcome.placed, QStringLiteral(" before it stopped"))});
    }
    const auto is = [&outcome](ExitStatus status) { return outcome.exitCode == pkunzip::code(status); };
    // Kept out of the table below because part of the battle is in place: the account must not say
    // "could not be installed" or call the folder unchanged. It lists what was placed, then what
    // was not.
    if (is(ExitStatus::PartlyExtracted)) {
        return failure(QStringLiteral("partly installed."),
                       {battle + QStringLiteral(" was installed only in part: some of its files could not be put "
                                                "in the mission folder ")
                            + folder + QLatin1Char('.'),
                        placedFiles(mission, outcome.placed, QString()),
                        QStringLiteral("Not put in place:\n") + said, placingAdvice(outcome.errors)});
    }
    // `shortText` becomes the status, and `headline` continues cannotInstall()'s sentence, so it
    // starts in lower case.
    struct Reason {
        ExitStatus status;
        QString shortText;
        QString headline;
        QString advice;
    };
    const QString retry = QStringLiteral("Install the battle again.");
    // Built on each call, because rows hold the paths and the advice drawn from this run's errors.
    // Each row's account ends by saying that the folder is unchanged, so a status belongs here
    // only if the extractor puts nothing in place when it returns it.
    const Reason reasons[] = {
        {ExitStatus::ArchiveUnreadable, QStringLiteral("cannot read battle."),
         QStringLiteral("pkunzip cannot read the downloaded battle, ") + native(archivePath) + QLatin1Char('.'), retry},
        {ExitStatus::NotZip, QStringLiteral("not a zip archive."),
         QStringLiteral("what the battle server sent is not a zip archive (a web page in its place, perhaps)."),
         askTheClub + QStringLiteral(": the battle's archive on the server must be a zip file.")},
        {ExitStatus::CutShort, QStringLiteral("archive cut short."),
         QStringLiteral("its archive is cut short: the end is missing."),
         QStringLiteral("The download may have broken off: install the battle again. ") + thenAskTheClub
             + QLatin1Char('.')},
        {ExitStatus::Damaged, QStringLiteral("archive damaged."), QStringLiteral("its archive is damaged."),
         QStringLiteral("Install the battle again. ") + thenAskTheClub
             + QStringLiteral(": the archive on the server may be damaged.")},
        {ExitStatus::Encrypted, QStringLiteral("archive encrypted."),
         QStringLiteral("its archive is encrypted: it needs a password, which pkunzip cannot take."),
         askTheClub + QStringLiteral(": battles must be packed without a password.")},
        {ExitStatus::UnsupportedMethod, QStringLiteral("unsupported method."),
         QStringLiteral("its archive is packed with a method pkunzip cannot read."),
         askTheClub + QStringLiteral(": battles must be packed with deflate, the usual method of zip tools.")},
        {ExitStatus::NoFiles, QStringLiteral("archive is empty."), QStringLiteral("its archive holds no files."),
         askTheClub + QLatin1Char('.')},
        {ExitStatus::NoTarget, QStringLiteral("no mission folder."),
         QStringLiteral("the mission folder ") + folder + QStringLiteral(" is not there."), whereTheGameIs()},
        {ExitStatus::TargetNotWritable, QStringLiteral("mission not writable."),
         QStringLiteral("the mission folder ") + folder + QStringLiteral(" cannot be written."),
         QStringLiteral("Make sure you may write into that folder and that its disk is not read-only, then install "
                        "the battle again.")},
        {ExitStatus::NoRoom, QStringLiteral("disk full."),
         QStringLiteral("the disk that holds the mission folder ") + folder
             + QStringLiteral(" has too little free space for it."),
         QStringLiteral("Make room on that disk and install the battle again.")},
        {ExitStatus::WriteFailed, QStringLiteral("cannot write files."),
         QStringLiteral("its files could not be written into the mission folder ") + folder + QLatin1Char('.'),
         QStringLiteral("Check that disk and install the battle again.")},
        {ExitStatus::NothingPlaced, QStringLiteral("nothing installed."),
         QStringLiteral("none of its files could be put in the mission folder ") + folder + QLatin1Char('.'),
         placingAdvice(outcome.errors)},
        {ExitStatus::UnusableName, QStringLiteral("unusable file name."),
         QStringLiteral("its archive holds a file whose name cannot be made in the mission folder ") + folder
             + QLatin1Char('.'),
         askTheClub + QStringLiteral(": each file of a battle needs a name that Windows takes, without "
                                     "control characters and short enough for the mission folder (see the "
                                     "reason above).")},
        {ExitStatus::Stopped, QStringLiteral("pkunzip stopped."),
         QStringLiteral("the extractor pkunzip was stopped before it put anything in place."), retry},
    };
    // `said` must stay ahead of the advice: the advice for UnusableName refers to "the reason
    // above".
    for (const Reason &reason : reasons) {
        if (is(reason.status))
            return failure(reason.shortText, {cannotInstall(battle, reason.headline), said, reason.advice, unchanged});
    }
    // For an exit code without a row. Nothing is known about what such a run did, so the number is
    // shown and the placed files are listed if any were named, instead of calling the folder
    // unchanged outright.
    return failure(QStringLiteral("pkunzip failed."),
                   {cannotInstall(battle, QStringLiteral("the extractor pkunzip failed with exit status %1.")
                                              .arg(outcome.exitCode)),
                    said, retry, placedFiles(mission, outcome.placed, QString())});
}

// Fixed to English grouping whatever the system's locale, to match the English texts: 1234567
// gives "1,234,567". BattleInstaller uses it for its progress texts too.
QString countText(qint64 count)
{
    return QLocale(QLocale::English).toString(count);
}

} // namespace installfailure
