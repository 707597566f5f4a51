// libFuzzer target: the whole viewer, headless, on a subject file and a key script.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"

namespace {

std::string fuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = fuzzFolder();
    quorin::fuzz::runFuzzInput(data, size, folder);
    return 0;
}
