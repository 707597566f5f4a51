// The viewer's file system in a web page: one file, the subject's bytes that the page holds. There
// are no folders, so no drives to list and no other subject to open.
#include "subject/host_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "browser/page_file.h"

namespace quorin {

namespace {

constexpr int kPageFileDescriptor = 3;  // what an ordinary process's first file would get

std::string gBytes;
long long gReads = 0;

}  // namespace

int holdPageFile(std::string bytes) {
    gBytes = std::move(bytes);
    gReads = 0;
    return kPageFileDescriptor;
}

long long pageFileReads() { return gReads; }

bool isFolder(const std::string&) { return false; }
bool isRegularFile(const std::string&) { return false; }
std::optional<std::vector<std::string>> regularFileNames(const std::string&) { return std::nullopt; }
int openRegularFile(const std::string&) { return -1; }
void closeRegularFile(int) {}

long readFileAt(int fd, std::uint8_t* buffer, std::size_t size, long long offset) {
    if (fd != kPageFileDescriptor || offset < 0) {
        errno = EBADF;
        return -1;
    }
    ++gReads;
    if (static_cast<unsigned long long>(offset) >= gBytes.size()) return 0;
    const std::size_t count = std::min(size, gBytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, gBytes.data() + offset, count);
    return static_cast<long>(count);
}

}  // namespace quorin
