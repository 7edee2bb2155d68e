#pragma once

#include <QString>
#include <QtGlobal>

// The program-wide values, one instance each for the whole run. They live
// here rather than with the main window so that the ticker and the installer
// can read them without including a window.
namespace modStuff {

inline QString programVersion;     // "2.3", set first thing at start-up
inline QString appDir;             // directory of the program file, separator appended
inline qint16 tickerDelay = 0;     // event-queue pumps per drawn character in the panel
inline bool aboutClicked = false;  // the About picture was clicked
inline bool aboutFinished = false; // the About animation reached the end of its text

} // namespace modStuff
