#pragma once

#include <QFile>
#include <QObject>
#include <QTimer>

class QIODevice;
class QTcpSocket;

// One client connection: reads the request head, answers with one file or an
// error, then closes. Files are streamed in chunks as the socket drains, so a
// large archive never sits in memory whole. Deletes itself when the
// connection is gone. With `heads` (not owned) every request's head is
// appended to it byte for byte, up to and including its empty line.
class Connection : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxHeadBytes = 8 * 1024;
    static constexpr int requestTimeoutMs = 5000;   // from accept to the end of the head
    static constexpr int stalledSendTimeoutMs = 30000;

    Connection(QTcpSocket *socket, const QString &siteRoot, QIODevice *heads, QObject *parent);

private:
    enum class State { ReadingHead, Sending, Closing };

    void readHead();
    void answer(const QByteArray &requestLine);
    void sendError(int status, const QByteArray &requestLine);
    void sendMoreFile();
    void onTimeout();
    void log(int status, const QByteArray &requestLine) const;

    QTcpSocket *m_socket;
    QString m_siteRoot;
    QIODevice *m_heads;
    State m_state = State::ReadingHead;
    QByteArray m_head;
    QByteArray m_skipped; // the empty lines before the request line
    QFile m_file;
    qint64 m_fileBytesLeft = 0;
    QTimer m_timer;
};
