// sjt html over an archive on a real terminal: a counter of subjects while it works, and a line of
// what it did at the end; -q keeps it quiet. (Off a terminal there is none: site_export_test.)
#include <gtest/gtest.h>

#include "publish/archive_fixtures.h"
#include "support/tmux.h"

namespace quorin {
namespace {

TEST(SjtHtmlOnATerminal, CountsTheSubjectsUnlessQuiet) {
    const test::ArchiveOnDisk archive;
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "no -q");
        test::TmuxSession session;
        const std::string line = std::string("'") + SJT_BINARY + "' html archive -o site" + (quiet ? " -q" : "") +
                                 "; echo \"[status $?]\"";
        ASSERT_TRUE(test::startCommand(session, archive.folder.path, line, 100, 25)) << session.error;
        ASSERT_TRUE(test::waitForText(session, "[status 1]", 20000)) << test::paneText(session);
        const std::string pane = test::paneText(session);
        EXPECT_NE(pane.find("BAD.SJT is not a subject file"), std::string::npos) << pane;
        // The counter counts the files named .SJT as they are read, those that are none too.
        EXPECT_EQ(pane.find("sjt html: 6/6 subject files") != std::string::npos, !quiet) << pane;
        EXPECT_EQ(pane.find("sjt html: 4 subjects in site, ") != std::string::npos, !quiet) << pane;
    }
}

}  // namespace
}  // namespace quorin
