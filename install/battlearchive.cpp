#include "install/battlearchive.h"

QString installPrompt(const QString &code, qint16 number)
{
    return QStringLiteral("Do you wish to install ") + code + QStringLiteral(" #")
        + QString::number(number) + QStringLiteral("?");
}

QUrl battleArchiveUrl(const QString &server, const QString &code, qint16 number)
{
    return QUrl(QStringLiteral("http://") + server + QStringLiteral("/~tavik/morv/battles/") + code
                    + QString::number(number) + QStringLiteral(".zip"),
                QUrl::StrictMode);
}
