// What tells one file's bytes from another's: the one hash sjt keeps of inputs and of itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

inline constexpr std::uint64_t kFingerprintStart = 14695981039346656037ull;

// 64-bit FNV-1a of `bytes`, going on from `hash` (kFingerprintStart for a new one), so a file read in
// pieces hashes as read whole.
std::uint64_t fingerprintHash(std::string_view bytes, std::uint64_t hash = kFingerprintStart);

// A fingerprint of a file's bytes as text: its length and the hash ("1234-00ff...").
std::string fingerprintText(std::uint64_t length, std::uint64_t hash);
std::string contentFingerprint(std::string_view bytes);

// The fingerprint of the regular file `path` (through a link), as contentFingerprint gives of its
// bytes, read a piece at a time; "" when it cannot be read or is no regular file (never waited on).
std::string fileFingerprint(const std::string& path);

}  // namespace quorin
