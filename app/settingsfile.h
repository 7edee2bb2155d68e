#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// config.txt beside the program: four positional lines of Windows-1252 text.
struct SettingsLines {
    QString installLocation; // line 1, exactly as stored
    QString lastUpdate;      // line 2
    QString platform;        // line 3, read and not used
    QString tickerDelay;     // line 4, a number in print form
};

namespace settingsfile {

// Reads the first four lines. A line ends at CR LF or at a bare CR; a bare LF
// stays part of its line; the last line may end at the end of the file.
// Throws FileNotFoundFailure when the file cannot be opened, and
// InputPastEndOfFileFailure when it holds fewer than four lines. The
// failures of these functions name the file, the line and what belongs there.
SettingsLines read(const QString &path);

// The same, on bytes already read.
SettingsLines parse(const QByteArray &bytes, const QString &path);

// Line 4 read as a number, for start-up's tests. Throws TypeMismatchFailure
// when it is not a number as a whole.
double tickerDelayValue(const QString &line4, const QString &path);

// That value as the delay: nearest integer, halves to even. Throws
// OverflowFailure outside -32768..32767.
qint16 tickerDelayOf(double value, const QString &line4, const QString &path);

// A blank (or a minus sign), the digits, one trailing blank: " 600 ", "-5 ".
QString numericPrintForm(qint16 value);

// The four lines, each ended with CR LF; line 3 is always "TF". Throws
// FileWriteFailure when a text holds a CR or a character Windows-1252
// cannot hold.
QByteArray compose(const QString &installLocation, const QString &lastUpdate, qint16 tickerDelay,
                   const QString &path);

// Replaces the file whole: a new file is written and then put in place, so a
// failure half way leaves the old settings intact. Where the folder refuses a
// new file but the file itself is writable, the file is rewritten directly.
// Throws FileWriteFailure.
void write(const QString &path, const QByteArray &bytes);

} // namespace settingsfile
