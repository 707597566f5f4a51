// Replays the fuzz corpora and every kept finding: each viewer input must end the run one of the ways
// a run ends (under the sanitizer build, without a report), each source input must keep its round trip,
// each sjt input must find every command keeping its word, each decoder input must give the same keys
// however the reads cut it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(std::initializer_list<std::string> folders) {
    std::vector<fs::path> inputs;
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(QUORIN_SOURCE_DIR) / folder;
        if (!fs::is_directory(path)) continue;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    const std::string bytes = test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

TEST(FuzzReplay, ViewerInputsEndTheRunCleanly) {
    const auto inputs = inputsIn({"fuzz/corpus/viewer", "fuzz/regressions/viewer"});
    ASSERT_FALSE(inputs.empty()) << "the viewer corpus is missing";
    // The fuzz targets' own folder: in memory where the system has one, as the campaigns ran.
    const std::string folder = fuzz::makeFuzzFolder();
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        const RunResult result = fuzz::runFuzzInput(bytes.data(), bytes.size(), folder);
        EXPECT_NE(result.end, RunEnd::NoTerminal);
        EXPECT_NE(result.end, RunEnd::Signal);
    }
}

// Every input of the target's corpus and kept findings, each given to `keepsItsWord` in turn.
using FuzzCheck = bool (*)(const std::uint8_t*, std::size_t, const std::string&);

void replayInputs(const std::string& target, FuzzCheck keepsItsWord) {
    const auto inputs = inputsIn({"fuzz/corpus/" + target, "fuzz/regressions/" + target});
    ASSERT_FALSE(inputs.empty()) << "the " << target << " corpus is missing";
    const std::string folder = fuzz::makeFuzzFolder();
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        EXPECT_TRUE(keepsItsWord(bytes.data(), bytes.size(), folder));
    }
}

TEST(FuzzReplay, SourceInputsKeepTheirRoundTrip) { replayInputs("source", fuzz::runSourceFuzzInput); }

TEST(FuzzReplay, CommandLineInputsKeepTheirWord) { replayInputs("sjt", fuzz::runCommandLineFuzzInput); }

bool decodesTheSameHoweverCut(const std::uint8_t* data, std::size_t size, const std::string&) {
    return fuzz::runDecoderFuzzInput(data, size);
}

TEST(FuzzReplay, DecoderInputsGiveTheSameKeysHoweverCut) { replayInputs("decoder", decodesTheSameHoweverCut); }

}  // namespace
}  // namespace quorin
