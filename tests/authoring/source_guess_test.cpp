#include "authoring/source_guess.h"

#include <gtest/gtest.h>

#include <string>

#include "authoring/subject_source.h"
#include "support/files.h"

namespace quorin {
namespace {

TEST(SourceGuess, SourcesAreToldFromSubjectFiles) {
    const std::string demo = test::readFile(test::demoSourcePath());
    ASSERT_FALSE(demo.empty());
    const std::string demoFile = buildSubject(demo).bytes.value();
    struct Case {
        std::string name;
        std::string bytes;
        bool source;
        bool builds = false;  // a whole source the compiler takes, so the guess must take it too
    };
    const Case cases[] = {
        {"the demo source", demo, true},
        {"comments and blank lines first", "# notes\n\n   \npage 1\n|x\n", true},
        {"a row first", "  |hello\n", true},
        {"an escaped row first", "\\|\\x07\n", true},
        // Statements sjt dump writes for odd files may come first in a source too.
        {"header integers first", "header-integers 3 -4\ntitle T\npage 1\n|x\n", true, true},
        {"faithful first", "faithful\nopening\n|x\n", true, true},
        {"the demo built", demoFile, false},
        {"an empty file", "", false},
        {"a title-like header with zero bytes", "title x" + std::string(300, '\0'), false},
        {"other text", "Dear reader,\npage 1 is here\n", false},
        {"only comments", "# nothing yet\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looksLikeSubjectSource(c.bytes), c.source) << c.name;
        if (c.builds) {
            EXPECT_TRUE(buildSubject(c.bytes).bytes) << c.name;
        }
    }
}

}  // namespace
}  // namespace quorin
