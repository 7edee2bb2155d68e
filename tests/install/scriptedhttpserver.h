#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP server that gives every request one scripted reply, or
// none at all, and records the paths it was asked for.
class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    ScriptedHttpServer();

    // Raw bytes sent after a request has arrived; the connection is then closed.
    void answerWith(const QByteArray &response);
    // The same for one path only; other paths get answerWith()'s.
    void answerPath(const QString &path, const QByteArray &response);
    // Accept requests and never answer.
    void stayQuiet();
    // Answer nothing until `count` requests have come, then all of them at once.
    void holdUntil(int count) { m_holdUntil = count; }

    // After a request: `head`, then `block` `blocks` times (-1: without end),
    // each written once the last has gone out, so that the server holds
    // little; then the connection is closed, or, with `thenQuiet`, held open
    // without a word.
    void streamWith(const QByteArray &head, const QByteArray &block, qint64 blocks, bool thenQuiet);

    // What one path gets: `head`, then after `pauseMs` `afterPause`, then
    // `block` `blocks` times (-1: without end), then the close, or silence.
    struct Script {
        QByteArray head;
        int pauseMs = 0;
        QByteArray afterPause;
        QByteArray block;
        qint64 blocks = 0;
        bool thenQuiet = false;
    };
    void scriptPath(const QString &path, const Script &script) { m_scripts.insert(path, script); }

    quint16 port() const { return m_server.serverPort(); }
    const QStringList &requestedPaths() const { return m_paths; }

    static QByteArray response(int status, const QByteArray &reason, const QByteArray &body);

private:
    void onNewConnection();
    void answer(QTcpSocket *socket, const QString &path);
    void feed(QTcpSocket *socket);
    void play(QTcpSocket *socket, const Script &script);

    QTcpServer m_server;
    QByteArray m_response;
    QHash<QString, QByteArray> m_byPath;
    bool m_quiet = false;
    QStringList m_paths;
    int m_holdUntil = 0;
    QList<std::pair<QPointer<QTcpSocket>, QString>> m_held;

    bool m_streaming = false;
    QByteArray m_streamHead;
    QByteArray m_block;
    qint64 m_blocks = 0;
    bool m_thenQuiet = false;
    QHash<QString, Script> m_scripts;
    struct Stream {
        QByteArray block;
        qint64 left = 0; // blocks still to send
        bool thenQuiet = false;
    };
    QHash<QTcpSocket *, Stream> m_left; // per connection
};
