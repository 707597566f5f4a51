#include "subject/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    input.error = "cannot read " + path + ": " + reason;
    return input;
}

// Up to `limit` + 1 bytes: one byte more than allowed tells a longer file from one of exactly the limit.
InputFile readBounded(const std::string& path, std::size_t limit) {
    // A FIFO waits for its writer here, as it does for any reader; a terminal is never taken over.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failure(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(path, std::strerror(error));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failure(path, "it is a folder");
    }

    const std::size_t wanted = limit + 1;
    InputFile input;
    // The size a regular file states is only a hint (it may be growing, or a /proc file saying 0).
    // Anything else may hold up to the limit: room for all of it at once, touched only as it fills,
    // costs less than growing by doubling.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        input.bytes.reserve(std::min(wanted, static_cast<std::size_t>(info.st_size)));
    else
        input.bytes.reserve(wanted);
    char chunk[64 * 1024];
    while (input.bytes.size() < wanted) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, wanted - input.bytes.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return failure(path, std::strerror(error));
        }
        if (got == 0) break;
        input.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    input.ok = true;
    return input;
}

}  // namespace

InputFile readSubjectInput(const std::string& path) {
    InputFile input = readBounded(path, kLargestSubjectBytes);
    if (input.ok && input.bytes.size() > kLargestSubjectBytes) {
        input.bytes.resize(kLargestSubjectBytes);
        input.warning = path + ": warning: it is longer than a subject file can be (" +
                        grouped(kLargestSubjectBytes) +
                        " bytes, 32,767 records of 256); only that much is read, and the rest is never shown";
    }
    return input;
}

InputFile readSourceInput(const std::string& path) {
    InputFile input = readBounded(path, kLargestSourceBytes);
    if (input.ok && input.bytes.size() > kLargestSourceBytes)
        return failure(path, "it is longer than a subject source can be (" + grouped(kLargestSourceBytes) +
                                 " bytes, 64 MiB; a full subject needs about half that)");
    return input;
}

}  // namespace quorin
