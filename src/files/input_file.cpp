#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/shown_name.h"

namespace quorin {

namespace {

// "8388352" -> "8,388,352"
std::string grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

InputFile failure(const std::string& path, const std::string& reason) {
    InputFile input;
    input.status = failed("cannot read " + shownName(path) + ": " + reason);
    return input;
}

InputFile systemFailure(const std::string& path, int error) {
    InputFile input;
    input.status = systemFailed("cannot read " + shownName(path), error);
    return input;
}

// Reads whatever read() gives, EINTR aside: the count, or -1 with errno set.
ssize_t readSome(int fd, char* into, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Up to `limit` bytes, and whether the file holds more.
struct BoundedRead {
    InputFile input;
    bool longer = false;
};

BoundedRead readBounded(const std::string& path, std::size_t limit, Opening opening) {
    BoundedRead result;
    InputFile& input = result.input;
    const bool regularOnly = opening == Opening::RegularOnly;
    struct stat info {};
    // Only a regular file is opened at all (a device may act on being opened), and then without
    // waiting, in case it was swapped for something else in between: the descriptor is checked again.
    if (regularOnly && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return {failure(path, notRegularFile(info.st_mode)), false};
    // A FIFO waits for its writer here, as it does for any reader; a terminal is never taken over.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) return {systemFailure(path, errno), false};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return {systemFailure(path, error), false};
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return {failure(path, "it is a folder"), false};
    }
    if (regularOnly && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {failure(path, notRegularFile(info.st_mode)), false};
    }

    // The size a regular file states is only a hint (it may be growing, or a /proc file saying 0).
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        input.bytes.reserve(std::min(limit, static_cast<std::size_t>(info.st_size)));
    char chunk[64 * 1024];
    ssize_t got = 1;
    while (input.bytes.size() < limit) {
        got = readSome(fd, chunk, std::min(sizeof chunk, limit - input.bytes.size()));
        if (got <= 0) break;
        // Room grows by doubling, but never past the limit.
        const std::size_t needed = input.bytes.size() + static_cast<std::size_t>(got);
        if (needed > input.bytes.capacity())
            input.bytes.reserve(std::min(limit, std::max(needed, 2 * input.bytes.capacity())));
        input.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    // One byte more tells a longer file from one of exactly the limit.
    if (got > 0) got = readSome(fd, chunk, 1);
    if (got < 0) {
        const int error = errno;
        ::close(fd);
        return {systemFailure(path, error), false};
    }
    ::close(fd);
    result.longer = got > 0;
    input.status = {};
    return result;
}

}  // namespace

std::string notRegularFile(mode_t mode) {
    if (S_ISREG(mode)) return "";
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISDIR(mode)  ? "a folder"
                                        : "no file of a kind this reads";
    return std::string("it is ") + kind + ", not a regular file";
}

InputFile readSubjectInput(const std::string& path, Opening opening) {
    BoundedRead read = readBounded(path, kLargestSubjectBytes, opening);
    if (read.longer)
        read.input.warning = shownName(path) + ": warning: it is longer than a subject file can be (" +
                             grouped(kLargestSubjectBytes) +
                             " bytes, 32,767 records of 256); only that much is read, and the rest is never shown";
    return std::move(read.input);
}

InputFile readSourceInput(const std::string& path, Opening opening) {
    BoundedRead read = readBounded(path, kLargestSourceBytes, opening);
    if (read.longer)
        return failure(path, "it is longer than a subject source can be (" + grouped(kLargestSourceBytes) +
                                 " bytes, 64 MiB; a full subject needs about half that)");
    return std::move(read.input);
}

}  // namespace quorin
