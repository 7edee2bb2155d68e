/*
 * Builds a battle's display name, its install question and its download address from code and
 * number.
 */
#include "install/battlearchive.h"

QString battleName(const QString &code, qint16 number)
{
    return code + QStringLiteral(" #") + QString::number(number);
}

QString installPrompt(const QString &code, qint16 number)
{
    return QStringLiteral("Do you wish to install ") + battleName(code, number) + QStringLiteral("?");
}

QUrl battleArchiveUrl(const QString &server, const QString &code, qint16 number)
{
    // Strict mode gives an invalid QUrl for characters a URL may not hold, instead of correcting
    // them.
    return QUrl(QStringLiteral("http://") + server + QStringLiteral("/~tavik/morv/battles/") + code
                    + QString::number(number) + QStringLiteral(".zip"),
                QUrl::StrictMode);
}
