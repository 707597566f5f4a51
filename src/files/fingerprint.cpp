/*
 * Hashes bytes in memory or a file in 64 KiB reads, each read's hash seeding the next, and both
 * ways end in the same length-and-hash text.
 */
#include "files/fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorin {

std::uint64_t fingerprintHash(std::string_view bytes, std::uint64_t hash) {
    // Unsigned, since a negative char would sign-extend and flip the hash's upper bits too.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string fingerprintText(std::uint64_t length, std::uint64_t hash) {
    // At most 20 digits, a dash, 16 hex digits and the terminator: 38 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%llu-%016llx", static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(hash));
    return text;
}

std::string contentFingerprint(std::string_view bytes) { return fingerprintText(bytes.size(), fingerprintHash(bytes)); }

std::string fileFingerprint(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the fstat below then
    // rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return "";
    struct stat info {};
    std::uint64_t hash = kFingerprintStart;
    std::uint64_t length = 0;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        hash = fingerprintHash(std::string_view(buffer, static_cast<std::size_t>(n)), hash);
        // Counted from the bytes read, not st_size, so length and hash agree even if the file
        // grows.
        length += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return ok ? fingerprintText(length, hash) : "";
}

}  // namespace quorin
