#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <signal.h>

// The real battle-server binary serving a folder on a loopback port it picks
// itself; killed when this goes.
class BattleServerProcess {
public:
    BattleServerProcess(const QString &program, const QString &siteFolder, const QStringList &options = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, options + QStringList{QStringLiteral("0"), siteFolder});
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        static const QRegularExpression pattern(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\n$"));
        m_listenLine = m_process.readLine();
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(m_listenLine));
        if (match.hasMatch())
            m_port = match.captured(1).toUShort();
    }

    ~BattleServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; } // 0 when it did not start
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QByteArray listenLine() const { return m_listenLine; }

    // Sends the signal; true when the server then ended by itself with status 0.
    bool stopsWithStatusZero(int signalNumber)
    {
        ::kill(pid_t(m_process.processId()), signalNumber);
        return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_listenLine;
    quint16 m_port = 0;
};
