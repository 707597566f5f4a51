// libFuzzer target for the authoring side: the sjt source parser, dump and check (fuzz_input.h).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"

namespace {

std::string fuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-fuzz-source-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = fuzzFolder();
    if (!quorin::fuzz::runSourceFuzzInput(data, size, folder)) std::abort();  // a broken round trip
    return 0;
}
