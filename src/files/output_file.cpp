#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "files/shown_name.h"

namespace quorin {

namespace {

constexpr int kMostLinks = 40;  // as the system's own limit on a chain of symbolic links

const char* const kMarkText =
    "This folder was written by sjt. Writing the same output again replaces the whole folder,\n"
    "which is why sjt only ever replaces a folder that holds this file and the files sjt wrote\n"
    "beside it (or nothing): a file of your own in here keeps the folder from being replaced.\n";

Status failure(const std::string& path, const std::string& reason) {
    return {false, "cannot write " + shownName(path) + ": " + reason};
}

Status failureErrno(const std::string& path, int error) { return systemFailed("cannot write " + shownName(path), error); }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The name a write through `path` lands on: a symbolic link is followed (relative targets from the
// link's folder) so that the link is kept and the file it leads to replaced. The result need not
// exist. False (errno ELOOP) for a chain that loops or goes on too long: replacing its first link with
// a file would silently undo the user's link.
bool throughLinks(std::string& path) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (length <= 0) return true;
        std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A file size limit (SIGXFSZ) or a pipe with no reader (SIGPIPE) would kill the process in the middle
// of a write, leaving the temporary behind; ignored, they come back as the write's error instead.
struct QuietWriteSignals {
    struct sigaction oldSizeLimit {}, oldPipe {};
    QuietWriteSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &oldSizeLimit);
        ::sigaction(SIGPIPE, &ignore, &oldPipe);
    }
    ~QuietWriteSignals() {
        ::sigaction(SIGXFSZ, &oldSizeLimit, nullptr);
        ::sigaction(SIGPIPE, &oldPipe, nullptr);
    }
    QuietWriteSignals(const QuietWriteSignals&) = delete;
    QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;
};

// A folder output's files are many, written from many threads: the two signals are ignored once,
// from the output's beginning until its commit, not around each write (each change of a signal's
// action takes a lock of the whole process, and one thread's restore would undo another's ignore).
std::mutex gQuietLock;
int gQuietHolders = 0;
struct sigaction gOldSizeLimit {}, gOldPipe {};

void holdWritesQuiet(FolderOutput& output) {
    if (output.quiet) return;
    const std::lock_guard<std::mutex> hold(gQuietLock);
    if (gQuietHolders++ == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &gOldSizeLimit);
        ::sigaction(SIGPIPE, &ignore, &gOldPipe);
    }
    output.quiet = true;
}

void releaseWritesQuiet(FolderOutput& output) {
    if (!output.quiet) return;
    const std::lock_guard<std::mutex> hold(gQuietLock);
    if (--gQuietHolders == 0) {
        ::sigaction(SIGXFSZ, &gOldSizeLimit, nullptr);
        ::sigaction(SIGPIPE, &gOldPipe, nullptr);
    }
    output.quiet = false;
}

// Makes the rename itself durable: the folder's entry is flushed too. Some file systems refuse to
// fsync a folder; that is no failure of ours.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A character device or FIFO: nothing to replace, so the bytes go straight in.
Status writeInto(const std::string& shownPath, const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failureErrno(shownPath, errno);
    int error = 0;
    {
        QuietWriteSignals quiet;
        if (!writeAll(fd, bytes)) error = errno;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failureErrno(shownPath, error);
    return {};
}

// ---- Folders ----------------------------------------------------------------------------------------

std::string lastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// True for the root of a mounted file system (a volume, a stick, a bind mount); unknown on systems
// that do not say, and then false.
bool isMountRoot(const std::string& folder) {
    struct statx mount {};
    return ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &mount) == 0 &&
           (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// What an entry of a folder being read is: a regular file, a folder, anything else, or unknown (it
// could not be looked at). The folder's own listing says where the file system tells (most do), so
// that a walk of a large output costs a read of each folder, not a look at each file.
enum class EntryKind { File, Folder, Other, Unknown };

EntryKind entryKind(DIR* dir, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG: return EntryKind::File;
        case DT_DIR: return EntryKind::Folder;
        case DT_UNKNOWN: break;
        default: return EntryKind::Other;
    }
    struct stat file {};
    if (::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Unknown;
    return S_ISREG(file.st_mode) ? EntryKind::File : S_ISDIR(file.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool dotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Why `folder` may not be replaced by an output whose files `own` names, or "" when it may. This is
// the one rule, for the start, the swap and the old folder after it. Temporaries of outputs written
// inside the folder are sjt's own and do not count, nor does the lost+found folder that a new volume
// holds at its root (outputs there replace their files in place and never touch it).
// The first entry below the open folder `dir` (its path in the output `prefix`) that is not the output's
// own: a regular file `own` names by its path, or a folder all of whose entries are. "" when none is.
std::string foreignEntry(DIR* dir, const std::string& prefix, const OwnFiles& own) {
    std::string path = prefix;
    while (const dirent* entry = ::readdir(dir)) {
        if (dotOrDotDot(entry->d_name)) continue;
        const EntryKind kind = entryKind(dir, entry);
        path.resize(prefix.size());
        path += entry->d_name;
        if (kind == EntryKind::File && isOwnFile(own, path)) continue;
        if (kind != EntryKind::Folder) return path;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* inner = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!inner) {
            if (fd >= 0) ::close(fd);
            return path;
        }
        const std::string found = foreignEntry(inner, path + "/", own);
        ::closedir(inner);
        if (!found.empty()) return found;
    }
    return "";
}

// The same, for the folder `prefix` (ending in '/') of the open folder `rootFd`, looked through by
// several threads at once: an earlier site of a hundred thousand folders is read in a fraction of the
// time one reader takes. Of several entries that are not the output's own, any one may be named.
std::string foreignBelow(int rootFd, const std::string& prefix, const OwnFiles& own) {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> waiting = {prefix};  // folders to read, each ending in '/'
    int reading = 0;
    std::string found;
    const auto readFolder = [&](const std::string& folder, std::vector<std::string>& inner) -> std::string {
        const int fd = ::openat(rootFd, folder.substr(0, folder.size() - 1).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            if (fd >= 0) ::close(fd);
            return folder.substr(0, folder.size() - 1);
        }
        std::string path = folder;
        std::string problem;
        while (const dirent* entry = ::readdir(dir)) {
            if (dotOrDotDot(entry->d_name)) continue;
            const EntryKind kind = entryKind(dir, entry);
            path.resize(folder.size());
            path += entry->d_name;
            if (kind == EntryKind::File && isOwnFile(own, path)) continue;
            if (kind != EntryKind::Folder) {
                problem = path;
                break;
            }
            inner.push_back(path + "/");
        }
        ::closedir(dir);
        return problem;
    };
    const auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return !waiting.empty() || reading == 0 || !found.empty(); });
            if (!found.empty() || waiting.empty()) return;
            const std::string folder = std::move(waiting.back());
            waiting.pop_back();
            ++reading;
            hold.unlock();
            std::vector<std::string> inner;
            const std::string problem = readFolder(folder, inner);
            hold.lock();
            --reading;
            if (!problem.empty() && found.empty()) found = problem;
            for (std::string& name : inner) waiting.push_back(std::move(name));
            changed.notify_all();
        }
    };
    const unsigned readers = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < readers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return found;
}

std::string replaceProblem(const std::string& folder, const OwnFiles& own) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "it exists and is not a folder";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::strerror(errno);
    bool any = false;
    bool marked = false;
    std::string foreign;
    while (const dirent* entry = ::readdir(dir)) {
        if (dotOrDotDot(entry->d_name)) continue;
        const std::string name = entry->d_name;
        if (isTemporaryName(name, "")) continue;
        const EntryKind kind = entryKind(dir, entry);
        if (kind == EntryKind::Folder && name == "lost+found" && isMountRoot(folder)) continue;
        any = true;
        const bool regular = kind == EntryKind::File;
        if (regular && name == kFolderOutputMark) {
            marked = true;
        } else if (!(regular && isOwnFile(own, name)) && foreign.empty()) {
            // A folder of the output's own files is the output's too.
            foreign = kind == EntryKind::Folder ? foreignBelow(::dirfd(dir), name + "/", own) : name;
        }
    }
    ::closedir(dir);
    if (!any) return "";
    if (!marked)
        return std::string("it is a folder that holds files sjt did not write (it has no ") + kFolderOutputMark +
               "); name a new or empty folder, or an earlier output";
    if (!foreign.empty())
        return "it holds " + shownName(foreign) + ", which sjt did not write; it is kept: move it out of the folder or name another";
    return "";
}

// The folder a folder output named `shown` goes to: absolute, with ".", ".." and every link resolved,
// so that "-o .", "-o LINK" and "-o LINK/" all name the folder itself. False with errno set.
bool resolveFolder(const std::string& shown, std::string& resolved) {
    std::string path = withoutTrailingSlashes(shown);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!throughLinks(path)) return false;
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return false;
    char* real = ::realpath((exists ? path : folderOf(path)).c_str(), nullptr);
    if (!real) return false;
    resolved = real;
    std::free(real);
    if (!exists) resolved += (resolved == "/" ? "" : "/") + lastName(path);
    return true;
}

// A folder that cannot be renamed: a mount point (a volume, a stick, a bind mount) or the working
// folder, which a shell may well be in and would then be left in the removed old one.
bool mustStayInPlace(const std::string& folder) {
    struct stat self {}, working {};
    if (::stat(folder.c_str(), &self) != 0) return false;
    if (::stat(".", &working) == 0 && working.st_dev == self.st_dev && working.st_ino == self.st_ino) return true;
    if (isMountRoot(folder)) return true;
    // Systems that do not say: a mount point sits on another device than its parent, or is the root.
    struct stat parent {};
    return ::stat((folder + "/..").c_str(), &parent) == 0 && (parent.st_dev != self.st_dev || parent.st_ino == self.st_ino);
}

// Outputs beside one another wait for each other: the folder they are made in is locked.
int lockFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // A file system without locks (some network ones) is written unlocked: nothing better is to be had.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A path inside a folder: plain names joined by '/'.
bool relativeName(const std::string& name) {
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        if (!plainName(name.substr(start, slash - start))) return false;
        start = slash + 1;
    }
    return plainName(name.substr(start));
}

// The earlier output's own files (as the rule names them), then the folder itself. Anything else in
// it stays, and so does the folder.
// The output's own files below the open folder `fd` (its path in the output `prefix`), then the
// folders they leave empty. Anything else stays, and so do the folders that hold it.
void removeOwnFiles(int fd, const std::string& prefix, const OwnFiles& own) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        if (dotOrDotDot(entry->d_name)) continue;
        const std::string name = entry->d_name;
        const EntryKind kind = entryKind(dir, entry);
        const bool marker = prefix.empty() && name == kFolderOutputMark;
        if (kind == EntryKind::File && (marker || isOwnFile(own, prefix + name))) files.push_back(name);
        else if (kind == EntryKind::Folder) folders.push_back(name);
    }
    for (const std::string& name : files) ::unlinkat(::dirfd(dir), name.c_str(), 0);
    for (const std::string& name : folders) {
        const int inner = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        removeOwnFiles(inner, prefix + name + "/", own);
        ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);  // only when it is empty now
    }
    ::closedir(dir);
}

// The earlier output's own files (as the rule names them), then the folder itself. Anything else in
// it stays, and so does the folder.
int removeEarlierOutput(const std::string& folder, const OwnFiles& own) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    removeOwnFiles(fd, "", own);
    return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

// The temporary takes the target's place: by a rename when there is none, otherwise by swapping the
// two folders in one step and then removing the old one. Signals are held by the caller.
Status swapIntoPlace(FolderOutput& output, const OwnFiles& own) {
    Temporary& temporary = output.temporary;
    const std::string& target = output.target;
    const auto failed = [&](const std::string& reason) {
        abandonFolderOutput(output);
        return failure(output.shown, reason);
    };
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0) {
        // Nothing may appear there meanwhile and be replaced unseen.
        int moved = ::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) moved = ::rename(temporary.path.c_str(), target.c_str());
        if (moved != 0) return failed(std::strerror(errno));
        unregisterTemporary(temporary);
        closeTemporary(temporary);
        syncFolder(folderOf(target));
        return {};
    }
    (void)::chmod(temporary.path.c_str(), existing.st_mode & 07777);  // the folder keeps its permissions
    if (::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return failed(std::strerror(errno));
        // A file system that cannot swap: the old folder steps aside first, for as short a time as can be.
        Temporary aside;
        if (!makeTemporary(target, true, aside)) return failed(std::strerror(errno));
        if (::rename(target.c_str(), aside.path.c_str()) != 0) {
            const int error = errno;
            removeTemporary(aside);
            return failed(std::strerror(error));
        }
        unregisterTemporary(aside);
        if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
            const int error = errno;
            (void)::rename(aside.path.c_str(), target.c_str());
            closeTemporary(aside);
            return failed(std::strerror(error));
        }
        unregisterTemporary(temporary);
        closeTemporary(temporary);
        const int kept = removeEarlierOutput(aside.path, own);
        closeTemporary(aside);
        syncFolder(folderOf(target));
        if (kept != 0)
            return failure(output.shown, "the new output is in place, but the earlier one is left as " + shownName(aside.path) +
                                             ": " + std::strerror(kept));
        return {};
    }
    // The old folder is now at the temporary's name, and the descriptor leads to the new one in place.
    unregisterTemporary(temporary);
    const std::string old = temporary.path;
    // A file added to the old folder between the look before the swap and the swap is the user's too:
    // then the two swap back.
    if (const std::string problem = replaceProblem(old, own); !problem.empty()) {
        if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
            const int error = errno;
            closeTemporary(temporary);  // the new output stays in place; the old folder is not touched
            return failure(output.shown, problem + "; the folder as it was is now " + shownName(old) +
                                             " (it could not be put back: " + std::strerror(error) + ")");
        }
        return failed(problem);
    }
    closeTemporary(temporary);
    const int kept = removeEarlierOutput(old, own);
    syncFolder(folderOf(target));
    if (kept != 0)
        return failure(output.shown,
                       "the new output is in place, but the earlier one is left as " + shownName(old) + ": " + std::strerror(kept));
    return {};
}

// The temporary inside the target gives it its files, the marker first (a run killed meanwhile leaves a
// marked folder, which the next run replaces); then the earlier output's files that this one does not
// write go. Signals are held by the caller.
Status replaceFilesInPlace(FolderOutput& output, const OwnFiles& own) {
    const auto failed = [&](int error) {
        abandonFolderOutput(output);
        return failureErrno(output.shown, error);
    };
    const int targetFd = ::open(output.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (targetFd < 0) return failed(errno);
    std::vector<std::string> names = output.written;
    std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return name == kFolderOutputMark; });
    for (const std::string& name : names)
        if (::renameat(output.temporary.fd, name.c_str(), targetFd, name.c_str()) != 0) {
            const int error = errno;
            ::close(targetFd);
            return failed(error);
        }
    const std::set<std::string> written(names.begin(), names.end());
    if (DIR* dir = ::fdopendir(::dup(targetFd))) {
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir)) {
            struct stat file {};
            const std::string name = entry->d_name;
            if (written.count(name) == 0 && isOwnFile(own, name) &&
                ::fstatat(targetFd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
                stale.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : stale) ::unlinkat(targetFd, name.c_str(), 0);
    }
    (void)::fsync(targetFd);
    ::close(targetFd);
    removeTemporary(output.temporary);
    return {};
}

// The folders on the way to `name` in the open folder `folderFd`, made where missing.
int makeFoldersOnTheWay(int folderFd, const std::string& name) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        if (::mkdirat(folderFd, name.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

// The first entry of the folder `name` (in the open folder `folderFd`) that is not the output's own.
std::string foreignInFolder(int folderFd, const std::string& name, const OwnFiles& own) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return name;
    }
    std::string found = foreignEntry(dir, name + "/", own);
    ::closedir(dir);
    return found;
}

// An update's files and whole folders moved into the target, then what it removes. Signals are held by
// the caller.
Status applyUpdate(FolderOutput& output, const OwnFiles& own) {
    const auto failed = [&](const std::string& name, const std::string& reason) {
        abandonFolderOutput(output);
        return failure(output.shown + (name.empty() ? "" : "/" + name), reason);
    };
    const int targetFd = ::open(output.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (targetFd < 0) return failed("", std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{targetFd};
    const int temporaryFd = output.temporary.fd;
    const std::unordered_set<std::string> whole(output.wholeFolders.begin(), output.wholeFolders.end());
    for (const std::string& folder : output.wholeFolders) {
        if (int error = makeFoldersOnTheWay(targetFd, folder); error != 0) return failed(folder, std::strerror(error));
        if (::renameat2(temporaryFd, folder.c_str(), targetFd, folder.c_str(), RENAME_EXCHANGE) == 0) {
            // The earlier folder is in the temporary now: only sjt's own files may go with it.
            if (const std::string foreign = foreignInFolder(temporaryFd, folder, own); !foreign.empty()) {
                (void)::renameat2(temporaryFd, folder.c_str(), targetFd, folder.c_str(), RENAME_EXCHANGE);
                return failed("", "it holds " + shownName(foreign) + ", which sjt did not write; it is kept: move it out of the "
                                  "folder or name another");
            }
        } else if (errno != ENOENT || ::renameat2(temporaryFd, folder.c_str(), targetFd, folder.c_str(), RENAME_NOREPLACE) != 0) {
            return failed(folder, std::strerror(errno));
        }
    }
    for (const std::string& name : output.written) {
        bool inWhole = false;
        for (std::size_t slash = name.find('/'); slash != std::string::npos && !inWhole; slash = name.find('/', slash + 1))
            inWhole = whole.count(name.substr(0, slash)) > 0;
        if (inWhole) continue;
        if (int error = makeFoldersOnTheWay(targetFd, name); error != 0) return failed(name, std::strerror(error));
        if (::renameat(temporaryFd, name.c_str(), targetFd, name.c_str()) != 0) return failed(name, std::strerror(errno));
    }
    for (const std::string& name : output.removed) {
        struct stat info {};
        if (!relativeName(name) || ::fstatat(targetFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && isOwnFile(own, name)) {
            ::unlinkat(targetFd, name.c_str(), 0);
        } else if (S_ISDIR(info.st_mode)) {
            const int fd = ::openat(targetFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            removeOwnFiles(fd, name + "/", own);
            if (::unlinkat(targetFd, name.c_str(), AT_REMOVEDIR) != 0) continue;  // something of the user's is left
        } else {
            continue;
        }
        // The folders it leaves empty go too.
        for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0; slash = name.rfind('/', slash - 1))
            if (::unlinkat(targetFd, name.substr(0, slash).c_str(), AT_REMOVEDIR) != 0) break;
    }
    (void)::fsync(targetFd);
    removeTemporary(output.temporary);
    return {};
}

// Why `name` cannot be a file of the folder output, or "" when it can; the folders on its way are made.
std::string placeInFolder(FolderOutput& output, const std::string& name) {
    if (output.temporary.fd < 0) return "the folder output was not begun";
    if (!relativeName(name) || (name != kFolderOutputMark && !isOwnFile(output.own, name)))
        return "it is not a file this output writes, which a later output could not replace";
    if (name.find('/') == std::string::npos) return "";
    if (output.inPlace)
        return "an output with folders inside cannot replace the working folder or a mount point in place; "
               "name a folder inside it";
    // Each folder is made once: a folder of a thousand files is not asked for a thousand times. A
    // thread writing one subject's files after another's asks no one.
    thread_local std::uint64_t lastGeneration = 0;
    thread_local std::string lastFolder;
    const std::size_t end = name.rfind('/');
    if (lastGeneration == output.generation && lastFolder.size() == end && name.compare(0, end, lastFolder) == 0) return "";
    const std::string parent = name.substr(0, end);
    const std::lock_guard<std::mutex> hold(output.lock);
    lastGeneration = output.generation;
    lastFolder = parent;
    if (output.madeFolders.count(parent)) return "";
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        std::string folder = name.substr(0, slash);
        if (output.madeFolders.count(folder)) continue;
        if (::mkdirat(output.temporary.fd, folder.c_str(), 0777) != 0 && errno != EEXIST) return std::strerror(errno);
        output.madeFolders.insert(std::move(folder));
    }
    return "";
}

// Only an output in place and an update need to know what they wrote, at their commit.
void noteWritten(FolderOutput& output, const std::string& name) {
    if (!output.inPlace && !output.update) return;
    const std::lock_guard<std::mutex> hold(output.lock);
    output.written.push_back(name);
}

void identityOf(const struct stat& info, FileIdentity& identity) {
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The reason a file in the folder output cannot be written, or "".
std::string writeIntoFolder(FolderOutput& output, const std::string& name, std::string_view bytes,
                            FileIdentity* written = nullptr) {
    if (std::string problem = placeInFolder(output, name); !problem.empty()) return problem;
    const int fd = ::openat(output.temporary.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::strerror(errno);
    int error = 0;
    if (!writeAll(fd, bytes)) error = errno;
    // On its way to the disk now, while the rest is written, so that the one flush at the commit has
    // little left to wait for (what the system's own flusher, one thread, would otherwise do then).
    if (output.flush && output.flushAsWritten && error == 0) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (written && error == 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) error = errno;
        identityOf(info, *written);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return std::strerror(error);
    noteWritten(output, name);
    return "";
}

// Whether `name`, one folder's or file's name, is `piece` with each '#' one or more digits (a '#'
// takes every digit that follows it).
bool pieceMatches(std::string_view piece, std::string_view name) {
    std::size_t at = 0;
    for (const char c : piece) {
        if (c != '#') {
            if (at >= name.size() || name[at] != c) return false;
            ++at;
            continue;
        }
        const std::size_t digits = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
        if (at == digits) return false;
    }
    return at == name.size();
}

constexpr std::size_t kEnd = std::string_view::npos;

// The piece of `path` at `at` (up to the next '/'), `at` moved past it and its '/' (kEnd after the last).
std::string_view nextPiece(std::string_view path, std::size_t& at) {
    const std::size_t slash = path.find('/', at);
    const std::string_view piece = path.substr(at, slash == kEnd ? kEnd : slash - at);
    at = slash == kEnd ? kEnd : slash + 1;
    return piece;
}

// The form's pieces from `f` on against the path's from `p` on (kEnd: none left); "**" takes one or
// more folders, never the file's own name. Nothing is copied: a walk of a large output asks this of
// every file.
bool formMatches(std::string_view form, std::size_t f, std::string_view path, std::size_t p) {
    if (f == kEnd) return p == kEnd;
    if (p == kEnd) return false;
    std::size_t formAfter = f;
    const std::string_view piece = nextPiece(form, formAfter);
    std::size_t rest = p;
    const std::string_view name = nextPiece(path, rest);
    if (piece != "**") return pieceMatches(piece, name) && formMatches(form, formAfter, path, rest);
    for (; rest != kEnd; nextPiece(path, rest))
        if (formMatches(form, formAfter, path, rest)) return true;
    return false;
}

}  // namespace

bool isOwnFile(const OwnFiles& forms, std::string_view path) {
    return std::any_of(forms.begin(), forms.end(), [&](const std::string& form) { return formMatches(form, 0, path, 0); });
}

bool fileIdentityAt(int folderFd, const char* name, FileIdentity& identity) {
    struct stat info {};
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    identityOf(info, identity);
    return true;
}

std::string identityText(const FileIdentity& identity) {
    return std::to_string(identity.inode) + ":" + std::to_string(identity.size) + ":" + std::to_string(identity.modified);
}

bool parseIdentity(std::string_view text, FileIdentity& identity) {
    unsigned long long inode = 0, size = 0;
    long long modified = 0;
    int used = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%llu:%llu:%lld%n", &inode, &size, &modified, &used) != 3 ||
        used != static_cast<int>(copy.size()))
        return false;
    identity = {inode, size, modified};
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status writeFileSafely(const std::string& shownPath, std::string_view bytes) {
    std::string path = shownPath;
    if (!throughLinks(path)) return failureErrno(shownPath, errno);

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return failureErrno(shownPath, errno);
    if (exists && S_ISDIR(existing.st_mode)) return failure(shownPath, "it is a folder");
    if (exists && S_ISBLK(existing.st_mode)) return failure(shownPath, "it is a disk device");
    if (exists && !S_ISREG(existing.st_mode)) return writeInto(shownPath, path, bytes);

    removeStaleTemporaries(path);
    Temporary temporary;
    if (!makeTemporary(path, false, temporary)) return failureErrno(shownPath, errno);
    const int fd = temporary.fd;

    // A new file gets the usual permissions (mkstemp makes it 0600); a replaced one keeps its own, and
    // its owner where we may. A file system without permissions (a FAT stick) refuses both: no matter.
    if (exists) {
        (void)::fchmod(fd, existing.st_mode & 07777);
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid)) {
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
            (void)::fchmod(fd, existing.st_mode & 07777);  // a change of owner clears set-id bits
        }
    } else {
        (void)::fchmod(fd, 0666 & ~currentUmask());
    }

    int error = 0;
    {
        QuietWriteSignals quiet;
        if (!writeAll(fd, bytes)) error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error == 0) {
        // Renamed and forgotten together: a signal in between would remove the file just put in place.
        HeldSignals held;
        if (::rename(temporary.path.c_str(), path.c_str()) == 0)
            unregisterTemporary(temporary);
        else
            error = errno;
    }
    if (error != 0) {
        removeTemporary(temporary);
        return failureErrno(shownPath, error);
    }
    closeTemporary(temporary);  // the lock is held until the file is in place
    syncFolder(folderOf(path));
    return {};
}

Status writeNewFile(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) return failure(path, "it already exists");
    // Written whole beside it first, then put in place by a step that refuses a name that exists (a
    // link leading nowhere included): nothing is replaced, and no one sees the file half-written.
    Temporary temporary;
    if (!makeTemporary(path, false, temporary)) return failureErrno(path, errno);
    (void)::fchmod(temporary.fd, 0666 & ~currentUmask());
    int error = 0;
    {
        QuietWriteSignals quiet;
        if (!writeAll(temporary.fd, bytes)) error = errno;
    }
    if (error == 0 && ::fsync(temporary.fd) != 0) error = errno;
    bool renamed = false;
    if (error == 0) {
        HeldSignals held;
        renamed = ::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
        if (renamed) unregisterTemporary(temporary);
        // A file system that cannot rename so: a second name for the file, the temporary's then removed.
        else if (errno != EINVAL && errno != ENOSYS) error = errno;
        else if (::link(temporary.path.c_str(), path.c_str()) != 0) error = errno;
    }
    if (renamed)
        closeTemporary(temporary);
    else
        removeTemporary(temporary);
    if (error == EEXIST) return failure(path, "it already exists");
    if (error != 0) return failureErrno(path, error);
    syncFolder(folderOf(path));
    return {};
}

FolderOutput::~FolderOutput() { abandonFolderOutput(*this); }

Status beginFolderOutput(const std::string& target, const OwnFiles& ownFiles, FolderOutput& output) {
    abandonFolderOutput(output);
    output.shown = withoutTrailingSlashes(target);
    output.own = ownFiles;
    output.inPlace = false;
    const OwnFiles& own = output.own;
    const auto failed = [&](const std::string& reason) {
        abandonFolderOutput(output);
        return failure(output.shown, reason);
    };
    if (!resolveFolder(target, output.target)) return failed(std::strerror(errno));
    output.lockFd = lockFolder(folderOf(output.target));
    if (output.lockFd < 0) return failed(std::strerror(errno));
    if (const std::string problem = replaceProblem(output.target, own); !problem.empty()) return failed(problem);

    struct stat existing {};
    const bool exists = ::lstat(output.target.c_str(), &existing) == 0;
    output.inPlace = exists && mustStayInPlace(output.target);
    removeStaleTemporaries(output.target);
    if (exists) removeStaleTemporaries(output.target + "/");
    if (!makeTemporary(output.inPlace ? output.target + "/" : output.target, true, output.temporary))
        return failed(std::strerror(errno));
    static std::atomic<std::uint64_t> generations{0};
    output.generation = ++generations;
    holdWritesQuiet(output);
    // mkdtemp makes it 0700; a published folder is meant to be read by others (a web server).
    if (!output.inPlace) (void)::fchmod(output.temporary.fd, 0777 & ~currentUmask());
    // The marker is the output's own business: a failure to write it is the folder's.
    if (const std::string problem = writeIntoFolder(output, kFolderOutputMark, kMarkText); !problem.empty())
        return failed(problem);
    return {};
}

Status writeFolderFile(FolderOutput& output, const std::string& name, std::string_view bytes, FileIdentity* written) {
    if (const std::string problem = writeIntoFolder(output, name, bytes, written); !problem.empty())
        return failure(output.shown + "/" + name, problem);
    return {};
}

Status linkFolderFile(FolderOutput& output, const std::string& name, const std::string& from, FileIdentity* written) {
    if (std::string problem = placeInFolder(output, name); !problem.empty()) return failure(output.shown + "/" + name, problem);
    if (::linkat(AT_FDCWD, from.c_str(), output.temporary.fd, name.c_str(), 0) == 0) {
        if (written && !fileIdentityAt(output.temporary.fd, name.c_str(), *written))
            return failureErrno(output.shown + "/" + name, errno);
        noteWritten(output, name);
        return {};
    }
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return failure(from, "cannot read it");
    return writeFolderFile(output, name, bytes, written);
}

Status commitFolderOutput(FolderOutput& output) {
    if (output.temporary.fd < 0) return failure(output.shown, "the folder output was not begun");
    releaseWritesQuiet(output);
    // The folder's files reach the disk together, in one flush of their file system, before the
    // folder takes the target's place: a site of hundreds of pages costs one commit, not one each.
    if (output.flush && ::syncfs(output.temporary.fd) != 0) {
        const int error = errno;
        abandonFolderOutput(output);
        return failureErrno(output.shown, error);
    }
    (void)::fsync(output.temporary.fd);
    const OwnFiles& own = output.own;
    Status status;
    {
        // From the last look until the folder is whole in one place, a signal waits. An update looks
        // again only at the folders it replaces, as it replaces each.
        HeldSignals held;
        if (const std::string problem = output.update ? "" : replaceProblem(output.target, own); !problem.empty()) {
            abandonFolderOutput(output);
            return failure(output.shown, problem);
        }
        status = output.update ? applyUpdate(output, own) : output.inPlace ? replaceFilesInPlace(output, own) : swapIntoPlace(output, own);
    }
    abandonFolderOutput(output);  // releases the lock; the temporary is gone already
    return status;
}

void abandonFolderOutput(FolderOutput& output) {
    removeTemporary(output.temporary);
    releaseWritesQuiet(output);
    if (output.lockFd >= 0) ::close(output.lockFd);
    output.lockFd = -1;
    output.written.clear();
    output.wholeFolders.clear();
    output.removed.clear();
    output.madeFolders.clear();
    output.update = false;
}

Status beginFolderUpdate(const std::string& target, const OwnFiles& ownFiles, FolderOutput& output) {
    if (Status begun = beginFolderOutput(target, ownFiles, output); !begun.ok) return begun;
    // Only an earlier output that may hold folders can be changed where it stands; anything else is
    // written whole, as beginFolderOutput writes it.
    struct stat info {};
    output.update = !output.inPlace && ::lstat(output.target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return {};
}

void replaceWholeFolder(FolderOutput& output, const std::string& folder) {
    const std::lock_guard<std::mutex> hold(output.lock);
    output.wholeFolders.push_back(folder);
}

void removeFromTarget(FolderOutput& output, const std::string& name) {
    const std::lock_guard<std::mutex> hold(output.lock);
    output.removed.push_back(name);
}

}  // namespace quorin
