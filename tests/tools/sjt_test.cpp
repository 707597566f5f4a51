// The sjt command line, run as the built program, and the demo subject it builds, shown by the viewer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/cp437.h"
#include "subject/subject_check.h"
#include "subject/subject_dump.h"
#include "subject/subject_source.h"
#include "subject/subject_writer.h"
#include "support/journey.h"

#ifndef SJT_BINARY
#error "the sjt tool is needed for these tests"
#endif

namespace quorin {
namespace {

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

// Runs the built sjt with the arguments (each quoted for the shell) and collects its output.
SjtRun sjt(const std::vector<std::string>& args) {
    TempFolder capture;
    std::string command = "'" SJT_BINARY "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + capture.file("out") + "' 2>'" + capture.file("err") + "'";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), readFile(capture.file("out")), readFile(capture.file("err"))};
}

std::string demoPath() { return std::string(QUORIN_SOURCE_DIR) + "/examples/demo.sjs"; }

TEST(SjtCommandLine, HelpGoesToStdoutAndMistakesToStderr) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // a line that stdout begins with, or "" for nothing
        const char* err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: sjt COMMAND", ""},
        {{"help"}, 0, "usage: sjt COMMAND", ""},
        {{"build", "--help"}, 0, "usage: sjt build SOURCE -o NAME.SJT", ""},
        {{"dump", "-h"}, 0, "usage: sjt dump NAME.SJT", ""},
        {{"check", "--help"}, 0, "usage: sjt check NAME.SJT", ""},
        {{}, 2, "", "sjt: no command given\nusage: sjt COMMAND"},
        {{"frobnicate"}, 2, "", "sjt: unknown command frobnicate\n"},
        {{"build", demoPath()}, 2, "", "sjt: build needs -o NAME.SJT\n"},
        {{"build", "-o"}, 2, "", "sjt: -o needs a file name\n"},
        {{"dump", "--colour", "X.SJT"}, 2, "", "sjt: unknown option --colour\n"},
        {{"check", "A.SJT", "B.SJT"}, 2, "", "sjt: one file at a time: unexpected B.SJT\n"},
        {{"dump", "/"}, 1, "", "sjt: cannot read /: it is a folder\n"},
        {{"check", "/nonexistent/NO.SJT"}, 1, "", "sjt: cannot read /nonexistent/NO.SJT: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE("sjt " + name);
        SjtRun run = sjt(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, std::string(c.out).size()), c.out) << run.out;
        if (!*c.out) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err.substr(0, std::string(c.err).size()), c.err) << run.err;
        if (!*c.err) {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(SjtCommandLine, BuildIsSilentOnSuccessAndNamesTheLineOfAMistake) {
    TempFolder folder;
    SjtRun built = sjt({"build", demoPath(), "-o", folder.file("AUTO.SJT")});
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(built.out, "");
    EXPECT_EQ(built.err, "");
    EXPECT_EQ(readFile(folder.file("AUTO.SJT")), buildSubject(readFile(demoPath())).bytes.value_or("?"));

    test::writeFile(folder.file("bad.sjs"), "title Bad\npage 1\n|snow ❄\nchoice ab -> 1\n");
    SjtRun bad = sjt({"build", folder.file("bad.sjs"), "-o", folder.file("BAD.SJT")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, folder.file("bad.sjs") + ":3:7: error: '❄' (U+2744) has no code page 437 form\n" +
                           folder.file("bad.sjs") +
                           ":4:8: error: 'ab' is not a key; a key is one character from ! to ~, or the word space\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("BAD.SJT")));

    SjtRun verbose = sjt({"build", demoPath(), "-o", folder.file("V.SJT"), "-v"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.out.find("V.SJT: "), std::string::npos);
}

TEST(SjtCommandLine, DumpAndCheckReportOnAFile) {
    TempFolder folder;
    SubjectOutline outline{"Loops", {}};
    outline.pages.push_back({.number = 1, .rows = {{"menu"}}, .choices = {{'a', 2}, {'b', 9}}});
    outline.pages.push_back({.number = 2, .rows = {{"two"}}});
    SubjectImage image = layOutSubject(outline);
    putLink(image, 11, 12);
    for (int slot = 1; slot <= 3; ++slot) putTextSlot(image, 12, slot, "again", -1);
    putLink(image, 12, 12);
    std::string bytes = imageBytes(image);
    test::writeFile(folder.file("L.SJT"), bytes);

    SjtRun dump = sjt({"dump", folder.file("L.SJT")});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, dumpSubject(bytes).text);
    EXPECT_NE(dump.err.find(folder.file("L.SJT") + ": warning: page 2: its chain comes back"), std::string::npos)
        << dump.err;
    SjtRun dumpToFile = sjt({"dump", folder.file("L.SJT"), "-o", folder.file("l.sjs")});
    EXPECT_EQ(dumpToFile.status, 0);
    EXPECT_EQ(dumpToFile.out, "");
    EXPECT_EQ(readFile(folder.file("l.sjs")), dump.out);

    SjtRun check = sjt({"check", folder.file("L.SJT")});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out,
              folder.file("L.SJT") + ": page 1: error: choice b leads to page 9, which is not in the directory\n" +
                  folder.file("L.SJT") +
                  ": page 2: error: it never ends: its chain of records comes round again without moving down\n");

    // Warnings alone leave the status at 0.
    outline.pages.push_back({.number = 3});
    outline.pages[0].choices[1].targetPage = 2;
    test::writeFile(folder.file("W.SJT"), subjectBytes(outline));
    SjtRun warned = sjt({"check", folder.file("W.SJT")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out,
              folder.file("W.SJT") +
                  ": page 3: warning: no choice, default page or previous-menu page leads here; only F4 reaches it\n");

    // The demo the build makes for `make run` (examples/CMakeLists.txt) is clean too.
    SjtRun clean = sjt({"check", std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT"});
    EXPECT_EQ(clean.status, 0) << clean.err << "(is the demo_subject target built?)";
    EXPECT_EQ(clean.out, "");
}

// The demo as a newcomer meets it: built by sjt into AUTO.SJT, opened by the viewer at start.
TEST(SjtDemo, TheViewerShowsTheDemoFirstPage) {
    TempFolder folder;
    ASSERT_EQ(sjt({"build", demoPath(), "-o", folder.file("AUTO.SJT")}).status, 0);

    ViewerState state;
    state.workingFolder = folder.path;
    state.subjectName = "AUTO";
    ASSERT_TRUE(openConsole(state.console, false));
    ASSERT_TRUE(openSubject(state));
    const Screen& screen = state.console.screen;

    // Rows 3 to 22 are page 1's rows exactly as the source writes them.
    ParsedSource demo = parseSubjectSource(readFile(demoPath()));
    ASSERT_TRUE(demo.ok());
    const PageOutline& page1 = demo.source.pages.front().outline;
    ASSERT_EQ(page1.number, 1);
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE("text row " + std::to_string(row));
        std::string expected;
        std::string bytes = row <= static_cast<int>(page1.rows.size()) ? page1.rows[row - 1].text : "";
        bytes.resize(kTextWidth, ' ');
        for (char c : bytes) expected += cp437Glyph(static_cast<std::uint8_t>(c));
        EXPECT_EQ(rowText(screen, row + 2), expected);
    }
    std::string header = rowText(screen, 1);
    EXPECT_EQ(header.substr(0, 5), " AUTO");
    EXPECT_NE(header.find("Welcome to Quorin"), std::string::npos) << header;
    EXPECT_NE(header.find("Page:   1"), std::string::npos) << header;
    EXPECT_NE(rowText(screen, 24).find("[F1]-Prev page"), std::string::npos);
    closeSubjectFile(state);
    closeConsole(state.console);

    // The whole program on it: Enter alone takes the tour on to page 2; F10 ends the run normally.
    test::Journey tour = test::runJourney(folder.path, {kEnter});
    EXPECT_NE(tour.text().find("HOW PAGES WORK"), std::string::npos) << tour.text();
    EXPECT_EQ(tour.beeps, 0);
    EXPECT_EQ(test::runJourney(folder.path, {functionKey(10)}).result.end, RunEnd::Normal);
}

}  // namespace
}  // namespace quorin
