#include "files/shown_name.h"

#include <gtest/gtest.h>

#include "support/tmux.h"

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

TEST(ShownName, JsonTextTakesTheReplacementCharacterForEachBadByte) {
    const struct {
        std::string text, replaced;
    } cases[] = {
        {"caf\xC3\xA9 \x1B\n ok", "caf\xC3\xA9 \x1B\n ok"},  // well-formed: controls are JSON's to escape
        {"caf\xE9.SJT", "caf\xEF\xBF\xBD.SJT"},
        {"bad \xFF\xC0\xAF", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x9D", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shownName(c.text));
        EXPECT_EQ(withReplacementCharacters(c.text), c.replaced);
        EXPECT_EQ(withReplacementCharacters(c.replaced), c.replaced);
    }
}

// A name in a command the user is told to run: the shell reads the word back as the name itself (the
// same file, for a name given as ./NAME), and the word stands bare where it can.
TEST(CommandWord, TheShellReadsTheNameBack) {
    const struct {
        std::string name, word;
    } cases[] = {
        {"guide.sjs", "guide.sjs"},
        {"notes/Kitchen-2,v1+x@host:a%b.sjs", "notes/Kitchen-2,v1+x@host:a%b.sjs"},
        {"caf\xC3\xA9.sjs", "caf\xC3\xA9.sjs"},
        {"my guide.sjs", "'my guide.sjs'"},
        {"it's.sjs", "'it'\\''s.sjs'"},
        {"$HOME;rm -rf *`x`\"\\!.sjs", "'$HOME;rm -rf *`x`\"\\!.sjs'"},
        {"~user", "'~user'"},
        {"=cmd", "'=cmd'"},
        {"-guide.sjs", "./-guide.sjs"},
        {"-my guide.sjs", "'./-my guide.sjs'"},
        {"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandWord(c.name), c.word);
        for (const char* shell : {"sh", "bash", "zsh"}) {
            const std::string back = test::runCommand(std::string(shell) + " -c " + test::shellQuote("printf %s " + c.word));
            EXPECT_EQ(back, c.name.starts_with('-') ? "./" + c.name : c.name) << shell;
        }
    }
}

}  // namespace
}  // namespace quorin
