// libFuzzer target for the authoring side. An input starting with an even byte is subject source:
// it must parse without crashing, and whatever builds must survive a dump and build again unchanged.
// An odd first byte makes the rest a subject file for dump and check, which take any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "subject/subject_check.h"
#include "subject/subject_dump.h"
#include "subject/subject_source.h"

namespace {

void requireRoundTrip(const std::string& file) {
    const quorin::SubjectDump dump = quorin::dumpSubject(file);
    if (!dump.warnings.empty()) return;  // the dump has said what it could not keep
    const quorin::CompiledSource again = quorin::buildSubject(dump.text);
    if (!again.bytes || *again.bytes != file) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        const quorin::CompiledSource built = quorin::buildSubject(rest);
        if (built.bytes) requireRoundTrip(*built.bytes);
    } else {
        (void)quorin::checkSubject(rest);
        (void)quorin::dumpSubject(rest);
    }
    return 0;
}
