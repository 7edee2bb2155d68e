// pkunzip [-o] ARCHIVE TARGET
//
// Unpacks every regular file of a zip archive straight into TARGET, which must
// be an existing folder. Stored folders are dropped, links and other special
// entries skipped. An existing file is replaced only with -o; without it the
// file is left as it is, reported, and the exit status is non-zero.
//
// Exit status: 0 when every file was written whole, 1 when anything was not
// extracted, 2 on a usage error.

#include "extractor.h"

#include <clocale>
#include <cstdio>
#include <string_view>

int main(int argc, char *argv[])
{
    // Entry names are converted to the user's character set by libarchive.
    std::setlocale(LC_CTYPE, "");

    ExtractRequest request;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "-o") {
        request.overwrite = true;
        first = 2;
    }
    if (argc - first != 2 || std::string_view(argv[first]).starts_with('-')) {
        std::fputs("pkunzip: usage: pkunzip [-o] ARCHIVE TARGET\n", stderr);
        return usageError;
    }
    request.archivePath = argv[first];
    request.targetDir = argv[first + 1];
    return extractArchive(request);
}
