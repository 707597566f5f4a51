#include "support/files.h"

#include <fstream>
#include <sstream>

namespace quorin::test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string demoSourcePath() { return std::string(QUORIN_SOURCE_DIR) + "/examples/demo.sjs"; }

}  // namespace quorin::test
