// libFuzzer target: the whole viewer, headless, on a subject file and a key script.
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = quorin::fuzz::makeFuzzFolder();
    quorin::fuzz::runFuzzInput(data, size, folder);
    return 0;
}
