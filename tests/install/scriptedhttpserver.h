#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

// A loopback HTTP server that gives every request one scripted reply, or
// none at all, and records the paths it was asked for.
class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    ScriptedHttpServer();

    // Raw bytes sent after a request has arrived; the connection is then closed.
    void answerWith(const QByteArray &response);
    // Accept requests and never answer.
    void stayQuiet();

    quint16 port() const { return m_server.serverPort(); }
    const QStringList &requestedPaths() const { return m_paths; }

    static QByteArray response(int status, const QByteArray &reason, const QByteArray &body);

private:
    void onNewConnection();

    QTcpServer m_server;
    QByteArray m_response;
    bool m_quiet = false;
    QStringList m_paths;
};
