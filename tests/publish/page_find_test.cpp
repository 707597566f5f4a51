// Patterns held against grep -E itself (GNU grep in a UTF-8 locale) on the same rows: the demo's and
// the odd subjects' screens, rows made to catch the syntax's corners, and every glyph a page can show.
#include "publish/page_find.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "console/cp437.h"
#include "console/screen.h"
#include "publish/page_text.h"
#include "publish/publish_fixtures.h"
#include "support/captured_run.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;

std::vector<std::string> screenRows(const std::string& path) {
    PublishedSubject subject;
    EXPECT_EQ(openPublished(path, {}, subject).error, "");
    std::vector<std::string> rows;
    for (std::size_t index : exportedPages(subject)) {
        const PageScreen page = pageScreen(subject, index);
        for (int row = 1; row <= kRows; ++row) {
            std::string text = rowText(page.screen, row);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
    }
    return rows;
}

// Rows that the pages' own text rarely holds.
const std::vector<std::string> kCornerRows = {
    "a{",  "{1",    "a{1",     "a{1,2", "ab",        "aab",       "aaaa",    "*a",     "a*",     "^*",
    "+a",  "|x",    "abc]",    "a\\b",  "[x",        "a{,x}",     "a{-1}",   "a{x}",   "{1}a",   "ba",
    "d",   "-",     "x)",      "(x",    "Café crème", "ÉCOLE école", "Ñandú", "αβγ ΣΦΩ", "½ ¼ ² ⁿ", "░▒▓█ ║═╬",
    "   ", "a b  c", "F1 F10", "e.g.",  "the other",   "Quorin",   "\u00a0nbsp", "tab\\t", "ab ab", "",
};

struct Compared {
    std::string file;
    std::vector<std::string> rows;
};

// The rows in a file of their own, one a line, for grep.
Compared rowsForGrep(const TempFolder& folder) {
    Compared compared{folder.file("rows.txt"), screenRows(test::demoSubjectPath())};
    TempFolder odd;
    for (const test::OddSubject& subject : test::oddSubjects()) {
        test::writeFile(odd.file("AUTO.SJT"), subject.bytes);
        for (std::string& row : screenRows(odd.file("AUTO.SJT"))) compared.rows.push_back(row);
    }
    compared.rows.insert(compared.rows.end(), kCornerRows.begin(), kCornerRows.end());
    std::string text;
    for (const std::string& row : compared.rows) text += row + "\n";
    test::writeFile(compared.file, text);
    return compared;
}

// grep -E with the same options, and `extra` ("-o": the matched parts alone); its status and what it
// printed of each line, by number (from 1).
std::pair<int, std::map<std::size_t, std::vector<std::string>>> grepRun(const std::string& pattern,
                                                                        const RowPatternOptions& options,
                                                                        const std::string& file,
                                                                        const std::string& extra = "") {
    std::vector<std::string> words{"env", "LC_ALL=C.UTF-8", "grep", "-nE"};
    if (options.ignoreCase) words.push_back("-i");
    if (options.wholeWords) words.push_back("-w");
    if (options.wholeRows) words.push_back("-x");
    if (!extra.empty()) words.push_back(extra);
    words.insert(words.end(), {"--", pattern, file});
    test::CapturedRun run = test::runCapturing(words);
    std::map<std::size_t, std::vector<std::string>> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const std::size_t colon = line.find(':');
        lines[std::stoul(line.substr(0, colon))].push_back(line.substr(colon + 1));
    }
    return {run.status, lines};
}

// grep -E's status and the numbers (from 1) of the lines it matched.
std::pair<int, std::set<std::size_t>> grepLines(const std::string& pattern, const RowPatternOptions& options,
                                                const std::string& file) {
    auto [status, lines] = grepRun(pattern, options, file);
    std::set<std::size_t> numbers;
    for (const auto& [number, text] : lines) numbers.insert(number);
    return {status, numbers};
}

// The rows where what this matcher marks differs from what grep -o prints, "" when none do.
std::string markDifferences(const RowPattern& pattern, const std::vector<std::string>& rows,
                            const std::map<std::size_t, std::vector<std::string>>& grepParts) {
    std::string shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> ours;
        for (const auto& [first, last] : matchedParts(pattern, rows[i])) ours.push_back(rows[i].substr(first, last - first));
        const auto theirs = grepParts.find(i + 1);
        if (ours != (theirs == grepParts.end() ? std::vector<std::string>{} : theirs->second)) {
            shown += std::to_string(i + 1) + ":" + rows[i] + ": marks";
            for (const std::string& part : ours) shown += " [" + part + "]";
            shown += "\n";
        }
    }
    return shown;
}

// The rows where this matcher and grep differ, each with its line number, "" when none do.
std::string differences(const RowPattern& pattern, const std::vector<std::string>& rows,
                        const std::set<std::size_t>& grepMatched) {
    std::string shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool ours = rowMatches(pattern, rows[i]);
        if (ours != (grepMatched.count(i + 1) > 0))
            shown += (ours ? "only this matcher: " : "only grep: ") + std::to_string(i + 1) + ":" + rows[i] + "\n";
    }
    return shown;
}

TEST(PageFind, MatchesTheRowsGrepMatches) {
    ASSERT_EQ(test::runCapturing({"env", "LC_ALL=C.UTF-8", "grep", "-E", "x"}, {.input = "/dev/null"}).status, 1)
        << "GNU grep is needed";
    TempFolder folder;
    const Compared compared = rowsForGrep(folder);
    struct Case {
        std::string pattern;
        bool ignoreCase = false;
        bool wholeWords = false;
        bool wholeRows = false;
    };
    // Where GNU grep -o prints parts that its own choice of lines contradicts ("1}a" of a row it
    // takes for {1}a's "a"), or no part where -w takes an empty match: only the rows are compared.
    const std::set<std::string> oddParts = {"^*a", "b$*", "{1", "{1}a", "-w a*", "-w x?"};
    const Case cases[] = {
        // What a backtracking matcher takes minutes over.
        {"(a*)*c"}, {"([A-Za-z]+ *)*!"}, {"(.*)*X"}, {"((a|aa)+)+b"},
        // Anchors, also repeated and in the middle.
        {"^ "}, {"^$"}, {"e$"}, {"a^b"}, {"^*a"}, {"^+P"}, {"b$*"}, {"\\`P"}, {"e\\'"},
        // Brackets: ']' first, a backslash is itself, '-' at an end, classes mixed with characters.
        {"[]a]"}, {"[^]a ]c"}, {"[\\]"}, {"[a-]"}, {"[-a]x"}, {"[[.-.]]"}, {"[[=e=]]"}, {"[[.a.]-c]{2}"},
        {"[[:digit:][:upper:]]{2}"}, {"[^[:alnum:] ]"}, {"[[:alpha:]]+ [[:alpha:]]+"},
        // Intervals, and grep's '{' that starts none.
        {"a{"}, {"{1"}, {"a{1"}, {"a{1,2"}, {"a{,2}b"}, {"a{1,}"}, {"e{2}"}, {"(ab){1}{2}"}, {"[0-9]{2,3}"},
        {"a{x}"}, {"a{-1}"}, {"a{,x}"}, {"{1}a"}, {"{}"}, {"x|{2,1}"}, {"({1,2,3})"}, {"a{,}"}, {"a{0}b"}, {"^.{10}$"}, {"^.{79,}$"},
        // Repetitions with nothing before, or of repetitions.
        {"*a"}, {"(+a)"}, {"x|*a"}, {"a+?"}, {"a**"}, {"e*+"}, {"x?+"}, {"a{1}*"}, {"(a*){2}"},
        // Alternatives and groups, an unmatched ')'.
        {"F1|F10"}, {"|x"}, {"a||b"}, {"(|Q)"}, {"()"}, {")"}, {"x)"}, {"\\(x"}, {"(P)(a)(g)"},
        // Escapes.
        {"\\w+!"}, {"\\W\\W\\W"}, {"\\s\\S"}, {"\\bthe\\b"}, {"\\Bhe"}, {"\\."}, {"\\é"}, {"\\{1\\}"}, {"\\w{4}"},
        // Glyphs beyond ASCII, lines of the pattern as alternatives.
        {"█"}, {"║.*║"}, {"é"}, {"Quorin\nF1"}, {"zzz\n"},
        // Case.
        {"quorin", true}, {"école", true}, {"ÉCOLE", true}, {"[[:upper:]]x", true}, {"[A-C]", true},
        {"[[:lower:]]{3}", true}, {"ñ", true}, {"ΣΦ", true},
        // Whole words (-w): bounded by what is not a letter, digit or '_' of any script, or the row's
        // ends; a word that follows a match's end; matches that could be empty.
        {"the", false, true}, {"a", false, true}, {"ab", false, true}, {"F1", false, true}, {"F1|F10", false, true},
        {"é", false, true}, {"caf", false, true}, {"école", true, true}, {"[[:alpha:]]+", false, true},
        {"a*", false, true}, {"x?", false, true}, {"b|ab", false, true}, {"Quorin\nF1", false, true},
        // Whole rows (-x).
        {"a{", false, false, true}, {"ab", false, false, true}, {"a*", false, false, true}, {"", false, false, true},
        {"F1.*", false, false, true}, {"quorin", true, false, true}, {"a|aab", false, false, true},
    };
    for (const Case& c : cases) {
        const RowPatternOptions options{.ignoreCase = c.ignoreCase, .wholeWords = c.wholeWords,
                                        .wholeRows = c.wholeRows, .marks = true};
        const std::string shown =
            std::string(c.ignoreCase ? "-i " : "") + (c.wholeWords ? "-w " : "") + (c.wholeRows ? "-x " : "") + c.pattern;
        SCOPED_TRACE(shown);
        RowPattern pattern;
        if (std::string reason = compileRowPattern(c.pattern, options, pattern).error; !reason.empty()) {
            ADD_FAILURE() << reason;
            continue;
        }
        auto [status, lines] = grepLines(c.pattern, options, compared.file);
        ASSERT_LE(status, 1) << "grep refuses it";
        EXPECT_EQ(differences(pattern, compared.rows, lines), "");
        // What a match covers, as grep -o prints it (and --color marks it).
        if (!oddParts.contains(shown)) {
            EXPECT_EQ(markDifferences(pattern, compared.rows, grepRun(c.pattern, options, compared.file, "-o").second), "");
        }
    }

    // Ranges beyond ASCII, which grep refuses in C.UTF-8, go by code point.
    RowPattern shades;
    ASSERT_EQ(compileRowPattern("^[░-▓à-ü]+$", {}, shades).error, "");
    EXPECT_TRUE(rowMatches(shades, "▒░▓éü"));
    EXPECT_FALSE(rowMatches(shades, "▒█"));
    EXPECT_FALSE(rowMatches(shades, "▒Ü"));
}

// Each class over every glyph a page can show, as grep sees them; and so \w, which is [_[:alnum:]].
TEST(PageFind, ClassesHoldTheGlyphsGrepsClassesHold) {
    TempFolder folder;
    std::vector<std::string> glyphs;
    std::string text;
    for (int code = 0; code < 256; ++code) {
        glyphs.emplace_back(cp437Glyph(static_cast<std::uint8_t>(code)));
        text += glyphs.back() + "\n";
    }
    const std::string file = folder.file("glyphs.txt");
    test::writeFile(file, text);
    for (const char* name : {"alpha", "upper", "lower", "digit", "alnum", "xdigit", "space", "blank", "punct",
                             "print", "graph", "cntrl"}) {
        for (const std::string& pattern : {"^[[:" + std::string(name) + ":]]$", "^[^[:" + std::string(name) + ":]]$"}) {
            for (bool ignoreCase : {false, true}) {
                SCOPED_TRACE((ignoreCase ? "-i " : "") + pattern);
                RowPattern compiled;
                ASSERT_EQ(compileRowPattern(pattern, {.ignoreCase = ignoreCase}, compiled).error, "");
                EXPECT_EQ(differences(compiled, glyphs, grepLines(pattern, {.ignoreCase = ignoreCase}, file).second), "");
            }
        }
    }
    for (const char* pattern : {"^\\w$", "^\\W$", "^\\s$", "^\\S$"}) {
        SCOPED_TRACE(pattern);
        RowPattern compiled;
        ASSERT_EQ(compileRowPattern(pattern, {}, compiled).error, "");
        EXPECT_EQ(differences(compiled, glyphs, grepLines(pattern, {}, file).second), "");
    }
}

TEST(PageFind, BadPatternsSayWhatIsWrong) {
    TempFolder folder;
    test::writeFile(folder.file("rows.txt"), "aa\n");
    struct Case {
        std::string pattern;
        std::string reason;  // a part of it
        bool grepRefuses;    // else grep takes it and only this matcher cannot
    };
    const Case cases[] = {
        {"(", "a ( is not closed", true},
        {"a(b|(c)", "a ( is not closed", true},
        {"[a", "a [ is not closed", true},
        {"[[:alpha:]", "a [ is not closed", true},
        {"a{2,1}", "{2,1} counts down", true},
        {"a{1,2,3}", "{1,2,3} holds more than two counts", true},
        {"a{}", "{} holds no count", true},
        {"[z-a]", "the range z-a runs backwards", true},
        {"[a-\\]", "the range a-\\ runs backwards", true},
        {"[[:foo:]]", "[:foo:] is not a character class", true},
        {"[[:alpha:]-z]", "a range cannot start at [:alpha:]", true},
        {"[a-[:digit:]]", "a range cannot end at [:digit:]", true},
        {"[:alpha:]", "goes inside brackets: [[:alpha:]]", true},
        {"[[.space.]]", "[.space.] is not one character", true},
        {"[[=ab=]]", "[=ab=] is not one character", true},
        {"a\\", "a lone \\", true},
        {"a{32768}", "repeats more than 1000 times", true},
        {"(a)\\1", "\\1 is a back-reference", false},
        {"(a)(b)\\2", "\\2 is a back-reference", false},
        {"\\<a", "\\< (the start or end of a word) is not supported", false},
        {"a\\>", "\\> (the start or end of a word) is not supported", false},
        {"\\d", "\\d is not an escape grep -E knows", false},
        {"a{1001}", "the interval {1001} repeats more than 1000 times", false},
        {"(a{100}){100}", "repetitions inside repetitions come to more than 1000", false},
        {"\xff", "not UTF-8", false},
        {"[[:\x1b]2J:]]", "[:\\x1B]2J:] is not a character class", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RowPattern pattern;
        std::string reason = compileRowPattern(c.pattern, {}, pattern).error;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(pattern.matcher, nullptr);
        if (c.pattern != "\xff") {
            EXPECT_EQ(grepLines(c.pattern, {}, folder.file("rows.txt")).first == 2, c.grepRefuses);
        }
    }
}

// Patterns far past anything typed: each compiles and matches, or is refused with its reason; none
// takes the stack or time with it.
TEST(PageFind, HugePatternsAreMatchedOrRefused) {
    const std::string deep = std::string(20000, '(') + "a" + std::string(20000, ')');
    std::string starred;
    for (int i = 0; i < 20000; ++i) starred += "(";
    starred += "a";
    for (int i = 0; i < 20000; ++i) starred += ")+";
    std::string alternatives;
    while (alternatives.size() < (1 << 20)) alternatives += "ab|";
    alternatives += "zz";
    struct Case {
        std::string label;
        std::string pattern;
        std::string reason;  // "" when it compiles
        std::string row;     // then a row it matches
    };
    const Case cases[] = {
        {"20,000 nested groups", deep, "", "xay"},
        {"20,000 nested repetitions", starred, "", "ba"},
        {"20,000 unclosed groups", std::string(20000, '('), "a ( is not closed", ""},
        {"1 MB of alternatives", alternatives, "", "zz"},
        {"two words of 1000 letters", "\\w{1000}\\w{1000}", "too large to match within 32 MB", ""},
        {"1 MB of brackets", std::string(1 << 20, '['), "a [ is not closed", ""},
        {"a repetition stacked 100,000 times", "a" + std::string(100000, '+'), "", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RowPattern pattern;
        std::string reason = compileRowPattern(c.pattern, {}, pattern).error;
        if (c.reason.empty()) {
            ASSERT_EQ(reason, "");
            EXPECT_TRUE(rowMatches(pattern, c.row));
            EXPECT_FALSE(rowMatches(pattern, "-"));
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

}  // namespace
}  // namespace quorin
