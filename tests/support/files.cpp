/*
 * File helpers for tests: whole contents as bytes, folder listings by name, and the demo's path
 * under the source directory set at build time.
 */
#include "support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorin::test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    // An unopened or empty file inserts nothing, leaving the string empty.
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".sjt-tmp-") != std::string::npos) found.push_back(entry.path());
    return found;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string demoSourcePath() { return std::string(QUORIN_SOURCE_DIR) + "/examples/demo.sjs"; }

}  // namespace quorin::test
