/*
 * Splits the server setting into host and port, throwing a Failure for any other form.
 */
#include "common/battleserver.h"

#include "common/failures.h"

#include <QRegularExpression>

BattleServer BattleServer::fromSetting(const QString &setting)
{
    static const QRegularExpression form(QStringLiteral("^([^:]+)(?::([0-9]+))?$"));
    const QRegularExpressionMatch parts = form.match(setting);
    bool portIsNumber = true;
    // Digits too large for a uint clear portIsNumber; "host:70000" converts but fails the range
    // test. Without a port the flag stays true.
    const uint port = parts.captured(2).isEmpty() ? 80 : parts.captured(2).toUInt(&portIsNumber);
    if (!parts.hasMatch() || !portIsNumber || port < 1 || port > 65535)
        throw Failure(QStringLiteral("ORRIM_BATTLE_SERVER is \"%1\": it must be host or host:port, with a "
                                     "port from 1 to 65535")
                          .arg(setting));
    return {setting, parts.captured(1), quint16(port)};
}
