#pragma once

#include <QString>

// The About text of version 2.3 word for word: the heading in bold, the
// authorship, terms and contact lines in the regular font after "×", an
// empty line, and the hint in green after "~".
inline QString creditsOfVersion2_3()
{
    return QString::fromUtf8("µKorvessa Battle Installer Version 2.3\r"
                             "×Written by the Korvessa developers (dev@korvessa.example), 2026\r"
                             "Free for Korvessa members to use and to pass on unchanged;\r"
                             "it comes with no warranty of any kind, so use it at your own risk.\r"
                             "Report faults to the Korvessa webmaster at faults@korvessa.example\r"
                             "\r"
                             "~Click anywhere to return.");
}
