#include "publish/subject_collection.h"

#include <algorithm>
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
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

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
    std::vector<std::pair<std::string, fs::path>> found;  // shown path, absolute path
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// The subject files below `folder` (shown as `shown`), links left alone.
void walkFolder(const fs::path& folder, const std::string& shown, Walk& walk) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        walk.problems.push_back("cannot read " + shown + ": " + error.message());
        return;
    }
    std::vector<fs::directory_entry> sorted;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            walk.problems.push_back("cannot read " + shown + ": " + error.message());
            break;
        }
        sorted.push_back(*entries);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& entry : sorted) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        const fs::file_status status = entry.symlink_status(ignored);
        if (!followedInFolder(entry)) {
            if (isSubjectFileName(name)) walk.warnings.push_back(linkNotFollowed(joined(shown, name)));
            continue;
        }
        if (fs::is_directory(status)) walkFolder(entry.path(), joined(shown, name), walk);
        else if (fs::is_regular_file(status) && isSubjectFileName(name)) walk.found.emplace_back(joined(shown, name), entry.path());
    }
}

bool folderFirst(const CollectedSubject& a, const CollectedSubject& b) {
    const fs::path pa(a.key), pb(b.key);
    if (pa.parent_path() != pb.parent_path()) return pa.parent_path() < pb.parent_path();
    return pa.filename().string() < pb.filename().string();
}

}  // namespace

bool followedInFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return !fs::is_symlink(entry.symlink_status(ignored));
}

std::string linkNotFollowed(const std::string& shown) {
    return shown + ": warning: it is a symbolic link, which is not followed inside a folder; name it on its own to take it";
}

void sortByFolder(std::vector<CollectedSubject>& subjects) { std::stable_sort(subjects.begin(), subjects.end(), folderFirst); }

SubjectCollection collectSubjects(const std::vector<std::string>& paths, CollectOrder order) {
    SubjectCollection collection;
    Walk walk;
    std::vector<std::size_t> firstOfArgument;  // where each argument's files begin in walk.found
    std::vector<fs::path> bases;
    std::set<fs::path> named;
    for (const std::string& path : paths) named.insert(normalPath(path));
    for (const std::string& path : paths) {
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
            walkFolder(normal, path, walk);
            bases.push_back(named.size() == 1 ? normal : normal.parent_path());
        } else {
            walk.found.emplace_back(path, normal);
            bases.push_back(normal.parent_path());
        }
    }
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
            const std::string key = walk.found[i].second.lexically_relative(root).generic_string();
            if (order == CollectOrder::Arguments || keys.insert(key).second) found.push_back({walk.found[i].first, key});
        }
        if (order == CollectOrder::Arguments) sortByFolder(found);
        collection.subjects.insert(collection.subjects.end(), found.begin(), found.end());
    }
    if (order == CollectOrder::Catalogue) sortByFolder(collection.subjects);
    return collection;
}

}  // namespace quorin
