// libFuzzer target for sjt's command lines run in-process on arbitrary files (fuzz_input.h).
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = quorin::fuzz::makeFuzzFolder();
    if (!quorin::fuzz::runCommandLineFuzzInput(data, size, folder)) std::abort();  // a command broke its word
    return 0;
}
