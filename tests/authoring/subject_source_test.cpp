/*
 * Runs subject source through the parser and compiler and inspects what comes out. Faulty sources
 * go to parseSubjectSource for their diagnostics and again to buildSubject, which must then yield
 * no bytes. Sound sources go to buildSubject, and the result is read back record by record through
 * the title, directory, choice and text slot accessors. sourceRowText closes the loop: it turns
 * row bytes into source that must compile to those bytes again. The last test starts its source
 * with faithful, which lifts several limits that the table of mistakes pins down.
 */
#include "authoring/subject_source.h"

#include <gtest/gtest.h>

#include "subject/page_walk.h"

namespace quorin {
namespace {

// Joins the diagnostics, one to a line, so that a failed count shows what was actually reported;
// the file name is just "s".
std::string errorsOf(const ParsedSource& parsed) {
    std::string out;
    for (const SourceDiagnostic& d : parsed.diagnostics) out += formatDiagnostic("s", d) + "\n";
    return out;
}

// Records and slots count from 1. The result keeps the blanks that fill the slot, so compare it
// with padded text. The string is built in the same expression as the record, while that record
// still exists.
std::string rowBytes(const std::string& bytes, int record, int slot) {
    return std::string(textSlot(recordOfBytes(bytes, record), slot).text);
}

// Fills with blanks up to the slot width; resize would also cut a longer text, so pass at most
// kTextWidth bytes.
std::string padded(std::string text) {
    text.resize(kTextWidth, ' ');
    return text;
}

// Each mistake an author can make, with where it is reported. Every source is otherwise sound, so the
// one error listed is the only diagnostic.
TEST(SubjectSource, ReportsEachMistakeAtItsLineAndColumn) {
    const std::string twentyRows = [] {
        std::string rows;
        for (int i = 1; i <= 20; ++i) rows += "|row " + std::to_string(i) + "\n";
        return rows;
    }();
    // Line and column count from 1, and the column counts the whole source line, with its indent
    // and bar. In "  |" followed by 80 x and a y, the bar is column 3, the x run fills 4 to 83 and
    // the surplus y is reported at 84.
    struct Case {
        const char* name;
        std::string source;
        int line;
        int column;
        // Looked for as a part of the diagnostic, so the text around it may change without
        // breaking the case.
        const char* message;
    };
    // A row lands one below the previous row plus the skip count, and the row itself is reported,
    // not the skip. After row 1, skip 19 gives 1 + 1 + 19 = 21, skip -2 gives 0, and skip 32766
    // gives 32768, one more than a 16-bit integer holds. In the escaped row, \x41*79 makes 79
    // columns, a is the 80th and b, at source column 11, is the first too many.
    const Case cases[] = {
        {"character without a code page 437 form", "page 1\n|snow ❄ man\n", 2, 7,
         "'❄' (U+2744) has no code page 437 form"},
        {"ill-formed UTF-8", "page 1\n|ab\xC3(\n", 2, 4, "not valid UTF-8"},
        {"tab in a row", "page 1\n|a\tb\n", 2, 3, "a tab"},
        {"control glyph", "page 1\n|  • item\n", 2, 4, "'•' is code 7, which the screen takes as a beep"},
        {"row over 80 columns", "page 1\n  |" + std::string(80, 'x') + "y\n", 2, 84, "longer than 80 columns"},
        {"escaped row over 80 columns", "page 1\n\\|\\x41*79ab\n", 2, 11, "longer than 80 columns"},
        {"page over 20 rows", "page 1\n" + twentyRows + "|row 21\n", 22, 1,
         "text row 21; a page shows text rows 1 to 20"},
        {"skip past row 20", "page 1\n|one\nskip 19\n|two\n", 4, 1, "text row 21"},
        {"row above the text", "page 1\n|one\nskip -2\n|two\n", 4, 1, "above the page text"},
        {"skip so large the row counter would wrap", "page 1\n|one\nskip 32766\n|two\n", 4, 1,
         "text row 32768; a page shows text rows 1 to 20"},
        {"duplicate page", "page 1\n|a\npage 2\npage 1\n", 4, 6, "page 1 is already defined (line 1)"},
        {"page 0", "page 1\npage 0\n", 2, 6, "page 0 means no page"},
        {"negative page", "page 1\npage -4\n", 2, 6, "page numbers run from 1 to 32767"},
        {"page number out of range", "page 1\npage 40000\n", 2, 6, "from -32768 to 32767, not '40000'"},
        {"key of two characters", "page 1\nchoice ab -> 1\n", 2, 8, "'ab' is not a key"},
        {"key that cannot be typed", "page 1\nchoice é -> 1\n", 2, 8, "'é' is not a key"},
        {"duplicate key", "page 1\nchoice a -> 1\nchoice a -> 1\n", 3, 8,
         "key a is already a choice on this page (line 2)"},
        {"choice without arrow", "page 1\nchoice a 1\n", 2, 10, "expected '->'"},
        {"choice to an undefined page", "page 1\nchoice a -> 9\n", 2, 13, "leads to page 9, which is not defined"},
        {"choice to page 0", "page 1\nchoice a -> 0\n", 2, 13, "must lead to a page from 1 to 32767"},
        {"twenty-one choices",
         "page 1\n" +
             [] {
                 std::string lines;
                 for (char k = 'a'; k < 'a' + 21; ++k) lines += std::string("choice ") + k + " -> 1\n";
                 return lines;
             }(),
         22, 1, "at most 20 choices"},
        {"default page undefined", "page 1\ndefault 3\n", 2, 9, "the default page 3 is not defined"},
        {"default given twice", "page 1\ndefault 1\ndefault 1\n", 3, 1, "given twice on this page (line 2)"},
        {"previous-menu page undefined", "page 1\nprevious 8\n", 2, 10, "previous-menu page 8 is not defined"},
        {"response row off the screen", "page 1\nresponse 26 5\n", 2, 10, "response row must be from 1 to 25"},
        {"response column off the screen", "page 1\nresponse 5 81\n", 2, 10, "response column must be from 1 to 80"},
        {"response row 0", "page 1\nresponse 0 5\n", 2, 10, "row 0 means the standard prompt"},
        {"skip without a row", "page 1\nskip 2\n", 2, 1, "'skip' belongs right after a text row"},
        {"second skip", "page 1\n|a\nskip 1\nskip 1\n", 4, 1, "'skip' belongs right after a text row"},
        {"bad skip count", "page 1\n|a\nskip many\n", 3, 6, "a skip count must be a whole number"},
        {"unknown word", "page 1\ncolour red\n", 2, 1, "'colour' is not known here"},
        {"row before any page", "|lost\npage 1\n", 1, 1, "a text row outside a page"},
        {"setting before any page", "default 2\npage 1\n", 1, 1, "'default' belongs to a page"},
        {"title after a page", "page 1\ntitle Late\n", 2, 1, "belongs before the first page"},
        {"title over 40 columns", "title " + std::string(41, 'T') + "\npage 1\n", 1, 47,
         "title is longer than 40 columns"},
        {"escape cut short by the line end", "page 1\n\\|ab\\x4\n", 2, 5, "unknown escape"},
        {"unknown escape", "page 1\n\\|a\\qb\n", 2, 4, "unknown escape"},
        {"escape in a plain row is text", "page 1\n|a\\x41 \xE2\x9D\x84\n", 2, 8, "has no code page 437 form"},
        {"no page 1", "page 2\n|a\n", 1, 1, "there is no page 1"},
        {"opening block without faithful", "opening\npage 1\n", 1, 1, "only for faithful dumps"},
        {"page at a record without faithful", "page 1\npage 3 at 0\n", 2, 11, "only for faithful dumps"},
        {"extra word", "page 1 2\n", 1, 8, "unexpected '2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedSource parsed = parseSubjectSource(c.source);
        // Must hold before the first diagnostic is read below. A failure here leaves the whole
        // test, so later cases don't run.
        ASSERT_EQ(parsed.diagnostics.size(), 1u) << errorsOf(parsed);
        const SourceDiagnostic& d = parsed.diagnostics[0];
        EXPECT_EQ(d.severity, Severity::Error);
        EXPECT_EQ(d.line, c.line) << d.message;
        EXPECT_EQ(d.column, c.column) << d.message;
        EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
        // The same source must also be refused by the compiler, not just described by the parser.
        EXPECT_FALSE(buildSubject(c.source).bytes.has_value());
    }
}

// The parser has to carry on after a bad line, and the diagnostics come in line order: a key of
// two characters, a character without a code, an unknown word.
TEST(SubjectSource, ReportsEveryMistakeNotJustTheFirst) {
    ParsedSource parsed = parseSubjectSource("page 1\nchoice ab -> 1\n|❄\nwhat\n");
    ASSERT_EQ(parsed.diagnostics.size(), 3u) << errorsOf(parsed);
    EXPECT_EQ(parsed.diagnostics[0].line, 2);
    EXPECT_EQ(parsed.diagnostics[1].line, 3);
    EXPECT_EQ(parsed.diagnostics[2].line, 4);
    EXPECT_EQ(formatDiagnostic("demo.sjs", parsed.diagnostics[1]),
              "demo.sjs:3:2: error: '❄' (U+2744) has no code page 437 form");
}

TEST(SubjectSource, CompilesPagesWithPageOneAtRecordTen) {
    // Page 7 comes first in the source and names page 1 before it is defined, yet page 1 must get
    // record 10. Its four rows need two records, 10 and 11, which puts page 7 at record 12. The
    // source also mixes in a comment, an empty line, an indented row and a line ending in \r\n.
    CompiledSource compiled = buildSubject(
        "# comment\n"
        "title ☺ Sample ♥\n"
        "header-integers 3 -4\n"
        "\n"
        "page 7\n"
        "previous 1\n"
        "  |indented ░▒▓\n"
        "page 1\n"
        "default 7\n"
        "choice 1 -> 7\n"
        "choice space -> 1\n"
        "response 12 40\n"
        "|  ╔══╗ row one\n"
        "skip 2\n"
        "\\|esc\\x07\\x00*3\\\\\n"
        "|\n"
        "|four\r\n");
    ASSERT_TRUE(compiled.bytes.has_value());
    const std::string& bytes = *compiled.bytes;
    SubjectRecord header = recordOfBytes(bytes, 1);
    // The two symbols become the single bytes 1 and 3, so the title is 10 bytes long and 30 blanks
    // fill it to 40.
    EXPECT_EQ(std::string(title(header)), std::string("\x01 Sample \x03") + std::string(30, ' '));
    EXPECT_EQ(headerInteger1(header), 3);
    EXPECT_EQ(headerInteger2(header), -4);

    SubjectRecord directory = recordOfBytes(bytes, 2);
    EXPECT_EQ(directoryEntry(directory, 1), (DirectoryEntry{1, 10}));
    EXPECT_EQ(directoryEntry(directory, 2), (DirectoryEntry{7, 12}));
    // An entry of zeros follows the last page in use.
    EXPECT_EQ(directoryEntry(directory, 3), (DirectoryEntry{0, 0}));

    SubjectRecord first = recordOfBytes(bytes, 10);
    EXPECT_EQ(responseRow(first), 12);
    EXPECT_EQ(responseColumn(first), 40);
    EXPECT_EQ(defaultPage(first), 7);
    // No previous line was given for page 1, and that is stored as 0.
    EXPECT_EQ(previousMenuPage(first), 0);
    EXPECT_EQ(choiceEntry(first, 1), (ChoiceEntry{'1', 7}));
    EXPECT_EQ(choiceEntry(first, 2), (ChoiceEntry{' ', 1}));
    EXPECT_EQ(choiceEntry(first, 3), (ChoiceEntry{0, 0}));
    // Slots 2 and 3 hold the first two rows of a page; a continuation record starts at slot 1.
    // Blanks after the bar belong to the row.
    EXPECT_EQ(rowBytes(bytes, 10, 2), padded("  \xC9\xCD\xCD\xBB row one"));
    EXPECT_EQ(textSlot(first, 2).skipCount, 2);
    // The length is given because the zero bytes would otherwise end the literal: 3 letters, byte
    // 7, three zeros from \x00*3 and one backslash make 8.
    EXPECT_EQ(rowBytes(bytes, 10, 3), padded(std::string("esc\x07\0\0\0\\", 8)));
    EXPECT_EQ(continuationLink(first), 11);
    // A bar with nothing after it is still a row, stored as blanks.
    EXPECT_EQ(rowBytes(bytes, 11, 1), padded(""));
    EXPECT_EQ(rowBytes(bytes, 11, 2), padded("four"));
    EXPECT_EQ(continuationLink(recordOfBytes(bytes, 11)), 0);

    SubjectRecord seven = recordOfBytes(bytes, 12);
    EXPECT_EQ(previousMenuPage(seven), 1);
    // Blanks before the bar are indentation and don't reach the row, unlike those after it.
    EXPECT_EQ(rowBytes(bytes, 12, 2), padded("indented \xB0\xB1\xB2"));
    EXPECT_EQ(bytes.size(), 12u * kRecordSize);
}

// Whatever the bytes of a row, its source form reads back as the same bytes.
TEST(SubjectSource, RowSourceTextReadsBackAsTheSameBytes) {
    std::vector<std::string> rows;
    // Cuts the 256 codes into rows of 80, 80, 80 and 16 bytes, so every byte value is tried, line
    // ends and tabs included.
    for (int start = 0; start < 256; start += 80) {
        std::string row;
        for (int code = start; code < start + 80 && code < 256; ++code) row += static_cast<char>(code);
        rows.push_back(row);
    }
    // Bytes that resemble the escape notation: a byte 7 followed by a real "*3", and a literal
    // \x41. None of it may be read back as a repeat or an escape.
    rows.push_back(std::string("\x07*3 \\x41 \\\\ * \x07\x07\x07\x07\x07*"));
    rows.push_back(std::string(80, '\0'));
    // Runs next to digits: five FF bytes and then a 9 must not come back as a repeat of 59. The
    // literal is split because \0 followed by 1, or \xff followed by 9, would be read as one
    // longer escape; the pieces add up to 12 bytes.
    rows.push_back(std::string("\0\0\0\0" "1*\xff\xff\xff\xff\xff" "9", 12));
    rows.push_back(std::string("  leading blanks and trailing ones   "));
    rows.push_back(std::string("|\\|bars"));
    for (const std::string& row : rows) {
        SCOPED_TRACE(sourceRowText(row));
        CompiledSource compiled = buildSubject("page 1\n" + sourceRowText(row) + "\n");
        // The message is evaluated only when the assertion fails, so front() isn't called on the
        // list of a successful build.
        ASSERT_TRUE(compiled.bytes.has_value()) << compiled.diagnostics.front().message;
        // Compared with padding, since the source form drops trailing blanks and the slot fills
        // them in again.
        EXPECT_EQ(rowBytes(*compiled.bytes, 10, 2), padded(row));
    }
    EXPECT_EQ(sourceRowText("\xC9\xCD\xBB hi  "), "|╔═╗ hi");
    // A zero byte can't stand in a plain row, so the row takes the escaped form, and the five
    // zeros shrink to one escape with a count.
    EXPECT_EQ(sourceRowText(std::string("ab\0\0\0\0\0c", 8)), "\\|ab\\x00*5c");
}

TEST(SubjectSource, FaithfulLetsThroughWhatOnlyOddFilesHold) {
    // Holds several things refused elsewhere: an entry at record 0, a negative page, choices to
    // page 0 and to a missing page, a missing default, a response position off the screen, and a
    // skip that leads to row 1 + 1 - 3 = -1.
    std::string odd =
        "faithful\n"
        "opening\n"
        "|shown first\n"
        "page 1 at 0\n"
        "page -3\n"
        "choice a -> 0\n"
        "choice b -> 99\n"
        "default -2\n"
        "response 30 90\n"
        "|first\n"
        "skip -3\n"
        "|over the header\n";
    CompiledSource compiled = buildSubject(odd);
    ASSERT_TRUE(compiled.bytes.has_value()) << compiled.diagnostics.front().message;
    const std::string& bytes = *compiled.bytes;
    SubjectRecord directory = recordOfBytes(bytes, 2);
    EXPECT_EQ(directoryEntry(directory, 1), (DirectoryEntry{-3, 11}));  // the opening has no entry
    EXPECT_EQ(directoryEntry(directory, 2), (DirectoryEntry{1, 0}));    // bare entries come last
    EXPECT_EQ(rowBytes(bytes, 10, 2), padded("shown first"));
    // The opening block takes record 10, so the first listed page with content moves to record 11.
    SubjectRecord page = recordOfBytes(bytes, 11);
    EXPECT_EQ(choiceEntry(page, 2), (ChoiceEntry{'b', 99}));
    EXPECT_EQ(defaultPage(page), -2);
    EXPECT_EQ(responseRow(page), 30);
    EXPECT_EQ(textSlot(page, 2).skipCount, -3);

    // Dropping just the first line must make the same source fail, which shows that the word
    // faithful is what lets it through.
    EXPECT_FALSE(buildSubject(odd.substr(std::string("faithful\n").size())).bytes.has_value());
    EXPECT_FALSE(buildSubject("faithful\npage 1\npage 2 at 4\n").bytes.has_value());  // records 1-9 hold no page
    EXPECT_FALSE(
        buildSubject("faithful\npage 1\npage 2 at 0\n|text\n").bytes.has_value());  // a bare entry holds nothing
}

}  // namespace
}  // namespace quorin
