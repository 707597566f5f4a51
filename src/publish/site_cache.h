// What an archive's export keeps of each subject, and what it remembers of a site between runs,
// outside the site: the site holds only what a reader is served (and its marker, output_file.h).
//
// A subject's part holds what the catalogue shows of it, its terms (packed, term_index.h), and the
// files of the site that are its, each with what tells it: its identity (output_file.h) in a cache,
// its fingerprint in a share's folder, which may have come from another machine. A share's parts
// also hold the subject's blocks of rows, which its join writes into the site.
//
// The cache of a site is a folder of its own, $XDG_CACHE_HOME/quorin/html/HASH (~/.cache/quorin/...
// when XDG_CACHE_HOME is not set), HASH a fingerprint of the site's absolute path: a record of the
// site (its files that are no subject's, and which part stands for each subject), and a part for each
// subject, named by the program, the subject file's fingerprint and its key, so that a part found is
// the subject as this very sjt exported it. A run trusts nothing it cannot check: a file of the site
// is taken as it is only while it is there with its identity as written, so a site changed or
// replaced since, by anyone, has those files made again. Deleting the cache costs only time: the next
// run exports every subject afresh.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/output_file.h"

namespace quorin {

struct SubjectEntry {
    std::string key;     // its file relative to the collection: "disk1/GAMES.SJT"; "" for a lone subject
    std::string folder;  // its pages' folder in the site, "" or ending in '/': "subjects/disk1/GAMES.SJT/"
    std::string name;    // as the viewer's header shows it
    std::string title;   // UTF-8, trailing blanks left out
    int pages = 0;       // the directory's pages
    int records = 0;
    int blocks = 0;
    std::string stamp;   // the program that wrote the part
    std::string source;  // the subject file's fingerprint (contentFingerprint)
    std::size_t number = 0;  // its place in the catalogue when its rows were written (rowsFile)
    // Its files, each with its identity (identityText) or its fingerprint: those of its folder by name,
    // and its rows by their names at the top of the site.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> rowFiles;
    std::string terms;                // packed
    std::vector<std::string> rows;    // each block's script (a share's part only)
};

inline constexpr const char* kSubjectPartFile = ".sjt-part";

// The part's bytes: its fields a line each, then its terms, then its rows.
std::string subjectPartText(const SubjectEntry& entry);
// The part in `bytes` (`withTerms` false: its lines alone). False when it is no part this sjt wrote.
[[nodiscard]] bool parseSubjectPart(std::string_view bytes, SubjectEntry& entry, bool withTerms = true);
[[nodiscard]] bool readSubjectPart(const std::string& path, SubjectEntry& entry, bool withTerms = true);

// A file of the site that is no subject's: the catalogue, the shared files, the search's files.
struct SiteFileRecord {
    std::string fingerprint;
    FileIdentity identity;
};

struct SiteCache {
    std::string folder;  // "" when there is none (no home, or it cannot be made): every run is fresh
    std::string home;    // the folder of every site's cache, when this one is there
    int lockFd = -1;     // held from open to close, so that two runs into one site take turns
    bool known = false;  // a record of the site as this sjt wrote it was read
    std::string target;
    std::string stamp;
    std::map<std::string, SiteFileRecord> files;
    std::unordered_map<std::string, std::string> subjects;  // key -> its part's name
};

// Where caches go: $XDG_CACHE_HOME/quorin, or ~/.cache/quorin; "" when neither names an absolute folder.
std::string cacheHome();

// The cache of the site `target` (absolute, as FolderOutput.target gives it), in `folder` when that is
// given, else where the environment says; locked, and its record read when it is of `stamp`. Without a
// cache to be had, `cache.folder` is "" and the export goes on without one.
void openSiteCache(const std::string& target, const std::string& folder, const std::string& stamp, SiteCache& cache);
void closeSiteCache(SiteCache& cache);

// The name of a subject's part in the cache, from the program, the file's fingerprint and its key.
std::string cachedPartName(const std::string& stamp, const std::string& source, const std::string& key);
[[nodiscard]] bool readCachedPart(const SiteCache& cache, const std::string& name, SubjectEntry& entry);
// Written beside its place and renamed into it (a cache needs no flush to disk: a part cut short is
// found so, and made again).
[[nodiscard]] bool writeCachedPart(const SiteCache& cache, const std::string& name, const SubjectEntry& entry);

// The record of the site as written now (`subjects` in catalogue order: key, part name); then the parts
// no longer named anywhere go, and so do the caches beside it of sites that are gone (no folder of
// sjt's is where their record says), unless a run holds one.
[[nodiscard]] Status writeSiteRecord(SiteCache& cache, const std::map<std::string, SiteFileRecord>& files,
                                           const std::vector<std::pair<std::string, std::string>>& subjects);

}  // namespace quorin
