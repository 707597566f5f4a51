// The manual pages as built for installing: clean under a linter made for manual pages and under man,
// within 80 columns, and in step with the program (every sjt command described) and the change log.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempFolder;

const std::vector<std::string> kPages = {"quorin.1", "sjt.1", "sjt.5", "sjs.5"};

std::string pagePath(const std::string& page) { return std::string(QUORIN_BUILD_DIR) + "/man/" + page; }

std::size_t columns(const std::string& utf8Line) {
    std::size_t count = 0;
    for (unsigned char c : utf8Line) count += (c & 0xC0) != 0x80;
    return count;
}

TEST(ManualPages, PassTheLinterAndManShowsThemWithinEightyColumns) {
    for (const std::string& page : kPages) {
        SCOPED_TRACE(page);
        const std::string path = pagePath(page);
        ASSERT_FALSE(readFile(path).empty()) << path << " was not made by the build";
        int status = -1;
        // Every level, style remarks included; mandoc missing fails here too (status 127).
        EXPECT_EQ(runCommand("mandoc -T lint -W style " + shellQuote(path) + " 2>&1", &status), "");
        EXPECT_EQ(status, 0);

        TempFolder capture;
        const std::string shown = runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                                 shellQuote(path) + " 2>" + shellQuote(capture.file("err")),
                                             &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(capture.file("err")), "");
        EXPECT_NE(shown.find("NAME"), std::string::npos) << shown;
        std::istringstream lines(shown);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(columns(line), 80u) << line;
    }
}

// Each command that `sjt --help` lists has its own section in sjt(1).
TEST(ManualPages, SjtPageDescribesEveryCommandTheToolOffers) {
    const std::string page = readFile(pagePath("sjt.1"));
    std::istringstream help(runCommand(shellQuote(SJT_BINARY) + " --help"));
    bool inCommands = false;
    std::vector<std::string> commands;
    for (std::string line; std::getline(help, line);) {
        if (line == "commands:") {
            inCommands = true;
        } else if (inCommands && line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
            const std::string command = line.substr(2, line.find(' ', 2) - 2);
            EXPECT_NE(page.find(".SS \"" + command + " "), std::string::npos) << "sjt " << command;
            commands.push_back(command);
        } else if (inCommands && line.empty()) {
            inCommands = false;
        }
    }
    EXPECT_NE(std::find(commands.begin(), commands.end(), "build"), commands.end()) << "no commands in sjt --help";
}

// The version of project() is the one the pages show and the newest entry of the change log.
TEST(ManualPages, CarryTheVersionTheChangeLogStartsWith) {
    for (const std::string& page : kPages) {
        const std::string text = readFile(pagePath(page));
        EXPECT_NE(text.substr(0, text.find('\n')).find("\"Quorin " QUORIN_VERSION "\""), std::string::npos) << page;
    }
    const std::string changes = readFile(std::string(QUORIN_SOURCE_DIR) + "/CHANGELOG.md");
    const std::size_t newest = changes.find("\n## ");
    ASSERT_NE(newest, std::string::npos);
    EXPECT_EQ(changes.substr(newest + 4, changes.find(' ', newest + 4) - newest - 4), QUORIN_VERSION);
}

}  // namespace
}  // namespace quorin
