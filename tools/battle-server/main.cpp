// battle-server [--bind ADDRESS] [--heads FILE] PORT SITE_FOLDER
//
// Serves SITE_FOLDER as the club's "/~tavik/" folder over HTTP/1.0, so that
// the installer can fetch its battle list and archives from loopback. See
// README.md for the exact reply layout.

#include "connection.h"
#include "signalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstdio>

namespace {

// Exit status for a command line that cannot be understood. Failures met while setting up, such as
// a missing folder or a busy port, exit with 1.
constexpr int usageError = 2;

// Returns the status it is given, so main() can report and leave in one statement.
int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "battle-server: %s\n", qPrintable(message));
    return status;
}

// An IPv6 address needs brackets, or its colons would run into the port: "[::1]:8080".
QString shownAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return address.toString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("battle-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a folder as the club's /~tavik/ site over HTTP/1.0."));
    parser.addHelpOption();
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    parser.addOption(bindOption);
    const QCommandLineOption headsOption(QStringLiteral("heads"),
                                         QStringLiteral("Append every request's head, byte for byte, to FILE."),
                                         QStringLiteral("FILE"));
    parser.addOption(headsOption);
    parser.addPositionalArgument(QStringLiteral("PORT"), QStringLiteral("TCP port; 0 picks a free one."));
    parser.addPositionalArgument(QStringLiteral("SITE_FOLDER"), QStringLiteral("Folder served as /~tavik/."));
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return fail(QStringLiteral("usage: battle-server [--bind ADDRESS] [--heads FILE] PORT SITE_FOLDER"), usageError);

    bool portOk = false;
    const uint port = positional[0].toUInt(&portOk);
    // The range is checked before the cast to quint16 further down, where 65536 would wrap to 0
    // and silently ask for a free port.
    if (!portOk || port > 65535)
        return fail(QStringLiteral("not a port number: %1").arg(positional[0]), usageError);

    QHostAddress address;
    // Takes numeric addresses and looks up no names, so "localhost" is refused.
    if (!address.setAddress(parser.value(bindOption)))
        return fail(QStringLiteral("not an address: %1").arg(parser.value(bindOption)), usageError);

    const QFileInfo site(positional[1]);
    if (!site.isDir())
        return fail(QStringLiteral("not a folder: %1").arg(positional[1]));
    // The canonical path is absolute and has its symbolic links resolved. It is taken after
    // isDir(), since it would be empty for a path that does not exist.
    const QString siteRoot = site.canonicalFilePath();

    // Declared before the server, so it is destroyed after it: the connections are the server's
    // children and hold a plain pointer to this file. Unbuffered writing hands each head over at
    // once, where another process can read it, and Append keeps heads from earlier runs.
    QFile heads(parser.value(headsOption));
    if (parser.isSet(headsOption) && !heads.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot write %1: %2").arg(heads.fileName(), heads.errorString()));
    // Null tells each Connection to record nothing.
    QIODevice *headsDevice = heads.isOpen() ? &heads : nullptr;

    // A client that goes away mid-reply must not kill the server.
    std::signal(SIGPIPE, SIG_IGN);
    SignalWatcher signalWatcher;
    if (!signalWatcher.isWatching())
        return fail(QStringLiteral("cannot watch for SIGTERM and SIGINT"));
    // quit() makes exec() return, so a signal ends the program through the normal destructors.
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &app, [](int) { QCoreApplication::quit(); });

    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &siteRoot, headsDevice] {
        // One signal may stand for several waiting clients, so the queue is emptied each time. A
        // Connection deletes itself when it is done; those still open at exit go with the server,
        // their parent.
        while (QTcpSocket *socket = server.nextPendingConnection())
            new Connection(socket, siteRoot, headsDevice, &server);
    });
    if (!server.listen(address, quint16(port)))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(shownAddress(address)).arg(port).arg(server.errorString()));

    // Printed after listen() has succeeded, with the port really in use, which matters when PORT
    // is 0. The flush is needed because a piped stdout is buffered and exec() does not return
    // until the server stops.
    std::printf("listening on %s:%u\n", qPrintable(shownAddress(server.serverAddress())), unsigned(server.serverPort()));
    std::fflush(stdout);

    return app.exec();
}
