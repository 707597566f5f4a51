// What sjt serve serves: each build of a source, a subject file or a folder of them as a web site in
// a folder of its own, and the one way a request path becomes a file of that site.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// One build's site. The folder is removed once the last holder lets go.
struct SiteBuild {
    std::string folder;  // the build's own folder; the site is its "site" folder
    std::string root;    // folder + "/site"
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

// Builds `path` (NAME.sjs, NAME.SJT, or a folder: its own sources and subject files, not its
// subfolders, as one archive's site, site_export.h) as build `number` in a new folder inside
// `workFolder`. Any error in any of them keeps the build from being served. Only regular files are
// read, and none is opened in a way that could wait (a FIFO, a device or a socket of such a name is
// an error); what is exported is a copy made from that one read. A link in the folder is not
// followed, as sjt html follows none (subject_collection.h): a warning names it.
SiteBuildResult buildSite(const std::string& path, const std::string& workFolder, int number);

// The site that buildSite made as build `number` in `workFolder` (in another process: serve.cpp),
// taken over: it goes when the last holder lets go.
std::shared_ptr<SiteBuild> builtSite(const std::string& workFolder, int number);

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
