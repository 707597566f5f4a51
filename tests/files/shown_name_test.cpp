#include "files/shown_name.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ShownName, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"AUTO.SJT", "AUTO.SJT"},
        {"a b/c:d\\x1B.SJT", "a b/c:d\\x1B.SJT"},  // a backslash is itself: shown twice, the same
        {"caf\xC3\xA9 \xE2\x9D\x84 \xF0\x9F\x93\x9A", "caf\xC3\xA9 \xE2\x9D\x84 \xF0\x9F\x93\x9A"},
        {"\x1B[2J\x1B]0;title\x07X", "\\x1B[2J\\x1B]0;title\\x07X"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\rfeed\ftab\tdel\x7F", "line\\x0Abreak\\x0Dfeed\\x0Ctab\\x09del\\x7F"},
        {"csi \x9B" "2J, c1 \x80\x9F", "csi \\x9B2J, c1 \\x80\\x9F"},              // C1 bytes alone
        {"utf8 csi \xC2\x9B" "2J \xC2\x85", "utf8 csi \\xC2\\x9B2J \\xC2\\x85"},   // C1 as UTF-8
        {"nbsp \xC2\xA0 ok", "nbsp \xC2\xA0 ok"},                                  // the first after C1
        {"bad \xFF \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "bad \\xFF \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
        {"cut \xE2\x9D", "cut \\xE2\\x9D"},
        {"lone \xA9", "lone \\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shownName(c.name), c.shown);
        EXPECT_EQ(shownName(c.shown), c.shown);
    }
}

}  // namespace
}  // namespace quorin
