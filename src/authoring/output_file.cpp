#include "authoring/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "authoring/shown_name.h"

namespace quorin {

namespace {

constexpr const char* kTemporarySuffix = ".tmp-XXXXXX";
constexpr int kMostLinks = 40;  // as the system's own limit on a chain of symbolic links

const char* const kMarkText =
    "This folder was written by sjt. Writing the same output again replaces the whole folder,\n"
    "which is why sjt only ever replaces a folder that holds this file (or nothing).\n";

OutputStatus failure(const std::string& path, const std::string& reason) {
    return {false, "cannot write " + shownName(path) + ": " + reason};
}

OutputStatus failureErrno(const std::string& path, int error) { return failure(path, std::strerror(error)); }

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
// exist. A chain too long, or looping, is left as it is and fails later with the system's ELOOP.
std::string throughLinks(std::string path) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (length <= 0) return path;
        std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

// PATH.tmp-XXXXXX, the name cut where it would pass the longest name the file system takes.
std::string temporaryPattern(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    if (base.size() + suffix > NAME_MAX) base.resize(NAME_MAX - suffix);
    return folder + base + kTemporarySuffix;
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
OutputStatus writeInto(const std::string& shownPath, const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failureErrno(shownPath, errno);
    int error = 0;
    if (!writeAll(fd, bytes)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failureErrno(shownPath, error);
    return {};
}

bool isEmptyFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Why `target` may not be replaced by a folder output, or "" when it may (absent, empty, or marked).
std::string folderTargetProblem(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "it exists and is not a folder";
    struct stat mark {};
    if (::lstat((target + "/" + kFolderOutputMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode)) return "";
    if (isEmptyFolder(target)) return "";
    return std::string("it is a folder that holds files sjt did not write (it has no ") + kFolderOutputMark +
           "); remove it or name another";
}

bool safeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void syncFolderTree(const std::string& root) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (ignored) break;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) syncFolder(it->path().string());
    }
    syncFolder(root);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputStatus writeFileSafely(const std::string& shownPath, std::string_view bytes) {
    const std::string path = throughLinks(shownPath);
    QuietWriteSignals quiet;

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return failure(shownPath, "it is a folder");
    if (exists && S_ISBLK(existing.st_mode)) return failure(shownPath, "it is a disk device");
    if (exists && !S_ISREG(existing.st_mode)) return writeInto(shownPath, path, bytes);

    std::string temporary = temporaryPattern(path);
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return failureErrno(shownPath, errno);
    temporary.assign(name.data());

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
    if (!writeAll(fd, bytes)) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failureErrno(shownPath, error);
    }
    syncFolder(folderOf(path));
    return {};
}

OutputStatus beginFolderOutput(const std::string& target, FolderOutput& output) {
    // "site/" names the folder "site"; a link to a folder is followed, so the link stays.
    const std::string base = withoutTrailingSlashes(throughLinks(withoutTrailingSlashes(target)));
    if (const std::string problem = folderTargetProblem(base); !problem.empty()) return failure(target, problem);
    std::string pattern = temporaryPattern(base);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return failureErrno(target, errno);
    output.target = base;
    output.temporary.assign(name.data());
    // mkdtemp makes it 0700; a published folder is meant to be read by others (a web server).
    (void)::chmod(output.temporary.c_str(), 0777 & ~currentUmask());
    const OutputStatus marked = writeFolderFile(output, kFolderOutputMark, kMarkText);
    if (!marked.ok) {
        abandonFolderOutput(output);
        // The reason alone, after the marker's own name (which may hold ": " itself).
        const std::string named = failure(output.target + "/" + kFolderOutputMark, "").error;
        return failure(target, marked.error.substr(named.size()));
    }
    return {};
}

OutputStatus writeFolderFile(const FolderOutput& output, const std::string& name, std::string_view bytes) {
    const std::string shown = output.target + "/" + name;
    if (!safeRelativeName(name)) return failure(shown, "a file name in an output folder must stay inside it");
    QuietWriteSignals quiet;
    // The folders on the way, as the name needs them.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = output.temporary + "/" + name.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return failureErrno(shown, errno);
    }
    const std::string path = output.temporary + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return failureErrno(shown, errno);
    int error = 0;
    if (!writeAll(fd, bytes)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failureErrno(shown, error);
    return {};
}

OutputStatus commitFolderOutput(FolderOutput& output) {
    // The folder's files reach the disk together, in one flush of their file system, before the
    // folder takes the target's place: a site of hundreds of pages costs one commit, not one each.
    {
        const int fd = ::open(output.temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = fd < 0 ? errno : (::syncfs(fd) != 0 ? errno : 0);
        if (fd >= 0) ::close(fd);
        if (error != 0) {
            abandonFolderOutput(output);
            return failureErrno(output.target, error);
        }
    }
    syncFolderTree(output.temporary);
    // Looked at again: the target may have changed while the output was written.
    if (const std::string problem = folderTargetProblem(output.target); !problem.empty()) {
        abandonFolderOutput(output);
        return failure(output.target, problem);
    }
    struct stat existing {};
    if (::lstat(output.target.c_str(), &existing) != 0) {
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            const int error = errno;
            abandonFolderOutput(output);
            return failureErrno(output.target, error);
        }
        syncFolder(folderOf(output.target));
        output.temporary.clear();
        return {};
    }
    (void)::chmod(output.temporary.c_str(), existing.st_mode & 07777);  // the folder keeps its permissions
    // Swap the two folders in one step, so a reader sees the old site or the new one, never neither.
    if (::renameat2(AT_FDCWD, output.temporary.c_str(), AT_FDCWD, output.target.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS) {
            abandonFolderOutput(output);
            return failureErrno(output.target, error);
        }
        // A file system that cannot swap: the old folder steps aside first, for as short a time as can be.
        std::string aside = output.temporary + ".old";
        if (::rename(output.target.c_str(), aside.c_str()) != 0) {
            const int asideError = errno;
            abandonFolderOutput(output);
            return failureErrno(output.target, asideError);
        }
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            const int moveError = errno;
            (void)::rename(aside.c_str(), output.target.c_str());
            abandonFolderOutput(output);
            return failureErrno(output.target, moveError);
        }
        output.temporary = aside;
    }
    syncFolder(folderOf(output.target));
    abandonFolderOutput(output);  // now holds the old folder
    return {};
}

void abandonFolderOutput(FolderOutput& output) {
    if (output.temporary.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(output.temporary, ignored);
    output.temporary.clear();
}

}  // namespace quorin
