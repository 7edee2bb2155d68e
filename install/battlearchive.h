#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

// Names that one battle's installation is built from.

inline const QString installTitle = QStringLiteral("Battle Installation");

// "HN #3": the battle as the member reads its name.
QString battleName(const QString &code, qint16 number);

// "Do you wish to install HN #3?"
QString installPrompt(const QString &code, qint16 number);

// "http://<server>/~tavik/morv/battles/<code><number>.zip"; the server is the
// build-time setting as written, "host" or "host:port".
QUrl battleArchiveUrl(const QString &server, const QString &code, qint16 number);
