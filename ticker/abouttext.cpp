/*
 * Joins the credits into one marked-up string with a carriage return between lines; µ, × and ~ are
 * not shown but are markers that aboutProfile turns into changes of size, weight and colour.
 */
#include "ticker/abouttext.h"

QString aboutText(const QString &programVersion)
{
    const QChar cr(u'\r');
    return QStringLiteral("µKorvessa Battle Installer Version ") + programVersion + cr
           + QStringLiteral("×Written by the Korvessa developers (dev@korvessa.example), 2026") + cr
           + QStringLiteral("Free for Korvessa members to use and to pass on unchanged;") + cr
           + QStringLiteral("it comes with no warranty of any kind, so use it at your own risk.") + cr
           + QStringLiteral("Report faults to the Korvessa webmaster at faults@korvessa.example") + cr
           + cr
           + QStringLiteral("~Click anywhere to return.");
}
