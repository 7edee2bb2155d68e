// battle-check [--site FOLDER] [--json] [--timeout SECONDS] (http://host[:port] | host[:port] | FILE)
//
// Reads the club's battle list exactly as the installer does (the same
// request, reception, parse and archive checks) and reports what members will
// see and what to fix. See README.md.

#include "commandline.h"
#include "receivedreply.h"
#include "report.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The process's exit codes, which scripts can test: 0 also covers the help text and a report that
// holds only notes.
constexpr int sound = 0;
constexpr int errorsFound = 1;
constexpr int cannotCheck = 2;

// Messages go to stderr, so stdout carries nothing but the help or the report, and JSON output
// stays parseable.
int fail(const QString &message)
{
    std::fprintf(stderr, "battle-check: %s\n", qPrintable(message));
    return cannotCheck;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("battle-check"));

    const auto parsed = parseCommandLine(app.arguments());
    if (const auto *help = std::get_if<CommandLineHelp>(&parsed)) {
        std::fputs(help->text.toUtf8().constData(), stdout);
        return sound;
    }
    if (const auto *error = std::get_if<CommandLineError>(&parsed))
        return fail(error->message);
    const CheckRequest &request = std::get<CheckRequest>(parsed);

    std::optional<ReceivedReply> reply;
    ArchiveSource archives;
    // Archives get the installer's own limit, not --timeout's; a test may
    // shorten it so as not to wait that long.
    if (const int ms = qEnvironmentVariableIntValue("BATTLE_CHECK_ARCHIVE_TIMEOUT_MS"); ms > 0)
        archives.patience = std::chrono::milliseconds(ms);
    if (request.server) {
        Unreachable unreachable;
        reply = fetchReply(*request.server, request.patience, unreachable);
        if (!reply && request.bareHost)
            return fail(QStringLiteral("no such file %1, and no server there either: %2")
                            .arg(request.source, unreachable.reason));
        if (!reply)
            return fail(QStringLiteral("cannot reach %1: %2").arg(request.source, unreachable.reason));
        archives.kind = ArchiveSource::Kind::Server;
        archives.server = *request.server;
    } else {
        QString error;
        reply = readSavedReply(request.savedReply, error);
        if (!reply)
            return fail(QStringLiteral("cannot read %1: %2").arg(request.savedReply, error));
    }
    if (!request.siteFolder.isEmpty()) {
        archives.kind = ArchiveSource::Kind::Folder;
        archives.folder = request.siteFolder;
    }

    const Report report = makeReport(request.source, *reply, archives, request.server, request.patience);
    const QString text = request.json ? jsonReport(report) : textReport(report);
    std::fputs(text.toUtf8().constData(), stdout);
    return report.errorCount() > 0 ? errorsFound : sound;
}
