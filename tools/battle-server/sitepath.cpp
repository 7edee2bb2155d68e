/*
 * Decodes a request path, tests its text, and only then asks the file system, where the canonical
 * path is tested once more. Decoding comes first so that the tests see what the file system would:
 * "%2e%2e" is refused just like "..". Each refusal returns at once with its status and an empty
 * path.
 */
#include "sitepath.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

const QByteArray sitePrefix = "/~tavik/";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isInside(const QString &root, const QString &path)
{
    // The closing slash keeps siblings apart: for the root "/srv/site", the path "/srv/site2/a"
    // begins with the root but not with "/srv/site/".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

} // namespace

bool percentDecode(const QByteArray &encoded, QByteArray *decoded)
{
    decoded->clear();
    decoded->reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded->append(encoded[i]);
            continue;
        }
        // In "a%4" the "%" is at 1 and 1 + 2 reaches the size 3, so it is refused; "%41" passes
        // and gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= encoded.size())
            return false;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded->append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

SiteFile locateSiteFile(const QString &siteRoot, const QByteArray &encodedPath)
{
    QByteArray path;
    if (!percentDecode(encodedPath, &path) || path.contains('\0'))
        return {400, {}};
    if (!path.startsWith(sitePrefix))
        return {404, {}};
    const QByteArray rest = path.mid(sitePrefix.size());
    if (rest.isEmpty())
        return {404, {}}; // the folder itself: no listings
    if (rest.contains('\\'))
        return {403, {}};
    for (const QByteArray &segment : rest.split('/')) {
        if (segment.isEmpty() || segment == "." || segment == "..")
            return {403, {}};
    }

    const QFileInfo candidate(siteRoot + QLatin1Char('/') + QFile::decodeName(rest));
    if (!candidate.exists())
        return {404, {}};
    const QString canonical = candidate.canonicalFilePath();
    if (canonical.isEmpty())
        return {404, {}};
    if (!isInside(siteRoot, canonical))
        return {403, {}}; // a symbolic link that leads out of the folder
    if (!QFileInfo(canonical).isFile())
        return {404, {}}; // folders, pipes, devices
    return {200, canonical};
}
