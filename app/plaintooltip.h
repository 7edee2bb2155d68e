#pragma once

#include <QString>

// A tooltip that shows outside text as it is. A tooltip reads its text as
// markup when its first line looks like some, so the text is escaped: a "<b>"
// shows as those characters. Each line starts a line of its own; a line too
// long for the tooltip wraps. An empty text gives no tooltip.
QString plainToolTip(const QString &text);
