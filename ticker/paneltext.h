#pragma once

#include <QString>
#include <QtGlobal>

// The marked-up text of one battle for the information panel: the heading
// (a division's, such as "µHalcyne Battle ") with the number, then the five
// labelled fields, one per line. A text the ticker could not count to its end
// (a line whose one long field holds everything) is cut to the first
// longestTickerText characters; the cut part lies far past the panel's edge.
QString panelText(const QString &heading, qint16 battleNumber, const QString &title,
                  const QString &creator, const QString &rating, const QString &vega,
                  const QString &plot);
