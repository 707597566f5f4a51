// libFuzzer target for the authoring side: the sjt source parser, dump and check (fuzz_input.h).
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = quorin::fuzz::makeFuzzFolder();
    if (!quorin::fuzz::runSourceFuzzInput(data, size, folder)) std::abort();  // a broken round trip
    return 0;
}
