#include "publish/site_page.h"

#include <gtest/gtest.h>

#include <random>

#include "publish/web_text.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

// What the export writes of a site's pages, the module reads back whole.
TEST(SiteIndex, ReadsBackWhatTheExportWrites) {
    SiteIndex index;
    index.oneIsOpening = true;
    index.headings = {{-32768, "The lowest"}, {-7, ""}, {1, "QUORIN \xE2\x80\x94 a page viewer"}, {32767, "Caf\xC3\xA9"}};
    SiteIndex back;
    ASSERT_TRUE(readSiteIndex(siteIndexText(index), back));
    EXPECT_EQ(back.headings, index.headings);
    EXPECT_TRUE(back.oneIsOpening);
    EXPECT_EQ(back.nameOf(-7), "Page -7");
    EXPECT_EQ(sitePageFile(back, 1), "index.html");
    EXPECT_EQ(sitePageFile(back, -7), "page-7.html");

    for (const char* bad : {"", "opening", "maybe\n", "apart\n12 no tab\n", "apart\n0\tzero\n", "apart\n40000\tbig\n",
                            "apart\n-\tsign\n", "apart\n1x\tletter\n", "apart\n3\tno line end"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(readSiteIndex(bad, back));
    }
}

// A file's bytes in a script: JavaScript reads back every byte as it was, zeros before digits, quotes,
// backslashes and line ends included.
TEST(WebText, AByteStringReadsBackInJavaScriptAsTheBytes) {
    std::string bytes = std::string("\0" "1\0" "9\0a\"\\\n\r\x7f\x80\xff", 14);
    std::mt19937 draw(29);
    for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(draw() % 256);
    test::TempFolder work;
    test::writeFile(work.file("bytes.js"), "'use strict';\nconst s = " + jsByteString(bytes) +
                                               ";\nprocess.stdout.write(Buffer.from(Array.from(s, (c) => c.charCodeAt(0))));\n");
    int status = -1;
    const std::string read = test::runCommand("node " + test::shellQuote(work.file("bytes.js")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, bytes);
}

}  // namespace
}  // namespace quorin
