/*
 * Turns command-line paths into subject files with keys relative to a common root, in two passes.
 * The first follows each argument, walks the folders and gathers pairs of shown and absolute paths
 * in one Walk, with its problems and warnings. The second cuts the keys, which has to wait until
 * the arguments have been seen, since a later one can move the root further up. An argument or
 * folder that cannot be read adds a problem and the rest goes on.
 */
#include "publish/subject_collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "authoring/source_watch.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

// The absolute, normal form of a path, without a trailing separator ("a/b/" and "a/b/." are "a/b").
fs::path normalPath(const std::string& path) {
    std::error_code ignored;
    fs::path normal = fs::absolute(path, ignored).lexically_normal();
    // Normalising "a/b/." leaves "a/b/", whose last element is empty. Without this cut,
    // parent_path of a folder argument would give the folder itself, not the folder above it.
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

// Compares whole path elements, not characters: "/data/ab" and "/data/a" share "/data".
fs::path commonFolder(const fs::path& a, const fs::path& b) {
    fs::path common;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end() && *i == *j; ++i, ++j) common /= *i;
    return common;
}

std::string joined(const std::string& folder, const std::string& below) {
    if (folder.empty() || folder.back() == '/') return folder + below;
    return folder + "/" + below;
}

struct Walk {
    std::vector<std::pair<std::string, std::string>> found;  // shown path, absolute path
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// What an entry of a folder is, without following a link: the folder's own listing says where the
// file system tells, so that a walk of a hundred thousand files is a read of each folder, not a look
// at each file.
enum class EntryKind { File, Folder, Link, Other };

EntryKind kindOf(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG: return EntryKind::File;
        case DT_DIR: return EntryKind::Folder;
        case DT_LNK: return EntryKind::Link;
        case DT_UNKNOWN: break;
        default: return EntryKind::Other;
    }
    // Some file systems leave the type unknown, and only then is the entry itself looked at. One
    // that fails here counts as Other, which the walk passes over without a problem.
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    return S_ISREG(info.st_mode) ? EntryKind::File : S_ISDIR(info.st_mode) ? EntryKind::Folder
                                                   : S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
}

// The subject files below `folder` (absolute, shown as `shown`), links left alone.
void walkFolder(const std::string& folder, const std::string& shown, Walk& walk) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        walk.problems.push_back("cannot read " + shown + ": " + std::strerror(errno));
        return;
    }
    std::vector<std::pair<std::string, EntryKind>> sorted;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call; kindOf may set it in between.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        sorted.emplace_back(name, kindOf(::dirfd(dir), entry));
        errno = 0;
    }
    // The entries read before the failure are still walked.
    if (errno != 0) walk.problems.push_back("cannot read " + shown + ": " + std::strerror(errno));
    ::closedir(dir);
    // The folder is closed by now, so the recursion below keeps no chain of open folders however
    // deep the tree is. Sorting makes problems and warnings come in the same order whatever order
    // the listing has.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [name, kind] : sorted) {
        if (kind == EntryKind::Link) {
            if (isSubjectFileName(name)) walk.warnings.push_back(linkNotFollowed(joined(shown, name)));
            continue;
        }
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        if (kind == EntryKind::Folder) walkFolder(path, joined(shown, name), walk);
        else if (kind == EntryKind::File && isSubjectFileName(name)) walk.found.emplace_back(joined(shown, name), path);
    }
}

// A key's place in catalogue order, made once: its folder with each '/' as the lowest byte (so that
// folders compare name by name, as paths do), then its file's name.
std::pair<std::string, std::string> orderOf(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    std::string folder = slash == std::string::npos ? "" : key.substr(0, slash);
    // Left as it is, '/' would sort after '-' and put "a-b" before "a/b"; as a zero byte it puts
    // "a/b" first. A key without a folder gets "" and comes before those in folders.
    std::replace(folder.begin(), folder.end(), '/', '\0');
    return {std::move(folder), key.substr(slash == std::string::npos ? 0 : slash + 1)};
}

// The key of the absolute `path` below the absolute `root`.
std::string keyBelow(const std::string& path, const fs::path& root) {
    const std::string base = root.string();
    // The root "/" already ends in its separator, so one character is cut, not the base and one
    // more.
    if (base == "/" && path.size() > 1) return path.substr(1);
    // With the root "/data", "/data/disk1/X.SJT" gives "disk1/X.SJT". The test for '/' after the
    // base keeps "/data2/X.SJT" from matching.
    if (path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return fs::path(path).lexically_relative(root).generic_string();
}

}  // namespace

bool followedInFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    // symlink_status looks at the entry, not at its target. If it fails, the entry does not count
    // as a link and the answer is true.
    return !fs::is_symlink(entry.symlink_status(ignored));
}

std::string linkNotFollowed(const std::string& shown) {
    return shown + ": warning: it is a symbolic link, which is not followed inside a folder; name it on its own to take it";
}

void sortByFolder(std::vector<CollectedSubject>& subjects) {
    // Sorts places with indices, so that each key is split once, not at every comparison, and each
    // subject is moved out once.
    std::vector<std::pair<std::pair<std::string, std::string>, std::size_t>> order;
    order.reserve(subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) order.emplace_back(orderOf(subjects[i].key), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CollectedSubject> sorted;
    sorted.reserve(subjects.size());
    for (const auto& [place, i] : order) sorted.push_back(std::move(subjects[i]));
    subjects = std::move(sorted);
}

SubjectCollection collectSubjects(const std::vector<std::string>& paths, CollectOrder order) {
    SubjectCollection collection;
    Walk walk;
    std::vector<std::size_t> firstOfArgument;  // where each argument's files begin in walk.found
    std::vector<fs::path> bases;
    std::set<fs::path> named;
    // Counts distinct paths, so "a" and "a/" are one and the folder can still be its own root.
    for (const std::string& path : paths) named.insert(normalPath(path));
    for (const std::string& path : paths) {
        // Noted before the argument is checked, so that one that fails has an empty range and the
        // ranges stay in step with the arguments.
        firstOfArgument.push_back(walk.found.size());
        std::error_code error;
        const fs::file_status status = fs::status(path, error);  // a named link is followed
        if (error || !fs::exists(status)) {
            walk.problems.push_back("cannot read " + path + ": " +
                                    (error ? error.message() : std::string("No such file or directory")));
            continue;
        }
        const fs::path normal = normalPath(path);
        if (fs::is_directory(status)) {
            walkFolder(normal.string(), path, walk);
            // "archive" alone gives "disk1/X.SJT"; beside another path, even one that cannot be
            // read, it gives "archive/disk1/X.SJT".
            bases.push_back(named.size() == 1 ? normal : normal.parent_path());
        } else {
            // A file named outright is taken whatever its name ends in.
            walk.found.emplace_back(path, normal.string());
            bases.push_back(normal.parent_path());
        }
    }
    // Closes the last argument's range for the loop below.
    firstOfArgument.push_back(walk.found.size());
    collection.problems = std::move(walk.problems);
    collection.warnings = std::move(walk.warnings);
    if (bases.empty()) return collection;
    fs::path root = bases.front();
    for (const fs::path& base : bases) root = commonFolder(root, base);

    std::set<std::string> keys;
    for (std::size_t argument = 0; argument + 1 < firstOfArgument.size(); ++argument) {
        std::vector<CollectedSubject> found;
        for (std::size_t i = firstOfArgument[argument]; i < firstOfArgument[argument + 1]; ++i) {
            std::string key = keyBelow(walk.found[i].second, root);
            // In catalogue order the first argument to reach a key gives the path shown. Paths are
            // compared as written, links unresolved, so a file reached through a named link has a
            // key of its own.
            if (order == CollectOrder::Arguments || keys.insert(key).second) found.push_back({walk.found[i].first, std::move(key)});
        }
        if (order == CollectOrder::Arguments) sortByFolder(found);
        collection.subjects.insert(collection.subjects.end(), found.begin(), found.end());
    }
    if (order == CollectOrder::Catalogue) sortByFolder(collection.subjects);
    return collection;
}

}  // namespace quorin
