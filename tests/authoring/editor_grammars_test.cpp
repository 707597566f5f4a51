// The editors' grammars the build makes (build/editors), run in the editors' own engines: Vim headless
// and vscode-textmate with vscode-oniguruma in Node. Each gives every word of the compiler's table
// its colour where the compiler reads it as that word, and none where it is text.
#include "authoring/editor_grammars.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "authoring/source_keywords.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::readFile;
using test::TempFolder;

// What a position in a source can be, as far as colouring goes. Each kind needs an entry in
// kNames, because the tests look it up with at(), which throws for a missing one.
enum class Kind { Statement, DumpStatement, Arrow, At, SpaceKey, Key, Number, TitleText, Comment, RowMark, Row,
                  EscapedRowMark, Escape, Unknown };

// The names one kind must get from the two engines. Vim's group is compared for equality, while
// the TextMate scope only has to be among those that enclose the position.
struct KindNames {
    const char* vimGroup;   // "" for none
    const char* scope;      // the TextMate scope the position lies in
};

const std::map<Kind, KindNames> kNames = {
    {Kind::Statement, {"sjsStatement", "keyword.other.statement.sjs"}},
    {Kind::DumpStatement, {"sjsDumpStatement", "keyword.other.statement.dump.sjs"}},
    {Kind::Arrow, {"sjsArrow", "keyword.operator.arrow.sjs"}},
    {Kind::At, {"sjsAt", "keyword.other.at.sjs"}},
    {Kind::SpaceKey, {"sjsSpaceKey", "constant.language.space-key.sjs"}},
    {Kind::Key, {"sjsKey", "constant.character.key.sjs"}},
    {Kind::Number, {"sjsNumber", "constant.numeric.sjs"}},
    {Kind::TitleText, {"sjsTitleText", "string.unquoted.title.sjs"}},
    {Kind::Comment, {"sjsComment", "comment.line.number-sign.sjs"}},
    {Kind::RowMark, {"sjsRowMark", "punctuation.definition.row.sjs"}},
    {Kind::Row, {"sjsRow", "string.unquoted.row.sjs"}},
    {Kind::EscapedRowMark, {"sjsEscapedRowMark", "punctuation.definition.row.escaped.sjs"}},
    {Kind::Escape, {"sjsEscape", "constant.character.escape.sjs"}},
    {Kind::Unknown, {"", "invalid.illegal.unknown-statement.sjs"}},
};

// Every word of the language where a source can hold it, and its look-alikes inside rows and comments.
const std::string kEveryWord =
    "# every word of the language, as sjt dump could write it\n"
    "title The title 2\n"
    "header-integers 3 -4\n"
    "faithful\n"
    "opening\n"
    "|page 1 in a row is text\n"
    "page 1\n"
    "default 2\n"
    "previous 1\n"
    "response 12 40\n"
    "choice 1 -> 2\n"
    "choice space -> 2\n"
    "   |choice 1 -> 2 is text too\n"
    "skip 2\n"
    "\\|escaped \\x07*3 and \\\\\n"
    "  # title in an indented comment\n"
    "page 2\n"
    "|two\n"
    "page 3 at -5\n"
    "pages 4\n";

// One position to ask the engines about. The word is there for failure messages and for the check
// that the fixture is complete; the engines are given only line and byte.
struct Expected {
    int line;
    int byte;  // from 1, as Vim counts columns
    Kind kind;
    std::string word;
};

// True for an optional sign followed by at least one digit and nothing else: "-4" and "12" pass,
// while "-", "" and "12a" do not.
bool isInteger(const std::string& token) {
    std::size_t start = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
    return token.size() > start && token.find_first_not_of("0123456789", start) == std::string::npos;
}

// What the compiler reads at each place that matters, from the language's table: the first word of a
// line (or its mark), then its arguments.
std::vector<Expected> expectedKinds(const std::string& text) {
    // Splits each line into words at spaces and tabs, lets the first word decide what the line is,
    // and then gives the other words their kinds from their place. A word that fits no rule gets
    // no entry, so the engines are not asked about it.
    std::vector<Expected> expected;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::vector<std::pair<std::string, int>> tokens;  // text and byte column
        for (std::size_t at = 0; at < line.size();) {
            // Finding nothing here means only blanks are left. For the last word of a line
            // find_first_of gives npos, which std::min turns into the line's length. In "  #
            // title" the words start at bytes 3 and 5.
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
            tokens.push_back({line.substr(at, end - at), static_cast<int>(at) + 1});
            at = end;
        }
        if (tokens.empty()) continue;
        auto add = [&](std::size_t token, Kind kind) { expected.push_back({number, tokens[token].second, kind, tokens[token].first}); };
        const std::string& first = tokens[0].first;
        const int column = tokens[0].second;
        if (first[0] == kCommentMark) {
            add(0, Kind::Comment);
            // The second word is checked too, because a comment such as "# title in ..." has a
            // statement's word there that must stay comment text.
            if (tokens.size() > 1) add(1, Kind::Comment);
        } else if (first.rfind(std::string(kEscapedRowMark), 0) == 0) {
            add(0, Kind::EscapedRowMark);
            // The column counts from 1 and find from 0, so column + 1 is the index just past the
            // two-byte mark. In the fixture's escaped row the mark is at byte 1 and find returns
            // 10, so the escape is expected at byte 11.
            const std::size_t escape = line.find("\\x", column + 1);
            if (escape != std::string::npos) expected.push_back({number, static_cast<int>(escape) + 1, Kind::Escape, "\\x"});
        } else if (first.rfind(std::string(kRowMark), 0) == 0) {
            add(0, Kind::RowMark);
            for (std::size_t t = 1; t < tokens.size(); ++t) add(t, Kind::Row);
            // Text that touches the mark is part of the first word, so it gets its own position
            // one byte further on: in "|page 1" the mark is byte 1 and "page" is byte 2. A mark
            // standing alone has no such text.
            if (first.size() > kRowMark.size()) expected.push_back({number, column + 1, Kind::Row, first.substr(1)});
        } else if (const std::optional<Statement> statement = statementNamed(first)) {
            // Reached only when the line is neither a comment nor a row, so a word such as "page"
            // counts as a statement only at the start of a line.
            bool dump = false;
            for (const StatementWord& entry : kStatementWords)
                if (entry.statement == *statement) dump = entry.use == StatementUse::Dump;
            add(0, dump ? Kind::DumpStatement : Kind::Statement);
            for (std::size_t t = 1; t < tokens.size(); ++t) {
                const std::string& word = tokens[t].first;
                // The order of these tests matters, since a digit is not always a number. In
                // "title The title 2" the 2 is title text, and in "choice 1 -> 2" the first digit
                // is a key and only the last one a number. In "page 3 at -5" both integers are
                // numbers and the word between them is matched by its place.
                if (*statement == Statement::Title) add(t, Kind::TitleText);
                else if (*statement == Statement::Choice && t == 1) add(t, word == kSpaceKeyWord ? Kind::SpaceKey : Kind::Key);
                else if (*statement == Statement::Choice && t == 2 && word == kChoiceArrow) add(t, Kind::Arrow);
                else if (*statement == Statement::Page && t == 2 && word == kPageAtWord) add(t, Kind::At);
                else if (isInteger(word)) add(t, Kind::Number);
            }
        } else {
            add(0, Kind::Unknown);
        }
    }
    return expected;
}

std::string positionsText(const std::vector<Expected>& expected) {
    std::string out;
    for (const Expected& e : expected) out += std::to_string(e.line) + " " + std::to_string(e.byte) + "\n";
    return out;
}

// "LINE BYTE rest" lines as a map from the position to the rest.
std::map<std::pair<int, int>, std::string> readPositions(const std::string& text) {
    std::map<std::pair<int, int>, std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int number = 0, byte = 0;
        // A line that does not start with two integers is skipped. If a position comes twice, the
        // later line wins.
        if (!(fields >> number >> byte)) continue;
        std::string rest;
        std::getline(fields, rest);
        // The rest starts with the blank that separates it from the byte, which is cut off.
        // Further blanks stay, since a TextMate answer lists several scopes. An empty rest means
        // the engine named nothing there.
        found[{number, byte}] = rest.empty() ? "" : rest.substr(1);
    }
    return found;
}

struct Fixture {
    std::string name;
    std::string text;
};

// A real source and a made one that covers every word. The .sjs extension matters, because Vim
// recognises the file type from the name.
std::vector<Fixture> fixtures() { return {{"demo.sjs", readFile(test::demoSourcePath())}, {"every-word.sjs", kEveryWord}}; }

const std::string kEditors = std::string(QUORIN_BUILD_DIR) + "/editors";

TEST(EditorGrammars, TheFixtureHoldsEveryWordOfTheLanguage) {
    std::set<std::string> words;
    for (const Expected& e : expectedKinds(kEveryWord)) words.insert(e.word);
    // A word added to the compiler's table fails here until kEveryWord has it, so the engine tests
    // cannot pass over it in silence.
    for (const StatementWord& entry : kStatementWords) EXPECT_TRUE(words.count(std::string(entry.word))) << entry.word;
    for (std::string_view word : {kChoiceArrow, kPageAtWord, kSpaceKeyWord}) EXPECT_TRUE(words.count(std::string(word))) << word;
}

TEST(EditorGrammars, VimGivesEveryWordItsGroup) {
    ASSERT_EQ(test::runCapturing({"sh", "-c", "command -v vim"}).status, 0) << "vim is not installed (apt-get install vim)";
    TempFolder work;
    // Writes the file type on the first line, then each position followed by the name of its
    // syntax group. The name is taken before links to highlight groups are followed, so it is the
    // grammar's own. A position without a group ends in a blank.
    test::writeFile(work.file("read.vim"),
                    "let out = [&filetype]\n"
                    "for pos in readfile($POSITIONS)\n"
                    "  let [l, c] = split(pos)\n"
                    "  call add(out, pos . ' ' . synIDattr(synID(str2nr(l), str2nr(c), 1), 'name'))\n"
                    "endfor\n"
                    "call writefile(out, $RESULT)\n"
                    "qa!\n");
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::vector<Expected> expected = expectedKinds(fixture.text);
        test::writeFile(work.file(fixture.name), fixture.text);
        test::writeFile(work.file("positions"), positionsText(expected));
        // The options keep the user's vimrc, viminfo and swap files out of the run. The order of
        // the commands matters: the build's folder joins the runtime path before file types are
        // switched on, the file is opened after that so that detection sees it, and read.vim runs
        // last.
        const test::CapturedRun vim = test::runCapturing(
            {"env", "POSITIONS=" + work.file("positions"), "RESULT=" + work.file("result"), "vim", "-Nu", "NONE", "-i",
             "NONE", "-n", "-es", "--cmd", "set rtp^=" + kEditors + "/vim", "-c", "filetype on", "-c", "syntax on", "-c",
             "edit " + work.file(fixture.name), "-S", work.file("read.vim")});
        ASSERT_EQ(vim.status, 0) << vim.err;
        const std::string result = readFile(work.file("result"));
        // The first four bytes are the file type line. It has to be cut off before the positions
        // are read.
        ASSERT_EQ(result.substr(0, 4), "sjs\n") << "ftdetect did not make it an sjs file: " << result;
        const auto groups = readPositions(result.substr(4));
        for (const Expected& e : expected) {
            const auto found = groups.find({e.line, e.byte});
            ASSERT_NE(found, groups.end()) << "line " << e.line;
            // An unknown word expects the empty group, so Vim must leave it uncoloured.
            EXPECT_EQ(found->second, kNames.at(e.kind).vimGroup) << "line " << e.line << ", byte " << e.byte << ": " << e.word;
        }
    }
}

TEST(EditorGrammars, TextMateGivesEveryWordItsScope) {
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/web/grammar_scopes.mjs";
    TempFolder work;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::vector<Expected> expected = expectedKinds(fixture.text);
        test::writeFile(work.file(fixture.name), fixture.text);
        test::writeFile(work.file("positions"), positionsText(expected));
        const test::CapturedRun node = test::runCapturing(
            {"node", script, kEditors + "/sjs.tmLanguage.json", work.file(fixture.name), work.file("positions")});
        // The status is asserted before the output is read, so a missing Node or module is
        // reported as such and not as missing positions.
        ASSERT_EQ(node.status, 0) << node.err << "(are node and tests/web/node_modules there? make setup)";
        const auto scopes = readPositions(node.out);
        for (const Expected& e : expected) {
            const auto found = scopes.find({e.line, e.byte});
            ASSERT_NE(found, scopes.end()) << "line " << e.line;
            const std::string wanted = kNames.at(e.kind).scope;
            // Blanks around both sides make this a search for a whole scope name, so a longer name
            // that merely contains the wanted one does not count.
            EXPECT_NE((" " + found->second + " ").find(" " + wanted + " "), std::string::npos)
                << "line " << e.line << ", byte " << e.byte << ": " << e.word << " has " << found->second;
            // A prefix test: rfind from position 0 can match only at the start. The grammar's root
            // scope has to come first in every answer.
            EXPECT_EQ(found->second.rfind("source.sjs", 0), 0u) << found->second;
        }
    }
}

TEST(EditorGrammars, TemplatesNameOnlyWordsTheTableHas) {
    // The stray @ of Vim's look-behind and the one in "a@b" must come through unchanged, and the
    // first must not hide the @ARROW@ after it. The list has only the words an author writes, so
    // faithful, opening, pages and header-integers are absent.
    const FilledGrammar vim = fillGrammarTemplate("/\\%(@AUTHOR_STATEMENTS@\\)\\@<=x/ @ARROW@ a@b", GrammarDialect::Vim);
    EXPECT_EQ(vim.error, "");
    EXPECT_EQ(vim.text, "/\\%(title\\|page\\|default\\|previous\\|response\\|choice\\|skip\\)\\@<=x/ -> a@b");
    // In JSON, the escaped row's mark is a backslash and a bar, each escaped for Oniguruma.
    EXPECT_EQ(fillGrammarTemplate("\"@ESCAPED_ROW_MARK@\"", GrammarDialect::TextMate).text, "\"\\\\\\\\\\\\|\"");
    EXPECT_EQ(fillGrammarTemplate("@KEYWORDS@", GrammarDialect::Vim).error, "unknown name @KEYWORDS@");
}

}  // namespace
}  // namespace quorin
