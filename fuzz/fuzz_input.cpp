#include "fuzz_input.h"

#include <cstdio>
#include <filesystem>

#include "app/viewer_state.h"
#include "subject/subject_check.h"
#include "subject/subject_dump.h"
#include "subject/subject_source.h"
#include "subject/subject_writer.h"

namespace quorin::fuzz {

namespace {
constexpr std::size_t kMostKeys = 4096;  // a longer script adds nothing but time
}

RunResult runFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const char* name : {"AUTO.SJT", "FUZZ.SJT", "c"}) fs::remove_all(fs::path(folder) / name, ignored);

    if (size < 3) return RunResult{};
    const std::uint8_t flags = data[0];
    std::size_t length = data[1] | (data[2] << 8);
    const std::size_t rest = size - 3;
    if (length > rest) length = rest;
    const std::string subject(reinterpret_cast<const char*>(data + 3), length);

    const std::string name = (flags & 1) ? "FUZZ.SJT" : "AUTO.SJT";
    if (!writeSubjectFile((fs::path(folder) / name).string(), subject)) return RunResult{};
    if (flags & 2) {
        fs::create_directory(fs::path(folder) / "c", ignored);
        if (!writeSubjectFile((fs::path(folder) / "c" / name).string(), subject)) return RunResult{};
    }

    ViewerState state;
    state.workingFolder = folder;
    state.console.toneMilliseconds = 0;
    for (std::size_t i = 3 + length; i < size && state.console.keys.size() < kMostKeys; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            state.console.keys.push_back(std::string{'\0', static_cast<char>(data[i + 1])});
            ++i;
        } else {
            state.console.keys.push_back(std::string(1, static_cast<char>(data[i])));
        }
    }
    return runProgram(state, false);
}

bool runSourceFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return true;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 1) {
        (void)checkSubject(rest);
        (void)dumpSubject(rest);
        return true;
    }
    const CompiledSource built = buildSubject(rest);
    if (!built.bytes) return true;
    const SubjectDump dump = dumpSubject(*built.bytes);
    if (!dump.warnings.empty()) return true;
    const CompiledSource again = buildSubject(dump.text);
    return again.bytes && *again.bytes == *built.bytes;
}

}  // namespace quorin::fuzz
