#pragma once

#include <QString>
#include <QtGlobal>

// The club's battle server, a build-time setting (ORRIM_BATTLE_SERVER)
// written as "host" or "host:port", the port from 1 to 65535 and 80 when
// none is written. The configure step refuses any other form (see
// cmake/BattleServerSetting.cmake). URLs name the server exactly as written;
// the connection uses the host and the port.
struct BattleServer {
    QString asWritten;
    QString host;
    quint16 port = 80;

    // Throws a Failure naming the setting when it has any other form.
    static BattleServer fromSetting(const QString &setting);
};
