// What sjt serve serves: each build of a source, a subject file or a folder of them as a web site in
// a folder of its own, and the one way a request path becomes a file of that site.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// One build's site. A file's build has a folder of its own, removed once the last holder lets go; a
// folder's builds all change one site where it stands (ArchivePlace), and that stays.
struct SiteBuild {
    std::string folder;  // the build's own folder ("" for a folder's), the site its "site" folder
    std::string root;    // the site
    int number = 0;      // 1 for the first good build, and up; 0 for the stand-in of no good build yet
    SiteBuild() = default;
    SiteBuild(const SiteBuild&) = delete;
    SiteBuild& operator=(const SiteBuild&) = delete;
    ~SiteBuild();
};

struct SiteBuildResult {
    std::shared_ptr<SiteBuild> site;  // set when the build succeeded
    std::vector<std::string> errors;  // as sjt build prints them (FILE:LINE:COLUMN: error: ...), or why not
    std::vector<std::string> warnings;  // what the build left alone ("PATH: warning: ..."), the site served all the same
};

// Where a folder's site is kept from one build to the next, and from one run of serve to the next, so
// that a save costs what it changed and a new run begins from the site the last one left: a folder
// of the cache, $XDG_CACHE_HOME/quorin/serve/HASH (HASH a fingerprint of the served folder's absolute
// path), held by one serve at a time. Its site is updated as sjt html updates an earlier site, with
// that site's cache (site_cache.h); the sources' subject files are made beside it. A second serve of
// the folder, or one without a cache, keeps its site in its work folder instead, for its own run.
// Deleting it costs only time.
struct ArchivePlace {
    std::string folder;
    std::string site;      // folder + "/site"
    std::string compiled;  // folder + "/compiled": the sources' subject files, by key
    bool kept = false;     // in the cache, for the next run
    int lockFd = -1;
};
// Opens the place for the folder `path`; on the way, the places of folders that are no longer there
// go, unless a serve holds one.
void openArchivePlace(const std::string& path, const std::string& workFolder, ArchivePlace& place);
void closeArchivePlace(ArchivePlace& place);

// Builds `path` as build `number`: NAME.sjs or NAME.SJT as a site of its own in a new folder inside
// `workFolder`; a folder as sjt html exports it (site_export.h), its subfolders and all, with each
// source (NAME.sjs) built into the subject file sjt preview names (one whose name a subject file of its
// folder has, letter case aside, kept apart in a folder named after the source), into the place's
// site (`place`; without one, a place in `workFolder`). An error in a source keeps the build from
// being served, and the site is left as it was; a subject file that cannot be exported is left out of
// the site, which is served all the same, with the error beside it. Only regular files are read, and
// none is opened in a way that could wait (a FIFO, a device or a socket of a source's name is an
// error). A link in the folder is not followed, as sjt html follows none (subject_collection.h): a
// warning names it.
SiteBuildResult buildSite(const std::string& path, const std::string& workFolder, int number,
                          const ArchivePlace* place = nullptr);

// The site that buildSite made as build `number` (in another process: serve.cpp), taken over: a file's
// goes when the last holder lets go; a folder's is the place's site, which stays.
std::shared_ptr<SiteBuild> builtSite(const std::string& workFolder, int number);
std::shared_ptr<SiteBuild> builtSite(const ArchivePlace& place, int number);

// The stand-in served until a first build succeeds: an index.html saying so.
std::shared_ptr<SiteBuild> placeholderSite(const std::string& path, const std::string& workFolder);

// The file of the site a request path names: "/" and ".../" are the folder's index.html. Missing
// for anything that would leave the site or is not a regular file inside it: a segment that is "..",
// "." or starts with a dot, holds a backslash or a zero byte; a symbolic link anywhere on the way.
// `path` is the request path already percent-decoded (so "%2e%2e" arrives as ".."). A folder named
// without its closing slash is Folder, to be redirected to the name with it.
//
// A file Found is open (`fd`, which the caller closes with closeSiteFile) and read from there, as it
// is sent: a file of any size costs no memory.
struct SiteFile {
    enum class Kind { Found, Folder, Missing } kind = Kind::Missing;
    int fd = -1;
    std::uint64_t size = 0;
    std::string name;  // the file's name, for its content type
};
[[nodiscard]] SiteFile openSiteFile(const std::string& root, std::string_view path);
void closeSiteFile(SiteFile& file);

// The Content-Type for a file name, by its extension.
std::string contentTypeOf(std::string_view fileName);

// Where a page's script tag goes in an HTML page of `size` bytes read from `fd`: before its last
// "</body>", or at its end.
std::uint64_t scriptPlace(int fd, std::uint64_t size);

}  // namespace quorin
