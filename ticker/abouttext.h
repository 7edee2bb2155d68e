#pragma once

#include <QString>

// The About credits: heading with the version, authorship, two lines of
// terms, the contact line, a blank line and the hint to click.
QString aboutText(const QString &programVersion);
