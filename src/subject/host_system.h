// The file system calls the viewer makes, and the only ones: the one file of subject/ that touches
// the operating system (host_system.cpp). The viewer in a web page has its own, over the bytes the
// page holds (src/browser/host_system.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorin {

bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);

// The names of the regular files in `folder` (links followed), in the order the folder holds them.
// nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> regularFileNames(const std::string& folder);

// Opens read-only, never blocking (a FIFO or device must not hang the program) and never becoming
// the controlling terminal; refuses anything but a regular file. -1 on any failure.
int openRegularFile(const std::string& path);
void closeRegularFile(int fd);

// Up to `size` bytes from `offset`, retried when interrupted: the count read (0 past the end), or -1
// with errno set.
long readFileAt(int fd, std::uint8_t* buffer, std::size_t size, long long offset);

}  // namespace quorin
