/*
 * Wraps escaped text in a pre-wrap paragraph, which keeps its line breaks.
 */
#include "app/plaintooltip.h"

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
