// What sjt serve serves: each build of a source, a subject file or a folder of them as a web site in
// a folder of its own, and the one way a request path becomes a file of that site.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// One build's site. The folder is removed once the last holder lets go (a request still being
// answered from the build before keeps it until it is done).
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
};

// Builds `path` (NAME.sjs, NAME.SJT, or a folder: its own sources and subject files, not its
// subfolders, as one archive's site, site_export.h) as build `number` in a new folder inside
// `workFolder`. Any error in any of them keeps the build from being served.
SiteBuildResult buildSite(const std::string& path, const std::string& workFolder, int number);

// The stand-in served until a first build succeeds: an index.html saying so.
std::shared_ptr<SiteBuild> placeholderSite(const std::string& path, const std::string& workFolder);

// The file of the site a request path names: "/" and ".../" are the folder's index.html. Missing
// for anything that would leave the site or is not a regular file inside it: a segment that is "..",
// "." or starts with a dot, holds a backslash or a zero byte; a symbolic link anywhere on the way.
// `path` is the request path already percent-decoded (so "%2e%2e" arrives as ".."). A folder named
// without its closing slash is Folder, to be redirected to the name with it.
struct SiteFile {
    enum class Kind { Found, Folder, Missing } kind = Kind::Missing;
    std::string bytes;
    std::string name;  // the file's name, for its content type
};
SiteFile siteFile(const std::string& root, std::string_view path);

// The Content-Type for a file name, by its extension.
std::string contentTypeOf(std::string_view fileName);

// An HTML page with the script tag put before its closing </body> (or at its end).
std::string withScript(std::string html, std::string_view scriptTag);

}  // namespace quorin
