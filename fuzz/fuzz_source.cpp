// libFuzzer target for the authoring side: the sjt source parser, dump and check (fuzz_input.h).
#include <cstdlib>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!quorin::fuzz::runSourceFuzzInput(data, size)) std::abort();  // a broken round trip is a finding
    return 0;
}
