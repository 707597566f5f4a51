#include "subject/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quorin {

namespace {

OutputStatus failure(const std::string& path, const std::string& reason) {
    return {false, "cannot write " + path + ": " + reason};
}

OutputStatus failureErrno(const std::string& path, int error) { return failure(path, std::strerror(error)); }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable: the folder's entry is flushed too. Some file systems refuse to
// fsync a folder; that is no failure of ours.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputStatus writeFileSafely(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return failure(path, "it is a folder");

    std::string temporary = path + ".tmp-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return failureErrno(path, errno);
    temporary.assign(name.data());

    // A new file gets the usual permissions (mkstemp makes it 0600); a replaced one keeps its own.
    mode_t mode = 0666;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    int error = 0;
    if (::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && !writeAll(fd, bytes)) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failureErrno(path, error);
    }
    syncFolder(folderOf(path));
    return {};
}

OutputStatus beginFolderOutput(const std::string& target, FolderOutput& output) {
    std::string base = target;
    while (base.size() > 1 && base.back() == '/') base.pop_back();  // "site/" names the folder "site"
    std::string pattern = base + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return failureErrno(target, errno);
    output.target = base;
    output.temporary.assign(name.data());
    // mkdtemp makes it 0700; a published folder is meant to be read by others (a web server).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::chmod(output.temporary.c_str(), 0777 & ~mask);
    return {};
}

OutputStatus writeFolderFile(const FolderOutput& output, const std::string& name, std::string_view bytes) {
    const std::string path = output.temporary + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failureErrno(output.target + "/" + name, errno);
    int error = 0;
    if (!writeAll(fd, bytes)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failureErrno(output.target + "/" + name, error);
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
    syncFolder(output.temporary);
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
    if (!S_ISDIR(existing.st_mode)) {
        abandonFolderOutput(output);
        return failure(output.target, "it exists and is not a folder");
    }
    // Swap the two folders in one step, so a reader sees the old site or the new one, never neither.
    if (::renameat2(AT_FDCWD, output.temporary.c_str(), AT_FDCWD, output.target.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        abandonFolderOutput(output);
        return failureErrno(output.target, error);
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
