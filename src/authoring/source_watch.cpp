#include "authoring/source_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace quorin {

namespace {

// A save has settled once no change that counts has come for this long; however long it goes on, the
// changes are taken after the longest wait, so a file written without end still gets rebuilt.
constexpr int kQuietMilliseconds = 40;
constexpr int kLongestSettleMilliseconds = 400;

// Written in place, renamed into place, removed or renamed away, or touched. Not IN_MODIFY: an
// editor's swap file is rewritten while the author types, and a file being written is not ready
// before it is closed. And the folder itself removed or moved away, which ends its watch.
constexpr std::uint32_t kMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder's, which sees the folders made in it too.
constexpr std::uint32_t kFolderMask = kMask | IN_CREATE;

bool endsWith(const std::string& text, const std::string& end, bool anyCase) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char a = text[text.size() - end.size() + i];
        char b = end[i];
        if (anyCase && a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (anyCase && b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// Whether an event names a file that counts.
bool counts(const SourceWatch& watch, const inotify_event& event) {
    // IN_Q_OVERFLOW: events were lost, so anything may have changed.
    if (event.mask & IN_Q_OVERFLOW) return true;
    if (event.len == 0) return false;
    // A folder come or gone below a folder watched may bring or take subjects.
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))) return true;
    const std::string name(event.name);
    return watch.fileName.empty() ? isSourceName(name) || isSubjectFileName(name) : name == watch.fileName;
}

void noteChange(SourceWatch& watch, SourceWatch::Time now) {
    if (!watch.changed) watch.firstChange = now;
    watch.changed = true;
    watch.lastChange = now;
}

// The folder is gone from its name: its watch is dropped (the kernel has dropped it already when the
// folder was removed), to be made again by name.
void loseFolder(SourceWatch& watch, SourceWatch::Time now) {
    if (watch.watched >= 0) ::inotify_rm_watch(watch.fd, watch.watched);
    watch.watched = -1;
    for (const auto& [wd, folder] : watch.below) ::inotify_rm_watch(watch.fd, wd);
    watch.below.clear();
    noteChange(watch, now);
}

// The folders below `folder`, each watched, and the folders below those: a folder made meanwhile is
// seen by its parent's watch or by the walk. Links are not followed.
void watchBelow(SourceWatch& watch, const std::string& folder) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
         walk.increment(error)) {
        std::error_code unknown;
        if (!walk->is_directory(unknown) || walk->is_symlink(unknown)) continue;
        if (!watch.skipped.empty() && std::filesystem::equivalent(walk->path(), watch.skipped, unknown)) {
            walk.disable_recursion_pending();
            continue;
        }
        const int wd = ::inotify_add_watch(watch.fd, walk->path().c_str(), kFolderMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd >= 0 && wd != watch.watched) watch.below[wd] = walk->path().string();
    }
}

bool addWatch(SourceWatch& watch) {
    watch.watched = ::inotify_add_watch(watch.fd, watch.folder.c_str(), (watch.fileName.empty() ? kFolderMask : kMask) | IN_ONLYDIR);
    if (watch.watched >= 0 && watch.fileName.empty()) watchBelow(watch, watch.folder);
    return watch.watched >= 0;
}

}  // namespace

bool isSourceName(const std::string& name) { return name.size() > 4 && endsWith(name, ".sjs", false); }

bool isSubjectFileName(const std::string& name) { return name.size() > 4 && endsWith(name, ".SJT", true); }

Status openSourceWatch(SourceWatch& watch, const std::string& path, const std::string& skipped) {
    watch.skipped = skipped;
    struct stat info {};
    const bool isFolder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (isFolder) {
        watch.folder = path;
        watch.fileName.clear();
    } else {
        // A link is followed: the file it leads to is the one an editor writes.
        std::error_code unresolved;
        const std::filesystem::path real = std::filesystem::canonical(path, unresolved);
        const std::string file = unresolved ? path : real.string();
        const auto slash = file.rfind('/');
        watch.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        watch.fileName = slash == std::string::npos ? file : file.substr(slash + 1);
    }
    watch.changed = false;
    watch.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0 || !addWatch(watch)) {
        const int error = errno;
        closeSourceWatch(watch);
        return systemFailed("cannot watch " + watch.folder + " for changes", error);
    }
    return {};
}

void readSourceChanges(SourceWatch& watch, SourceWatch::Time now) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(watch.fd, buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN: all taken
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Only the present watches count: events of one dropped may still be queued.
            const auto below = watch.below.find(event->wd);
            if (below != watch.below.end()) {
                const std::string folder = below->second;
                if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(watch.fd, event->wd);
                if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) watch.below.erase(below);
                else if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) watchBelow(watch, folder);
                if (counts(watch, *event)) noteChange(watch, now);
                continue;
            }
            if (event->wd != watch.watched && !(event->mask & IN_Q_OVERFLOW)) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) loseFolder(watch, now);
            else {
                if (watch.fileName.empty() && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    watchBelow(watch, watch.folder);
                if (counts(watch, *event)) noteChange(watch, now);
            }
        }
    }
}

int millisecondsUntilSettled(const SourceWatch& watch, SourceWatch::Time now) {
    if (!watch.changed) return -1;
    using std::chrono::milliseconds;
    const auto settled = std::min(watch.lastChange + milliseconds(kQuietMilliseconds),
                                  watch.firstChange + milliseconds(kLongestSettleMilliseconds));
    if (settled <= now) return 0;
    return static_cast<int>(std::chrono::ceil<milliseconds>(settled - now).count());
}

bool takeSettledChange(SourceWatch& watch, SourceWatch::Time now) {
    if (millisecondsUntilSettled(watch, now) != 0) return false;
    watch.changed = false;
    return true;
}

bool renewSourceWatch(SourceWatch& watch, SourceWatch::Time now) {
    if (watch.watched >= 0) return true;
    if (!addWatch(watch)) return false;
    noteChange(watch, now);
    return true;
}

bool takeSourceChanges(SourceWatch& watch) {
    using Clock = std::chrono::steady_clock;
    readSourceChanges(watch, Clock::now());
    for (int wait; (wait = millisecondsUntilSettled(watch, Clock::now())) > 0;) {
        pollfd more{watch.fd, POLLIN, 0};
        if (::poll(&more, 1, wait) > 0) readSourceChanges(watch, Clock::now());
    }
    return takeSettledChange(watch, Clock::now());
}

void closeSourceWatch(SourceWatch& watch) {
    if (watch.fd >= 0) ::close(watch.fd);
    watch.fd = -1;
    watch.watched = -1;
    watch.below.clear();
}

}  // namespace quorin
