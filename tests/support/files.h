// Reading the files a test made or ships with.
#pragma once

#include <string>
#include <vector>

namespace quorin::test {

// The whole file, byte for byte; "" when it cannot be read (the caller's expectations show that).
std::string readFile(const std::string& path);

// Every name in the folder (and below) that looks like one of sjt's temporaries (NAME.sjt-tmp-XXXXXX):
// what a write left behind.
std::vector<std::string> temporariesIn(const std::string& folder);

// The names in the folder (not below), sorted.
std::vector<std::string> namesIn(const std::string& folder);

// The demo's source in the repository (examples/demo.sjs).
std::string demoSourcePath();

}  // namespace quorin::test
