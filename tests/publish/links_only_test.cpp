// A machine without Emscripten: sjt builds all the same, the configure step and sjt html each say
// plainly that the sites will be links only, and such a site's pages are whole but for the viewer:
// no viewer.js, no script to answer keys, no bar of keys that could do nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "publish/publish_fixtures.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempFolder;

TEST(LinksOnly, WithoutEmscriptenSjtBuildsAndSaysItsSitesAnswerNoKeys) {
    TempFolder work;
    const std::string build = work.file("build");
    int status = -1;
    // em++ named as missing, as on a machine without the package.
    const std::string configured =
        runCommand("cmake -S " + shellQuote(QUORIN_SOURCE_DIR) + " -B " + shellQuote(build) +
                       " -DBUILD_TESTING=OFF -DQUORIN_EMXX=QUORIN_EMXX-NOTFOUND 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << configured;
    EXPECT_NE(configured.find("Emscripten (em++) not found: sjt html's sites will be links only"), std::string::npos)
        << configured;
    const std::string built = runCommand("cmake --build " + shellQuote(build) + " -j 8 --target sjt 2>&1", &status);
    ASSERT_EQ(status, 0) << built;
    EXPECT_FALSE(fs::exists(build + "/viewer-module")) << "the viewer was built without Emscripten?";

    const std::string site = work.file("site");
    const std::string said = runCommand(shellQuote(build + "/sjt") + " html " + shellQuote(test::demoSubjectPath()) +
                                            " -o " + shellQuote(site) + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "sjt html: this sjt was built without Emscripten, so the site is links only: its pages show "
                    "each screen but answer no keys\n");
    EXPECT_FALSE(fs::exists(site + "/viewer.js"));
    EXPECT_FALSE(fs::exists(site + "/screen.js"));
    EXPECT_FALSE(fs::exists(site + "/subject.js"));
    const std::string page = readFile(site + "/page6.html");
    EXPECT_NE(page.find("<pre aria-hidden=\"true\">"), std::string::npos);
    EXPECT_NE(page.find("<nav class=\"menu\""), std::string::npos);
    EXPECT_EQ(page.find("<script src=\"screen.js\""), std::string::npos);
    EXPECT_EQ(page.find("class=\"keys\""), std::string::npos);
}

}  // namespace
}  // namespace quorin
