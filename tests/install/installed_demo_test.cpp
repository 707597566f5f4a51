// The paths the built sjt and demo name (the repository's), and the installed demo's source, made
// from examples/demo.sjs by cmake/installed_demo.cmake with the build's own table of paths under a
// given prefix: it builds, and each path it names is whole where its row has room and cut from the
// front to ".../" where it has not. (The installed programs are run in install_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <utility>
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

const std::string kPathsFile = std::string(QUORIN_BUILD_DIR) + "/installed/paths.cmake";

// A table of paths (a CMake list in quotes) with each path under `from` moved under `to`. Each one is
// replaced once, where it starts, so `to` may be `from` itself or begin with it.
std::string movedPrefix(std::string paths, const std::string& from, const std::string& to) {
    const std::string under = from + "/";
    for (std::size_t at = paths.find(under); at != std::string::npos; at = paths.find(under, at)) {
        if (at > 0 && (paths[at - 1] == '"' || paths[at - 1] == ';')) {
            paths.replace(at, under.size(), to + "/");
            at += to.size() + 1;
        } else {
            at += under.size();
        }
    }
    return paths;
}

// The build's table of paths moved from its configured prefix to `prefix`.
std::string pathsUnder(const std::string& prefix) { return movedPrefix(readFile(kPathsFile), QUORIN_INSTALL_PREFIX, prefix); }

// Whatever prefix the build was configured with, the table moves to any other, to one that holds it,
// and to the same one.
TEST(InstalledDemo, ItsTableOfPathsMovesFromAnyPrefixToAnother) {
    auto table = [](const std::string& prefix) {
        return "set(QUORIN_PATH_PAIRS \"build/sjt;" + prefix + "/bin/sjt;README.md;" + prefix +
               "/share/doc/quorin/README.md;x" + prefix + "/y\")\n";
    };
    const std::pair<std::string, std::string> cases[] = {
        {"/usr", "/usr"}, {"/usr", "/usr/local"}, {"/usr/local", "/usr"}, {"/opt/q", "/home/u/.local"},
        {"/opt/q", "/opt/q/q"}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from + " to " + to);
        std::string expected = table(to);
        expected.replace(expected.rfind("x" + to), to.size() + 1, "x" + from);  // not a path of the table
        EXPECT_EQ(movedPrefix(table(from), from, to), expected);
    }
    EXPECT_EQ(pathsUnder(QUORIN_INSTALL_PREFIX), readFile(kPathsFile));
}

TEST(BuildTreePaths, TheBuiltSjtAndDemoNameTheRepositorysFiles) {
    const std::string help = runCommand(shellQuote(SJT_BINARY) + " --help");
    EXPECT_NE(help.find("\ndocs/subject-format.md.\n"), std::string::npos) << help;
    const std::string pages =
        runCommand(shellQuote(SJT_BINARY) + " text " + shellQuote(std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT"));
    for (const char* row : {"and all. Then:  build/sjt build mine.sjs -o AUTO.SJT", "This demo is examples/demo.sjs.",
                            "More in README.md."})
        EXPECT_NE(pages.find(row), std::string::npos) << row;
}

TEST(InstalledDemo, NamesItsPathsWholeWhereTheyFitAndCutFromTheFrontWhereNot) {
    const std::string longPrefix = "/home/" + std::string(60, 'x');
    struct Case {
        std::string prefix;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"/usr",
         {"and all. Then:  /usr/bin/sjt build mine.sjs -o AUTO.SJT",
          "This demo is /usr/share/quorin/demo/demo.sjs.", "More in /usr/share/doc/quorin/README.md."}},
        {longPrefix,
         {"and all. Then:  .../bin/sjt build mine.sjs -o AUTO.SJT",
          "This demo is .../share/quorin/demo/demo.sjs.", "More in .../share/doc/quorin/README.md."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        TempFolder work;
        ASSERT_FALSE(pathsUnder(c.prefix).empty());
        test::writeFile(work.file("paths.cmake"), pathsUnder(c.prefix));
        int status = -1;
        const std::string made = runCommand(
            "cmake -DSOURCE=" + shellQuote(test::demoSourcePath()) + " -DOUTPUT=" + shellQuote(work.file("demo.sjs")) +
                " -DPATHS=" + shellQuote(work.file("paths.cmake")) + " -P " +
                shellQuote(std::string(QUORIN_SOURCE_DIR) + "/cmake/installed_demo.cmake") + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << made;
        const std::string built = runCommand(shellQuote(SJT_BINARY) + " build " + shellQuote(work.file("demo.sjs")) +
                                                 " -o " + shellQuote(work.file("AUTO.SJT")) + " 2>&1",
                                             &status);
        ASSERT_EQ(status, 0) << built;
        const std::string pages = runCommand(shellQuote(SJT_BINARY) + " text " + shellQuote(work.file("AUTO.SJT")));
        for (const std::string& row : c.shown) EXPECT_NE(pages.find(row), std::string::npos) << row;
        EXPECT_EQ(pages.find("examples/"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorin
