/*
 * Runs the program without a real terminal and supplies the key lists and temporary files that
 * such runs need. runJourney loads the keys into a fresh state before the run, then copies the
 * screen and beep count out of it, so the returned Journey outlives the state.
 */
#include "support/journey.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quorin::test {

Journey runJourney(const std::string& folder, const std::vector<std::string>& keys) {
    ViewerState state;
    state.workingFolder = folder;
    state.console.keys.assign(keys.begin(), keys.end());
    state.console.toneMilliseconds = 0;  // journeys need no real tone length
    Journey journey;
    journey.result = runProgram(state, false);
    journey.screen = state.console.screen;
    journey.beeps = state.console.beepCount;
    return journey;
}

std::vector<std::string> typed(const std::string& characters) {
    std::vector<std::string> keys;
    for (char c : characters) keys.push_back(std::string(1, c));
    return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real name only after this
    // call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, remove_all reports file system failures without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorin::test
