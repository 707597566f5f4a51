#include "fuzz_input.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "app/viewer_state.h"
#include "console/keys.h"
#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "subject/subject_check.h"
#include "subject/subject_dump.h"
#include "subject/subject_source.h"
#include "subject/subject_writer.h"

namespace quorin::fuzz {

namespace {

constexpr std::size_t kMostKeys = 4096;  // a longer script adds nothing but time

// The whole viewer, headless, on `folder` with the keys already in state.console.keys.
RunResult runHeadless(ViewerState& state, const std::string& folder) {
    state.workingFolder = folder;
    state.console.toneMilliseconds = 0;
    return runProgram(state, false);
}

}  // namespace

std::string makeFuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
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
    for (std::size_t i = 3 + length; i < size && state.console.keys.size() < kMostKeys; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            state.console.keys.push_back(std::string{'\0', static_cast<char>(data[i + 1])});
            ++i;
        } else {
            state.console.keys.push_back(std::string(1, static_cast<char>(data[i])));
        }
    }
    return runHeadless(state, folder);
}

namespace {

// What a viewer run shows: screen, attributes, cursor, how it ended, the beeps. Code 0 and the blank
// look the same, and a dump writes zero bytes at the end of a row as blanks.
std::string viewOf(const std::string& folder, const std::string& file, const std::vector<std::string>& keys) {
    namespace fs = std::filesystem;
    if (!writeSubjectFile((fs::path(folder) / "AUTO.SJT").string(), file)) return "unwritable";
    ViewerState state;
    state.console.keys.assign(keys.begin(), keys.end());
    const RunResult result = runHeadless(state, folder);
    Screen screen = state.console.screen;
    for (Cell& cell : screen.cells)
        if (cell.code == 0) cell.code = 32;
    return screenText(screen) + attributeView(screen) + std::to_string(screen.cursorRow) + "," +
           std::to_string(screen.cursorColumn) + " end " + std::to_string(static_cast<int>(result.end)) +
           " beeps " + std::to_string(state.console.beepCount);
}

bool showsTheSame(const std::string& original, const std::string& rebuilt, const std::string& folder) {
    std::vector<std::vector<std::string>> scripts = {{}, {kEnter}, {functionKey(3)}};
    std::set<std::int16_t> pages;
    for (int d = 1; d <= kDirectoryRecords && pages.size() < 4; ++d) {
        const SubjectRecord record = recordOfBytes(original, d + 1);
        for (int e = 1; e <= kEntriesPerRecord && pages.size() < 4; ++e)
            if (const std::int16_t page = directoryEntry(record, e).pageNumber; page != 0) pages.insert(page);
    }
    for (const std::int16_t page : pages) {
        std::vector<std::string> keys = {functionKey(4)};
        for (char digit : std::to_string(page)) keys.push_back(std::string(1, digit));
        keys.push_back(kEnter);
        scripts.push_back(keys);
    }
    for (const auto& keys : scripts)
        if (viewOf(folder, original, keys) != viewOf(folder, rebuilt, keys)) return false;
    return true;
}

}  // namespace

bool runSourceFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    if (size == 0) return true;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 1) {
        (void)checkSubject(rest);
        const SubjectDump dump = dumpSubject(rest);
        if (!dump.warnings.empty()) return true;
        const CompiledSource rebuilt = buildSubject(dump.text);
        return rebuilt.bytes && showsTheSame(std::string(rest), *rebuilt.bytes, folder);
    }
    const CompiledSource built = buildSubject(rest);
    if (!built.bytes) return true;
    const SubjectDump dump = dumpSubject(*built.bytes);
    if (!dump.warnings.empty()) return true;
    const CompiledSource again = buildSubject(dump.text);
    return again.bytes && *again.bytes == *built.bytes;
}

}  // namespace quorin::fuzz
