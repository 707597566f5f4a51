// libFuzzer target for the key decoder: any terminal bytes, however the reads cut them (fuzz_input.h).
#include <cstdlib>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!quorin::fuzz::runDecoderFuzzInput(data, size)) std::abort();  // the cuts changed the keys
    return 0;
}
