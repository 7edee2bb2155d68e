/*
 * Joins the heading, the number and five labelled fields into one marked-up string for the ticker.
 */
#include "ticker/paneltext.h"

#include "ticker/tickerrenderer.h"

QString panelText(const QString &heading, qint16 battleNumber, const QString &title,
                  const QString &creator, const QString &rating, const QString &vega,
                  const QString &plot)
{
    const QChar cr(u'\r');
    // "Title: " has no marker of its own: it keeps the heading's colour.
    const QString text = heading + QString::number(battleNumber) + cr
                         + QStringLiteral("Title: ×") + title + cr
                         + QStringLiteral("µCreator: ×") + creator + cr
                         + QStringLiteral("µRating: ×") + rating + cr
                         + QStringLiteral("µVega: ×") + vega + cr
                         + QStringLiteral("µPlot: ×") + plot;
    // The counter has to step one past the last character to end a run: 32766 characters end at
    // 32767, the largest qint16, and one more would overflow.
    return text.left(longestTickerText);
}
