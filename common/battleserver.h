#pragma once

#include <QString>
#include <QtGlobal>

// The club's battle server, a build-time setting written as "host" or
// "host:port". URLs name the server exactly as written; the connection uses
// the host and the port (80 when none is written).
struct BattleServer {
    QString asWritten;
    QString host;
    quint16 port = 80;

    static BattleServer fromSetting(const QString &setting);
};
