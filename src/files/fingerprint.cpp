#include "files/fingerprint.h"

#include <cstdio>

namespace quorin {

std::uint64_t fingerprintHash(std::string_view bytes, std::uint64_t hash) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string fingerprintText(std::uint64_t length, std::uint64_t hash) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu-%016llx", static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(hash));
    return text;
}

std::string contentFingerprint(std::string_view bytes) { return fingerprintText(bytes.size(), fingerprintHash(bytes)); }

}  // namespace quorin
