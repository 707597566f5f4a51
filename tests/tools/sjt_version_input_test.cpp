// sjt as a user meets it away from the repository: its version, a source piped in, an output name the
// viewer could never open, and a source handed to `sjt check`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "subject/subject_source.h"
#include "support/journey.h"
#include "support/tmux.h"

#ifndef SJT_BINARY
#error "the sjt tool is needed for these tests"
#endif

namespace quorin {
namespace {

using test::shellQuote;
using test::TempFolder;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct SjtRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The built sjt with `args`, its standard input read from `input` ("" for none).
SjtRun sjt(const std::vector<std::string>& args, const std::string& input = "") {
    TempFolder capture;
    std::string command = shellQuote(SJT_BINARY);
    for (const std::string& arg : args) command += " " + shellQuote(arg);
    command += " <" + shellQuote(input.empty() ? "/dev/null" : input);
    command += " >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), readFile(capture.file("out")), readFile(capture.file("err"))};
}

const std::string kDemoSource = std::string(QUORIN_SOURCE_DIR) + "/examples/demo.sjs";

TEST(SjtVersion, IsTheProjectVersion) {
    SjtRun run = sjt({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "sjt (Quorin) " QUORIN_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST(SjtBuild, ReadsTheSourceFromStandardInputForADash) {
    TempFolder folder;
    SjtRun piped = sjt({"build", "-", "-o", folder.file("DEMO.SJT")}, kDemoSource);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(readFile(folder.file("DEMO.SJT")), buildSubject(readFile(kDemoSource)).bytes.value_or("?"));

    test::writeFile(folder.file("bad.sjs"), "title Bad\npage 1\nchoice 1 -> 4\n");
    SjtRun bad = sjt({"build", "-", "-o", folder.file("BAD.SJT")}, folder.file("bad.sjs"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "<stdin>:3:13: error: this choice leads to page 4, which is not defined\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("BAD.SJT")));
}

// The name rules themselves are tested against the subject prompt (tests/app); here, that the warning
// reaches the user and the file is written all the same, and that a good name draws no warning.
TEST(SjtBuild, WarnsOfANameTheViewerCannotOpenAndWritesItAnyway) {
    TempFolder folder;
    SjtRun warned = sjt({"build", kDemoSource, "-o", folder.file("lessons-of-2024.sjt")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out, "");
    EXPECT_EQ(warned.err, folder.file("lessons-of-2024.sjt") +
                              ": warning: the viewer can never open a file of this name: the name before .SJT has "
                              "15 characters, and the subject prompt takes at most 8. A name like " +
                              folder.file("LESSONS-.SJT") + " would work.\n");
    EXPECT_EQ(readFile(folder.file("lessons-of-2024.sjt")), buildSubject(readFile(kDemoSource)).bytes.value_or("?"));

    SjtRun quiet = sjt({"build", kDemoSource, "-o", folder.file("lessons.sjt")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(SjtCheck, GivenASourceSaysSoAndSuggestsBuild) {
    SjtRun run = sjt({"check", kDemoSource});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sjt: " + kDemoSource + " is a subject source, not a subject file; build it first:\n" +
                           "  sjt build " + kDemoSource + " -o NAME.SJT && sjt check NAME.SJT\n");
}

}  // namespace
}  // namespace quorin
