// What every entry of sjt's command table must hold for the parser, the help and the shells' scripts
// made from it to work: checked over the whole table, so a new entry is held to it too.
#include "sjt/commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

namespace sjt {
namespace {

bool isWord(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

std::size_t columns(const std::string& utf8Line) {
    std::size_t count = 0;
    for (unsigned char c : utf8Line) count += (c & 0xC0) != 0x80;
    return count;
}

TEST(SjtCommandTable, EveryEntryCanBeParsedShownAndCompleted) {
    std::set<std::string> names;
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        // Names go into the shells' scripts as case patterns and words, unquoted.
        EXPECT_TRUE(isWord(command.name, "abcdefghijklmnopqrstuvwxyz")) << command.name;
        EXPECT_TRUE(names.insert(command.name).second) << "a second " << command.name;
        ASSERT_NE(command.run, nullptr);
        EXPECT_EQ(commandNamed(command.name), &command);

        std::set<std::string> optionNames{"help"};
        std::set<char> letters{'h'};  // -h and --help are every command's
        for (const Option& option : command.options) {
            SCOPED_TRACE(option.name);
            EXPECT_TRUE(isWord(option.name, "abcdefghijklmnopqrstuvwxyz-")) << option.name;
            EXPECT_TRUE(optionNames.insert(option.name).second) << "--" << option.name << " is taken";
            if (option.letter) {
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(option.letter))) << option.letter;
                EXPECT_TRUE(letters.insert(option.letter).second) << "-" << option.letter << " is taken";
            }
            // "build needs -o NAME.SJT" names the argument.
            if (option.required) {
                EXPECT_NE(option.argument, nullptr);
            }
            EXPECT_NE(std::string(option.help), "");
            if (option.argument) {
                EXPECT_EQ(std::string(option.argument).find_first_of(" \t'"), std::string::npos);
            }
            // --color[=WHEN] has no letter (-cWHEN could not be told from -c), and is no flag.
            if (option.attachedOnly) {
                EXPECT_EQ(option.letter, 0);
                EXPECT_NE(option.argument, nullptr);
            }
            // The shells take the words as words: letters and digits, blanks between.
            if (option.choices) {
                EXPECT_TRUE(isWord(option.choices, "abcdefghijklmnopqrstuvwxyz0123456789 ")) << option.choices;
            }
        }
        // Operands are counted off from the front: those that must be there first, at most one that
        // repeats, and it comes last.
        bool optionalSeen = false;
        for (std::size_t i = 0; i < command.operands.size(); ++i) {
            const Operand& operand = command.operands[i];
            SCOPED_TRACE(operand.name);
            if (operand.count == Count::One) {
                EXPECT_FALSE(optionalSeen) << "a needed operand after an optional one";
            }
            if (operand.count != Count::One) optionalSeen = true;
            if (operand.count == Count::Many) {
                EXPECT_EQ(i + 1, command.operands.size()) << "a repeated operand not last";
            }
            if (operand.choices) {
                EXPECT_TRUE(isWord(operand.choices, "abcdefghijklmnopqrstuvwxyz0123456789 ")) << operand.choices;
            }
            // Only the first operand may be given by an option instead, and that option must exist.
            if (operand.absentWith) {
                EXPECT_EQ(i, 0u);
                EXPECT_TRUE(optionNames.contains(operand.absentWith)) << operand.absentWith;
            }
        }
        EXPECT_NE(std::string(command.summary), "");
    }
}

TEST(SjtCommandTable, HelpLinesFitEightyColumns) {
    std::vector<std::string> texts{mainHelp()};
    for (const Command& command : commands()) texts.push_back(commandHelp(command));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, text.find('\n')));
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(columns(line), 80u) << line;
            EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: '" << line << "'";
        }
    }
}

}  // namespace
}  // namespace sjt
