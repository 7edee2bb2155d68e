#include "common/battleserver.h"

BattleServer BattleServer::fromSetting(const QString &setting)
{
    BattleServer server;
    server.asWritten = setting;
    server.host = setting;
    const qsizetype colon = setting.lastIndexOf(u':');
    if (colon > 0) {
        bool ok = false;
        const uint port = setting.sliced(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port <= 65535) {
            server.host = setting.first(colon);
            server.port = quint16(port);
        }
    }
    return server;
}
