// sjt find --color=auto on a real terminal marks what matched, in grep's colours; on a pipe, and for
// a terminal that cannot show colours (TERM=dumb), it does not. (The marks themselves: SjtFind.)
#include <gtest/gtest.h>

#include "support/tmux.h"

namespace quorin {
namespace {

TEST(SjtFindOnATerminal, ColourAutoMarksMatchesOnlyWhereTheyShow) {
    const struct {
        const char* label;
        std::string tail;  // after the command
        std::string term;  // TERM=... before it, "" for the pane's own
        bool marked;
    } cases[] = {
        {"a terminal", "", "", true},
        {"a pipe", " | cat", "", false},
        {"TERM=dumb", "", "TERM=dumb ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TmuxSession session;
        const std::string line = c.term + test::shellQuote(SJT_BINARY) + " find --color=auto -m 1 Enter " +
                                 test::shellQuote(QUORIN_BUILD_DIR "/demo/AUTO.SJT") +
                                 c.tail + "; echo \"[status $?]\"";
        ASSERT_TRUE(test::startCommand(session, QUORIN_BUILD_DIR, line, 120, 10)) << session.error;
        ASSERT_TRUE(test::waitForText(session, "[status 0]")) << test::paneText(session);
        const std::string colours = test::paneColours(session);
        EXPECT_EQ(colours.find("\x1b[1m\x1b[31mEnter") != std::string::npos, c.marked) << colours;
        EXPECT_EQ(colours.find("\x1b[35m") != std::string::npos, c.marked) << colours;  // the file's name
    }
}

}  // namespace
}  // namespace quorin
