// make_pkunzip_seeds FOLDER
//
// Writes the seed archives of the pkunzip fuzz target: small zips of our own,
// one for each kind of entry the extractor must handle. Made at build time so
// that no binary archive is kept in the repository.

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One member of an archive to be written. data is for regular files and linkTarget for symbolic
// links; the three helpers below leave what does not apply empty, and writeSeed() relies on that,
// since it sends data for whatever entry has some.
struct Entry {
    std::string name;
    std::string data;
    unsigned type = AE_IFREG;
    std::string linkTarget;
};

Entry fileEntry(std::string name, std::string data) { return {std::move(name), std::move(data), AE_IFREG, {}}; }
Entry folderEntry(std::string name) { return {std::move(name), {}, AE_IFDIR, {}}; }
Entry linkEntry(std::string name, std::string target) { return {std::move(name), {}, AE_IFLNK, std::move(target)}; }

struct Seed {
    std::string file;
    std::string options; // libarchive zip writer options
    std::vector<Entry> entries;
    std::string passphrase; // encrypts the entries when set
};

// Returns true when the archive was written or had to be left out, false after a message on
// stderr. The folder must exist already, as opening the file does not create it. The first failure
// ends the loop, yet the close and the free below still run.
bool writeSeed(const std::string &folder, const Seed &seed)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    if (!seed.passphrase.empty())
        archive_write_set_passphrase(a, seed.passphrase.c_str());
    const std::string path = folder + "/" + seed.file;
    bool ok = seed.options.empty() || archive_write_set_options(a, seed.options.c_str()) == ARCHIVE_OK;
    // The options are set before the file is opened, so a seed left out here leaves no file
    // behind. Without a passphrase, refused options count as a failure.
    if (!ok && !seed.passphrase.empty()) {
        // libarchive built without encryption: this seed is left out.
        archive_write_free(a);
        return true;
    }
    ok = ok && archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const Entry &e : seed.entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
        // The size has to be in the entry before its header is written; folders and links carry no
        // data and get none.
        if (e.type == AE_IFREG)
            archive_entry_set_size(entry, la_int64_t(e.data.size()));
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        // The call returns the number of bytes taken or a negative error, so "hello" has to give
        // 5; a short count is a failure too.
        if (ok && !e.data.empty())
            ok = archive_write_data(a, e.data.data(), e.data.size()) == la_ssize_t(e.data.size());
        archive_entry_free(entry);
    }
    // The close stands left of && so that it runs even after a failure. It also writes the zip's
    // central directory, so its result counts.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    if (!ok)
        std::fprintf(stderr, "make_pkunzip_seeds: %s: %s\n", path.c_str(), archive_error_string(a));
    archive_write_free(a);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_pkunzip_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string mission = "[MISSION]\r\nName=Picket Line\r\nWaves=3\r\n";
    const std::string repeated(2000, 'x');
    const std::vector<Seed> seeds = {
        {"two-files-deflate.zip", "", {fileEntry("b1m1.tie", mission), fileEntry("b1m2.tie", "second mission")}, ""},
        {"two-files-stored.zip", "zip:compression=store", {fileEntry("readme.txt", "hello"), fileEntry("empty.lfd", "")}, ""},
        {"stored-folders.zip", "",
         {folderEntry("battle/"), folderEntry("battle/missions/"), fileEntry("battle/missions/m1.tie", mission)}, ""},
        {"escaping-names.zip", "zip:compression=store",
         {fileEntry("../up.tie", "up"), fileEntry("/abs.tie", "abs"), fileEntry("dir\\back.tie", "back"), fileEntry("./dot.tie", "dot")},
         ""},
        {"unusable-names.zip", "zip:compression=store", {fileEntry("..", "a"), fileEntry("dir/.", "b"), folderEntry("dir/")}, ""},
        {"link-entries.zip", "",
         {linkEntry("link.tie", "/etc/passwd"), fileEntry("file.tie", mission), linkEntry("dir/up", "../..")}, ""},
        {"same-name-twice.zip", "", {fileEntry("a/m.tie", "first"), fileEntry("b/m.tie", "second")}, ""},
        {"compressible.zip", "", {fileEntry("long.tie", repeated)}, ""},
        {"encrypted.zip", "zip:encryption=zipcrypt,zip:compression=store", {fileEntry("secret.tie", "hidden")}, "orrim"},
        {"no-entries.zip", "", {}, ""},
    };
    int failures = 0;
    // A failed seed does not stop the others, so one run reports each failure.
    for (const Seed &seed : seeds) {
        if (!writeSeed(argv[1], seed))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
