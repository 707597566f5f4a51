#include "serve/served_site.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <utility>

#include "authoring/preview.h"
#include "authoring/source_guess.h"
#include "authoring/source_watch.h"
#include "authoring/subject_source.h"
#include "authoring/source_build.h"
#include "files/fingerprint.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/shown_name.h"
#include "publish/site_cache.h"
#include "publish/site_catalogue.h"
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


// In a place: its lock, held by the serve whose place it is, and the folder it is the place of.
constexpr const char* kLockFile = "lock";
constexpr const char* kServedFile = "served";

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
    if (!read.status.ok) return {"sjt: " + read.status.error};
    const std::string folder = compiledFolder(buildFolder, input);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::string subjectPath = folder + "/" + baseName(input);
    if (isSource(input, read.bytes)) {
        // Named as sjt preview names it.
        subjectPath = folder + "/" + subjectFileName(previewSubjectName(input));
        if (std::vector<std::string> errors = compileInto(input, read.bytes, subjectPath); !errors.empty()) return errors;
    } else if (const Status written = writeFileSafely(subjectPath, read.bytes); !written.ok) {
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

// A folder's sources, below it at any depth, by key (as subject_collection.h names subject files),
// links left alone and named; anything else of a source's name is one, to be refused when it is read.
struct Sources {
    std::vector<std::pair<std::string, std::string>> found;  // key of the source, its path
    std::vector<std::string> problems;
};
Sources sourcesBelow(const std::string& path, std::vector<std::string>& warnings) {
    Sources sources;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(path, error), end; !error && walk != end; walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        if (!isSourceName(name)) continue;
        std::error_code unknown;
        if (!followedInFolder(*walk)) warnings.push_back(linkNotFollowed(walk->path().string()));
        else if (!fs::is_directory(walk->symlink_status(unknown)))
            sources.found.emplace_back(walk->path().lexically_relative(path).generic_string(), walk->path().string());
    }
    if (error) sources.problems.push_back("sjt: cannot read " + path + ": " + error.message());
    std::sort(sources.found.begin(), sources.found.end());
    return sources;
}

// A folder as sjt html exports it, its sources built first into the place's subject files, into the
// place's site, which is updated where it stands. True when the site was written (there may be
// errors all the same: the files it left out).
bool buildArchive(const std::string& path, const ArchivePlace& place, std::vector<std::string>& errors,
                  std::vector<std::string>& warnings) {
    SubjectCollection collection = collectSubjects({path});
    // The place's own files are none of the folder's, should the folder hold it (serving ~ or /tmp).
    const std::string own = place.folder + "/";
    std::error_code unknown;
    const auto placed = [&](const std::string& file) {
        return fs::absolute(file, unknown).lexically_normal().string().rfind(own, 0) == 0;
    };
    std::erase_if(collection.subjects, [&](const CollectedSubject& subject) { return placed(subject.path); });
    warnings.insert(warnings.end(), collection.warnings.begin(), collection.warnings.end());
    for (const std::string& problem : collection.problems) errors.push_back("sjt: " + problem);
    Sources sources = sourcesBelow(path, warnings);
    std::erase_if(sources.found, [&](const auto& source) { return placed(source.second); });
    errors.insert(errors.end(), sources.problems.begin(), sources.problems.end());
    if (errors.empty() && collection.subjects.empty() && sources.found.empty())
        errors.push_back("sjt: no subject file (NAME.SJT) or source (NAME.sjs) in " + path);
    if (!errors.empty()) return false;
    // The sources' subject files of an earlier build go: a source removed since is no subject now.
    std::error_code ignored;
    fs::remove_all(place.compiled, ignored);
    std::vector<std::pair<std::string, std::string>> staged;  // each subject file made and the source it stands for
    std::vector<CollectedSubject> subjects = collection.subjects;
    for (const auto& [sourceKey, input] : sources.found) {
        const InputFile read = readSourceInput(input, Opening::RegularOnly);
        if (!read.status.ok) {
            errors.push_back("sjt: " + read.status.error);
            continue;
        }
        const std::string folder = sourceKey.substr(0, sourceKey.size() - fileOfKey(sourceKey).size());  // with its '/'
        std::string key = folder + subjectFileName(previewSubjectName(input));
        // Taken as the viewer matches names: a subject of the same folder whose name differs only in case.
        const bool taken = std::any_of(subjects.begin(), subjects.end(),
                                       [&](const CollectedSubject& subject) { return equalIgnoringCase(subject.key, key); });
        if (taken) key = sourceKey + "/" + key.substr(folder.size());
        const std::string made = place.compiled + "/" + key;
        fs::create_directories(fs::path(made).parent_path(), ignored);
        std::vector<std::string> more = compileInto(input, read.bytes, made);
        errors.insert(errors.end(), more.begin(), more.end());
        staged.emplace_back(made, input);
        subjects.push_back({made, key});
    }
    if (!errors.empty()) return false;
    SiteOptions options;
    options.subjects = std::move(subjects);
    options.folder = place.site;
    options.regularOnly = true;
    // A site of the moment, and a cache besides: what a crash leaves is checked and made again.
    options.flush = false;
    const SiteResult result = exportSite(options);
    if (!result.error.empty()) errors.push_back("sjt: " + authorsName(result.error, staged));
    for (const std::string& problem : result.problems) errors.push_back("sjt: " + authorsName(problem, staged));
    for (const std::string& warning : result.warnings) warnings.push_back(authorsName(warning, staged));
    return result.error.empty();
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

void openArchivePlace(const std::string& path, const std::string& workFolder, ArchivePlace& place) {
    closeArchivePlace(place);
    const std::string home = path.empty() ? "" : cacheHome();
    std::error_code ignored;
    if (!home.empty()) {
        const std::string served = fs::absolute(path, ignored).lexically_normal().string();
        const std::string places = home + "/serve";
        fs::create_directories(places, ignored);
        // The places of folders that are gone, unless a serve holds one.
        for (fs::directory_iterator walk(places, ignored), end; !ignored && walk != end; walk.increment(ignored)) {
            const std::string recorded = readFileText(walk->path().string() + "/" + kServedFile);
            std::error_code unknown;
            if (recorded.empty() || recorded == served || fs::is_directory(recorded, unknown)) continue;
            const int lock = ::open((walk->path().string() + "/" + kLockFile).c_str(), O_RDWR | O_CLOEXEC);
            std::error_code kept;
            if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) fs::remove_all(walk->path(), kept);
            if (lock >= 0) ::close(lock);
        }
        ignored.clear();
        place.folder = places + "/" + contentFingerprint(served);
        fs::create_directories(place.folder, ignored);
        place.lockFd = ::open((place.folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        place.kept = place.lockFd >= 0 && ::flock(place.lockFd, LOCK_EX | LOCK_NB) == 0 &&
                     writeFileSafely(place.folder + "/" + kServedFile, served).ok;
        if (!place.kept) closeArchivePlace(place);
    }
    if (!place.kept) place.folder = workFolder + "/archive";
    place.site = place.folder + "/site";
    place.compiled = place.folder + "/compiled";
    fs::create_directories(place.folder, ignored);
}

void closeArchivePlace(ArchivePlace& place) {
    if (place.lockFd >= 0) ::close(place.lockFd);
    place.lockFd = -1;
    place.kept = false;
}

std::shared_ptr<SiteBuild> builtSite(const ArchivePlace& place, int number) {
    auto site = std::make_shared<SiteBuild>();
    site->number = number;
    site->root = place.site;
    return site;
}

std::shared_ptr<SiteBuild> builtSite(const std::string& workFolder, int number) {
    auto site = std::make_shared<SiteBuild>();
    site->number = number;
    site->folder = workFolder + "/build-" + std::to_string(number);
    site->root = site->folder + "/site";
    return site;
}

SiteBuildResult buildSite(const std::string& path, const std::string& workFolder, int number, const ArchivePlace* place) {
    std::error_code error;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    if (!fs::is_directory(path, error)) {
        std::shared_ptr<SiteBuild> site = newBuild(workFolder, number);
        errors = buildOne(path, site->folder, site->root, warnings);
        if (!errors.empty()) return {nullptr, errors, warnings};
        return {site, {}, warnings};
    }
    ArchivePlace own;
    if (!place) {
        openArchivePlace("", workFolder, own);
        place = &own;
    }
    if (!buildArchive(path, *place, errors, warnings)) return {nullptr, errors, warnings};
    return {builtSite(*place, number), errors, warnings};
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
