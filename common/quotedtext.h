#pragma once

#include <QString>
#include <QStringView>

// A text as a message quotes it to the member: between double quotes, with
// control characters by name ([LF], [CR], [TAB], [0x01]) so that a line end
// inside it shows, and a long text cut after its first 40 characters with the
// count of those left out.
QString quotedText(QStringView text);
