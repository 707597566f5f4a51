/*
 * Wraps the POSIX calls that test, list, open and read files. Failures come back as false, nullopt
 * or -1, not as exceptions. A descriptor from openRegularFile belongs to the caller, who hands it
 * to closeRegularFile.
 */
#include "subject/host_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorin {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::vector<std::string>> regularFileNames(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        // Looked up relative to the open folder, with links followed. An entry that vanishes
        // meanwhile, or a broken link, is left out; "." and ".." drop out as folders.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

int openRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    // Checks the opened descriptor, not the path, so the file tested is the one that will be read
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeRegularFile(int fd) {
    // Accepts the -1 of a failed open.
    if (fd >= 0) ::close(fd);
}

// pread leaves the descriptor's own position alone, so reads at different offsets do not disturb
// each other.
long readFileAt(int fd, std::uint8_t* buffer, std::size_t size, long long offset) {
    ssize_t got;
    do {
        got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

}  // namespace quorin
