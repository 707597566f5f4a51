#include "authoring/source_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace quorin {

namespace {

// A save has settled once the folder has been quiet this long; however long it goes on, the changes
// are taken after the longest wait, so a file written without end still gets rebuilt.
constexpr int kQuietMilliseconds = 40;
constexpr int kLongestSettleMilliseconds = 400;

// Written in place, renamed into place, removed or renamed away, or touched. Not IN_MODIFY: an
// editor's swap file is rewritten while the author types, and a file being written is not ready
// before it is closed.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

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

// Reads what the descriptor holds now; true when an event names a file that counts.
bool readEvents(SourceWatch& watch) {
    bool counted = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(watch.fd, buffer, sizeof buffer);
        if (n <= 0) return counted;  // EAGAIN: all taken
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // IN_Q_OVERFLOW: events were lost, so anything may have changed.
            if (event->mask & IN_Q_OVERFLOW) counted = true;
            if (event->len == 0) continue;
            const std::string name(event->name);
            counted = counted || (watch.fileName.empty() ? isSourceName(name) || isSubjectFileName(name)
                                                         : name == watch.fileName);
        }
    }
}

}  // namespace

bool isSourceName(const std::string& name) { return name.size() > 4 && endsWith(name, ".sjs", false); }

bool isSubjectFileName(const std::string& name) { return name.size() > 4 && endsWith(name, ".SJT", true); }

bool openSourceWatch(SourceWatch& watch, const std::string& path, std::string& error) {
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
    watch.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0 || ::inotify_add_watch(watch.fd, watch.folder.c_str(), kMask | IN_ONLYDIR) < 0) {
        error = "cannot watch " + watch.folder + " for changes: " + std::strerror(errno);
        closeSourceWatch(watch);
        return false;
    }
    return true;
}

bool takeSourceChanges(SourceWatch& watch) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(kLongestSettleMilliseconds);
    bool counted = readEvents(watch);
    pollfd more{watch.fd, POLLIN, 0};
    while (Clock::now() < giveUp && ::poll(&more, 1, kQuietMilliseconds) > 0) counted = readEvents(watch) || counted;
    return counted;
}

void closeSourceWatch(SourceWatch& watch) {
    if (watch.fd >= 0) ::close(watch.fd);
    watch.fd = -1;
}

}  // namespace quorin
