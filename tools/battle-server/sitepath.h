#pragma once

#include <QByteArray>
#include <QString>

// Maps a request path "/~tavik/<rest>" onto a file inside the site folder.
// Nothing outside the folder can be reached: ".." and "." segments, empty
// segments (an absolute path after the prefix), backslashes and NUL bytes are
// refused before the file system is asked, and a symbolic link is followed only
// when its target lies inside the folder too.

struct SiteFile {
    int status = 404;  // 200 when `filePath` names a regular file to serve
    QString filePath;  // canonical path of that file
};

// `siteRoot` must be the canonical path of the site folder.
// `encodedPath` is the percent-encoded path of the request target.
SiteFile locateSiteFile(const QString &siteRoot, const QByteArray &encodedPath);

// Strict percent-decoding: false when a "%" is not followed by two hex digits.
bool percentDecode(const QByteArray &encoded, QByteArray *decoded);
