// Reading the files a command is given, within stated bounds: a file of any kind (a device, a pipe, a
// /proc file that does not say its size, a huge sparse file) costs at most a little more memory than
// the limit, and every failure is an error that names the file and the system's reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files/status.h"

namespace quorin {

// Record numbers are signed 16-bit, so record 32,767 is the last a subject file can address: nothing
// past this many bytes is ever shown.
constexpr std::size_t kLargestSubjectBytes = std::size_t{32767} * 256;

// The source of a full subject is at most about 32 MB, even with every byte of every row escaped;
// twice that is refused.
constexpr std::size_t kLargestSourceBytes = std::size_t{64} << 20;

struct InputFile {
    Status status{false, "", 0};  // ok once read; else "cannot read PATH: reason" (and the errno, the system's)
    std::string bytes;
    std::string warning;  // "" or "PATH: warning: ..." (the input was accepted)
};

// What a read takes: any file that can be read (a FIFO waits for its writer, as it does for any
// reader), or regular files only, anything else (a FIFO, a device, a socket) refused without waiting
// and without opening it in a way that could (sjt serve, which must never hang on an input).
enum class Opening { AnyFile, RegularOnly };

// A subject file: at most kLargestSubjectBytes are read; a longer file is accepted with a warning
// that the rest is never shown.
[[nodiscard]] InputFile readSubjectInput(const std::string& path, Opening opening = Opening::AnyFile);

// A subject source: refused when longer than kLargestSourceBytes.
[[nodiscard]] InputFile readSourceInput(const std::string& path, Opening opening = Opening::AnyFile);

// Why a file of this type is refused where only a regular file will do ("it is a FIFO, not a regular
// file"); "" for a regular file.
std::string notRegularFile(mode_t mode);

}  // namespace quorin
