#include "serve/served_site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "authoring/preview.h"
#include "authoring/source_guess.h"
#include "authoring/source_watch.h"
#include "authoring/subject_source.h"
#include "authoring/source_build.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/shown_name.h"
#include "publish/site_export.h"
#include "publish/html_screen.h"
#include "publish/html_site.h"
#include "publish/subject_collection.h"
#include "publish/web_text.h"
#include "subject/host_files.h"
#include "subject/subject_file.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {


std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

std::string compiledFolder(const std::string& buildFolder, const std::string& input) {
    return buildFolder + "/compiled/" + baseName(input);
}

// Whether an input is a source: told by its name, or by its text as sjt check tells it.
bool isSource(const std::string& input, const std::string& bytes) {
    return isSourceName(baseName(input)) || looksLikeSubjectSource(bytes);
}

// A source built into the subject file `subjectPath`; its errors as sjt build prints them.
std::vector<std::string> compileInto(const std::string& input, const std::string& bytes, const std::string& subjectPath) {
    return buildSourceInto(input, bytes, subjectPath).errors;
}

// A message about a staged copy told of the author's own file instead.
std::string authorsName(std::string message, const std::vector<std::pair<std::string, std::string>>& staged) {
    for (const auto& [copy, original] : staged)
        for (std::size_t at = message.find(copy); at != std::string::npos; at = message.find(copy, at + original.size()))
            message.replace(at, copy.size(), original);
    return message;
}

// One source or subject file as a site in `target`; its errors, or why it could not be built. A
// subject file is exported from a copy, in a folder of its own under its own name (the site's header
// rows show the name), so that what is exported is what was read.
std::vector<std::string> buildOne(const std::string& input, const std::string& buildFolder, const std::string& target,
                                  std::vector<std::string>& warnings) {
    const InputFile read = readSourceInput(input, Opening::RegularOnly);
    if (!read.ok) return {"sjt: " + read.error};
    const std::string folder = compiledFolder(buildFolder, input);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::string subjectPath = folder + "/" + baseName(input);
    if (isSource(input, read.bytes)) {
        // Named as sjt preview names it.
        subjectPath = folder + "/" + subjectFileName(previewSubjectName(input));
        if (std::vector<std::string> errors = compileInto(input, read.bytes, subjectPath); !errors.empty()) return errors;
    } else if (const OutputStatus written = writeFileSafely(subjectPath, read.bytes); !written.ok) {
        return {"sjt: " + written.error};
    }
    SiteOptions options;
    options.paths = {subjectPath};
    options.folder = target;
    const SiteResult exported = exportSite(options);
    if (!exported.error.empty()) return {"sjt: " + authorsName(exported.error, {{subjectPath, input}})};
    for (const std::string& warning : exported.warnings) warnings.push_back(authorsName(warning, {{subjectPath, input}}));
    return {};
}

// A folder's sources and subject files as one archive's site (site_export.h): each subject file
// staged under its own name, each source built under the name sjt preview gives it, and a name already
// taken kept apart in a folder named after its input. `names` holds subject files before sources, so
// that a file keeps its name over a source that would make the same one.
std::vector<std::string> buildFolder(const std::string& path, const std::vector<std::string>& names, const SiteBuild& site,
                                     std::vector<std::string>& warnings) {
    const std::string staging = site.folder + "/subjects";
    std::vector<std::pair<std::string, std::string>> staged;  // each copy and the author's file it stands for
    std::vector<std::string> errors;
    for (const std::string& name : names) {
        const std::string input = path + "/" + name;
        const InputFile read = readSourceInput(input, Opening::RegularOnly);
        if (!read.ok) {
            errors.push_back("sjt: " + read.error);
            continue;
        }
        const bool source = isSource(input, read.bytes);
        const std::string fileName = source ? subjectFileName(previewSubjectName(input)) : name;
        // Taken as the viewer matches names: a staged file at the top whose name differs only in case.
        const bool taken = std::any_of(staged.begin(), staged.end(), [&](const auto& copy) {
            return equalIgnoringCase(copy.first, staging + "/" + fileName);
        });
        const std::string folder = taken ? staging + "/" + name : staging;
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        staged.emplace_back(folder + "/" + fileName, input);
        std::vector<std::string> more;
        if (source) more = compileInto(input, read.bytes, folder + "/" + fileName);
        else if (const OutputStatus written = writeFileSafely(folder + "/" + fileName, read.bytes); !written.ok)
            more = {"sjt: " + written.error};
        errors.insert(errors.end(), more.begin(), more.end());
    }
    if (!errors.empty()) return errors;
    SiteOptions options;
    options.paths = {staging};
    options.folder = site.root;
    const SiteResult result = exportSite(options);
    if (!result.error.empty()) errors.push_back("sjt: " + authorsName(result.error, staged));
    for (const std::string& problem : result.problems) errors.push_back("sjt: " + authorsName(problem, staged));
    for (const std::string& warning : result.warnings) warnings.push_back(authorsName(warning, staged));
    return errors;
}

std::string page(const std::string& heading, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escapeHtml(heading) + "</title>\n</head>\n<body>\n<main>\n<h1>" + escapeHtml(heading) + "</h1>\n" + body +
           "</main>\n</body>\n</html>\n";
}

std::shared_ptr<SiteBuild> newBuild(const std::string& workFolder, int number) {
    std::shared_ptr<SiteBuild> site = builtSite(workFolder, number);
    std::error_code ignored;
    fs::remove_all(site->folder, ignored);
    fs::create_directories(site->folder, ignored);
    return site;
}

}  // namespace

SiteBuild::~SiteBuild() {
    if (folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::shared_ptr<SiteBuild> builtSite(const std::string& workFolder, int number) {
    auto site = std::make_shared<SiteBuild>();
    site->number = number;
    site->folder = workFolder + "/build-" + std::to_string(number);
    site->root = site->folder + "/site";
    return site;
}

SiteBuildResult buildSite(const std::string& path, const std::string& workFolder, int number) {
    std::shared_ptr<SiteBuild> site = newBuild(workFolder, number);
    std::error_code error;
    std::vector<std::string> warnings;
    if (!fs::is_directory(path, error)) {
        std::vector<std::string> errors = buildOne(path, site->folder, site->root, warnings);
        if (!errors.empty()) return {nullptr, errors, warnings};
        return {site, {}, warnings};
    }
    // The folder's own files, as its watch sees them: subject files first (see buildFolder). A FIFO,
    // a device or a socket of such a name is one of them too, and refused when it is read; a link is
    // left alone, as sjt html leaves one.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        const std::string name = entry.path().filename().string();
        if (!isSourceName(name) && !isSubjectFileName(name)) continue;
        std::error_code unknown;
        const fs::file_status status = entry.symlink_status(unknown);
        if (!followedInFolder(entry)) warnings.push_back(linkNotFollowed(path + "/" + name));
        else if (fs::exists(status) && !fs::is_directory(status)) names.push_back(name);
    }
    if (error) return {nullptr, {"sjt: cannot read " + path + ": " + error.message()}, warnings};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::pair(!isSubjectFileName(a), a) < std::pair(!isSubjectFileName(b), b);
    });
    std::vector<std::string> errors = buildFolder(path, names, *site, warnings);
    if (!errors.empty()) return {nullptr, errors, warnings};
    return {site, {}, warnings};
}

std::shared_ptr<SiteBuild> placeholderSite(const std::string& path, const std::string& workFolder) {
    std::shared_ptr<SiteBuild> site = newBuild(workFolder, 0);
    std::error_code ignored;
    fs::create_directories(site->root, ignored);
    (void)writeFileSafely(site->root + "/" + kIndexFile,
                          page(shownName(path) + " has errors",
                               "<p>The site shows here once it builds: mend the source and save it.</p>\n"));
    return site;
}

SiteFile openSiteFile(const std::string& root, std::string_view path) {
    SiteFile file;
    if (path.empty() || path.front() != '/') return file;
    std::vector<std::string> segments;
    for (std::size_t at = 1; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(at, end - at);
        if (!segment.empty()) {
            // ".." and "." would step out or stay; a dot file is no part of a site (the folder marker).
            if (segment.front() == '.' || segment.find('\\') != std::string_view::npos ||
                segment.find('\0') != std::string_view::npos)
                return file;
            segments.emplace_back(segment);
        }
        at = end + 1;
    }
    const bool folderNamed = path.back() == '/';
    // Each step is opened without following a link: a link inside the site could lead anywhere.
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto step = [&folder](const std::string& name, int flags) {
        const int next = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = -1;
        return next;
    };
    for (std::size_t i = 0; folder >= 0 && i + (folderNamed ? 0 : 1) < segments.size(); ++i)
        folder = step(segments[i], O_RDONLY | O_DIRECTORY);
    if (folder < 0) return file;
    file.name = folderNamed || segments.empty() ? kIndexFile : segments.back();
    // Without waiting: a FIFO is opened only to be refused.
    const int fd = step(file.name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return file;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        file.kind = folderNamed ? SiteFile::Kind::Missing : SiteFile::Kind::Folder;
    } else if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        file.kind = SiteFile::Kind::Found;
        file.fd = fd;
        file.size = static_cast<std::uint64_t>(info.st_size);
        return file;
    }
    ::close(fd);
    return file;
}

void closeSiteFile(SiteFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

std::string contentTypeOf(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    std::string extension = dot == std::string_view::npos ? "" : std::string(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "html") return "text/html; charset=utf-8";
    if (extension == "css") return "text/css; charset=utf-8";
    if (extension == "js" || extension == "mjs") return "text/javascript; charset=utf-8";
    if (extension == "json") return "application/json";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    if (extension == "txt" || extension == "sjs") return "text/plain; charset=utf-8";
    if (extension == "ico") return "image/x-icon";
    if (extension == "woff2") return "font/woff2";
    return "application/octet-stream";
}

std::uint64_t scriptPlace(int fd, std::uint64_t size) {
    // From the end back, a block at a time, each overlapping the one after it by the tag's length less
    // one, so that a tag across two blocks is found.
    static constexpr std::string_view kEnd = "</body>";
    constexpr std::uint64_t kBlock = 4096;
    std::string block;
    for (std::uint64_t end = size; end >= kEnd.size();) {
        const std::uint64_t start = end > kBlock ? end - kBlock : 0;
        block.resize(static_cast<std::size_t>(end - start));
        std::size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::pread(fd, block.data() + done, block.size() - done, static_cast<off_t>(start + done));
            if (n <= 0) return size;
            done += static_cast<std::size_t>(n);
        }
        if (const auto at = block.rfind(kEnd); at != std::string::npos) return start + at;
        if (start == 0) break;
        end = start + kEnd.size() - 1;
    }
    return size;
}

}  // namespace quorin
