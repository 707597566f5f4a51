// sjt html: web sites of subjects, from one subject file to a whole archive, by one pipeline.
//
// One subject file given alone is a site of its own: SITE/index.html is its opening, pageN.html its
// other pages, contents.html, the search on index.html (html_site.h has a subject's pages). Anything
// else (several files, folders, the shares of one) is an archive:
//   SITE/index.html                  the catalogue's first page, a page per folder below it
//                                    (site_catalogue.h): its folders and subjects (name, title,
//                                    pages), linked to their pages and sites, and the search box
//   SITE/subjects/KEY/               each subject's site (KEY its file relative to the archive, so
//                                    subjects of one name in two folders keep apart, each name in it
//                                    made safe for any host: subjectFolder), every page with a link
//                                    back to the catalogue and its folder's page; its search rows
//                                    and its part
// and in both the shared files at the top: SITE/screen.css, screen.js, viewer.js, favicon.svg, the
// search (search_index.h), 404.html and, with the site's address, sitemap.xml.
//
// Built for size. Subjects are exported in parallel, each worker holding one subject at a time, so
// memory follows the largest subject, never the archive. The catalogue and the search index are
// made from the subjects' parts alone. A run over an earlier archive re-exports only the subjects
// whose files changed (the part remembers each file's fingerprint and the program that wrote it):
// the others are linked from the earlier site into the new one. The whole site is written beside SITE
// and put in its place at the end, as every folder output is (output_file.h).
//
// Past one machine: with shard K of N, a run exports only every Nth subject of the catalogue order,
// starting at the Kth, into a share folder (no catalogue, no index). Its marker, .sjt-share, says
// which share it is, which sjt wrote it, the input set (every input of the archive, the share's or
// not, by key with its fingerprint) and the fingerprint of each of its subjects' parts, each part
// naming the files of its folder with theirs. A run that joins all N shares makes the site, the same
// as one run over the archive; it first checks that the shares are all of one input set and one sjt,
// each there once, each still holding just what it was written with, and writes nothing otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "publish/subject_collection.h"

namespace quorin {

struct SiteOptions {
    std::vector<std::string> paths;  // subject files and folders; with `join`, the share folders
    std::vector<CollectedSubject> subjects;  // or, instead of `paths`, an archive's subjects as they are named in it
    std::string folder;              // the site, or the share
    int jobs = 0;                    // subjects exported at once; 0: one per processor
    int shard = 0;                   // with `shards`: this share, 1 to shards
    int shards = 0;                  // 0: the whole archive
    bool join = false;
    std::FILE* progress = nullptr;   // where a counter of subjects goes as they are done, or nowhere
    std::string cacheFolder;         // the archive's cache; "" for the one its environment gives (site_cache.h)
    bool regularOnly = false;        // inputs that are not regular files refused without waiting (input_file.h)
    bool flush = true;               // the site on disk before it takes its place (not for a site of the moment)
    // What the site says of itself (html_site.h's SiteIdentity): its title on every page and as the
    // catalogue's heading, its address ("https://..." ending in '/') for canonical links and
    // sitemap.xml, its language. A join takes the shares' and refuses other ones.
    std::string title;
    std::string baseUrl;
    std::string lang = "en";
};

struct SiteResult {
    std::string error;                  // "" when the site was written; otherwise why not
    std::vector<std::string> problems;  // the files left out (not subjects, unreadable), one line each
    std::vector<std::string> warnings;  // what reading a subject that is in the site warned of
    int subjects = 0;                   // in the site (or the share)
    int exported = 0;                   // of them, those written afresh; the others came from before
    bool alone = false;                 // one subject's site, not an archive's
};

SiteResult exportSite(const SiteOptions& options);

// Whether the sites this sjt writes run the viewer in their pages: false for an sjt built without
// Emscripten, whose sites are links only (their pages show each screen, but answer no keys).
bool sitesAnswerKeys();

// A share's marker (its lines: site_export.cpp, and sjt(1)).
inline constexpr const char* kShareFile = ".sjt-share";

// The folder of the subject `key` in an archive's site: "subjects/", then each name of the key, a
// folder each. Letters (ASCII), digits, '-', '_' and '.' stand as they are, but for a '.' first (a dot
// file is hidden, and no server serves one); every other byte is ~HH, so that any name is a folder
// that every file system and web host takes and a link names as it stands, and no two keys share
// one: "disk 1/AUTO.SJT" is "subjects/disk~201/AUTO.SJT/", "new\nline.SJT" "subjects/new~0Aline.SJT/",
// ".X.SJT" "subjects/~2EX.SJT/". A name that would come out longer than 255 bytes is cut after at
// most 200 and ends in "~~" and the fingerprint of the whole name.
std::string subjectFolder(const std::string& key);

}  // namespace quorin
