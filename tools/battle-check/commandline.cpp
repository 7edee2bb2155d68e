/*
 * Turns the arguments into a check request, a help text or an error message, and leaves printing
 * and exiting to the caller. The options are checked first, then the one positional argument is
 * sorted in a fixed order: text with a scheme must be a server address, an existing file is a
 * saved reply, and what remains is tried as a bare host. A returned request therefore has either
 * server or savedReply set, never both. The file system is consulted on the way, so the same
 * arguments can give another result in another folder.
 */
#include "commandline.h"

#include "install/battleinstaller.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString usage = QStringLiteral("usage: battle-check [--site FOLDER] [--json] [--timeout SECONDS] "
                                     "(http://host[:port] | host[:port] | FILE)");

// "http://host[:port]" with nothing after it but an optional "/", or the bare
// "host[:port]": the program asks for its own paths on the server, so a path
// here would mislead. The setting stays as written, since the request line
// names it so: "host:80" is not "host" to a server that picks sites by it.
std::optional<QString> serverOf(const QString &address, bool withScheme)
{
    static const QRegularExpression url(QStringLiteral("^http://([A-Za-z0-9.-]+(?::([0-9]{1,5}))?)/?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Stricter than the URL form: single dots must separate non-empty parts, so "host." and "a..b"
    // do not pass, nor does anything with a slash.
    static const QRegularExpression bare(QStringLiteral("^([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*(?::([0-9]{1,5}))?)$"));
    const QRegularExpressionMatch match = (withScheme ? url : bare).match(address);
    if (!match.hasMatch())
        return std::nullopt;
    // Five digits can still spell 0 or 70000, so the range is checked here. An address without a
    // port skips this and stays without one.
    if (match.hasCaptured(2)) {
        const uint port = match.captured(2).toUInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    return match.captured(1);
}

} // namespace

std::variant<CheckRequest, CommandLineHelp, CommandLineError> parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads the club's battle list exactly as the Orrim Battle Installer does and reports "
                       "what members will see and what to fix.\n"
                       "Exit status: 0 sound (notes at most), 1 at least one error, 2 a bad command line "
                       "or an unreachable server."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption site(QStringLiteral("site"),
                                  QStringLiteral("Check the archives in FOLDER/morv/battles/ instead of "
                                                 "fetching them from the server."),
                                  QStringLiteral("FOLDER"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print the report as one JSON object."));
    // Handed to the option as its default value, so a missing --timeout reads as "120" and takes
    // the same path through the checks as a typed one.
    const QString defaultSeconds = QString::number(defaultPatience.count() / 1000);
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up on the battle list when the server sends nothing for SECONDS (default %1). The "
                       "program itself waits for the list as long as it takes, and meanwhile members see "
                       "\"Downloading n bytes...\" and an empty battle list. Archives always get the installer's "
                       "own limit, %2 s without data, after which members see \"Error: server not answering.\".")
            .arg(defaultSeconds)
            .arg(BattleInstaller::defaultTransferTimeout.count() / 1000),
        QStringLiteral("SECONDS"), defaultSeconds);
    parser.addOptions({help, site, json, timeout});
    parser.addPositionalArgument(QStringLiteral("SOURCE"),
                                 QStringLiteral("http://host[:port] (or host[:port], when no such file exists) to "
                                                "ask the server as a program built with that battle server "
                                                "setting does, or a FILE holding a saved reply, header lines "
                                                "included."));

    // parse, unlike process, reports a failure to its caller instead of ending the program, which
    // is why the error and the help are handled by hand here.
    if (!parser.parse(arguments))
        return CommandLineError{parser.errorText() + QLatin1Char('\n') + usage};
    // Asked before the positional arguments are counted, so --help works without a SOURCE.
    if (parser.isSet(help))
        return CommandLineHelp{parser.helpText()};

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return CommandLineError{usage};

    CheckRequest request;
    request.source = positional.first();
    request.json = parser.isSet(json);

    bool secondsOk = false;
    const double seconds = parser.value(timeout).toDouble(&secondsOk);
    if (!secondsOk || !(seconds > 0 && seconds <= 3600))
        return CommandLineError{QStringLiteral("--timeout wants a number of seconds above 0 and at most 3600, not \"%1\"")
                                    .arg(parser.value(timeout))};
    // Fractions count down to the millisecond: 2.5 becomes 2500.
    request.patience = std::chrono::milliseconds(qint64(seconds * 1000));

    // Only the folder itself is tested; whether morv/battles/ exists in it is left to the archive
    // check.
    if (parser.isSet(site)) {
        request.siteFolder = parser.value(site);
        if (!QFileInfo(request.siteFolder).isDir())
            return CommandLineError{QStringLiteral("--site: not a folder: %1").arg(request.siteFolder)};
    }

    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (scheme.match(request.source).hasMatch()) {
        const std::optional<QString> server = serverOf(request.source, true);
        if (!server)
            return CommandLineError{QStringLiteral("not a server address of the form http://host[:port]: %1")
                                        .arg(request.source)};
        request.server = BattleServer::fromSetting(*server);
        return request;
    }
    if (QFileInfo(request.source).isFile()) {
        request.savedReply = request.source;
        return request;
    }
    // No such file: a host as the build-time setting is written.
    if (const std::optional<QString> server = serverOf(request.source, false)) {
        request.server = BattleServer::fromSetting(*server);
        // A mistyped file name such as "reply.txt" also has the form of a host and ends up here,
        // so the flag keeps apart a server that was inferred from one written as a URL.
        request.bareHost = true;
        return request;
    }
    return CommandLineError{QStringLiteral("no such file, nor a server of the form host[:port]: %1").arg(request.source)};
}
