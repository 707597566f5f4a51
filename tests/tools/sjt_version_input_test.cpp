// sjt as a user meets it away from the repository: its version, a source piped in, an output name the
// viewer could never open, and a source handed to `sjt check`.
#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/subject_source.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

#ifndef SJT_BINARY
#error "the sjt tool is needed for these tests"
#endif

namespace quorin {
namespace {

using test::CapturedRun;
using test::readFile;
using test::runSjtBinary;
using test::TempFolder;

const std::string kDemoSource = test::demoSourcePath();

TEST(SjtVersion, IsTheProjectVersion) {
    CapturedRun run = runSjtBinary({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "sjt (Quorin) " QUORIN_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST(SjtBuild, ReadsTheSourceFromStandardInputForADash) {
    TempFolder folder;
    CapturedRun piped = runSjtBinary({"build", "-", "-o", folder.file("DEMO.SJT")}, {.input = kDemoSource});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(readFile(folder.file("DEMO.SJT")), buildSubject(readFile(kDemoSource)).bytes.value_or("?"));

    test::writeFile(folder.file("bad.sjs"), "title Bad\npage 1\nchoice 1 -> 4\n");
    CapturedRun bad = runSjtBinary({"build", "-", "-o", folder.file("BAD.SJT")}, {.input = folder.file("bad.sjs")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "<stdin>:3:13: error: this choice leads to page 4, which is not defined\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("BAD.SJT")));
}

// The name rules themselves are tested against the subject prompt (tests/app); here, that the warning
// reaches the user and the file is written all the same, and that a good name draws no warning.
TEST(SjtBuild, WarnsOfANameTheViewerCannotOpenAndWritesItAnyway) {
    TempFolder folder;
    CapturedRun warned = runSjtBinary({"build", kDemoSource, "-o", folder.file("lessons-of-2024.sjt")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out, "");
    EXPECT_EQ(warned.err, folder.file("lessons-of-2024.sjt") +
                              ": warning: the viewer can never open a file of this name: the name before .SJT has "
                              "15 characters, and the subject prompt takes at most 8. A name like " +
                              folder.file("LESSONS-.SJT") + " would work.\n");
    EXPECT_EQ(readFile(folder.file("lessons-of-2024.sjt")), buildSubject(readFile(kDemoSource)).bytes.value_or("?"));

    CapturedRun quiet = runSjtBinary({"build", kDemoSource, "-o", folder.file("lessons.sjt")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(SjtCheck, GivenASourceSaysSoAndSuggestsBuild) {
    CapturedRun run = runSjtBinary({"check", kDemoSource});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sjt: " + kDemoSource + " is a subject source, not a subject file; build it first:\n" +
                           "  sjt build " + kDemoSource + " -o NAME.SJT && sjt check NAME.SJT\n");
}

}  // namespace
}  // namespace quorin
