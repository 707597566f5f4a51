// Reading the files a test made or ships with.
#pragma once

#include <string>

namespace quorin::test {

// The whole file, byte for byte; "" when it cannot be read (the caller's expectations show that).
std::string readFile(const std::string& path);

// The demo's source in the repository (examples/demo.sjs).
std::string demoSourcePath();

}  // namespace quorin::test
