/*
 * Checks how a text screen in code page 437 is turned into UTF-8 words: single rows, the page's
 * heading, the wording of its choices, a short summary and a full reading version in blocks.
 * Except where a lone row goes straight to wordsOf, the tests write rows as bytes, screenOf lays
 * them on a Screen, and the result is compared with an exact string. Blocks are first flattened by
 * shortly, so that a whole page compares as one string. The tests share no state and can run in
 * any order.
 */
#include "publish/screen_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

// A screen whose text rows (from row 3) hold the given code page 437 bytes.
Screen screenOf(const std::vector<std::string>& rows) {
    Screen screen;
    // Rows and columns of a screen count from 1, so rows[0] lands on row 3 and its first byte in
    // column 1. Bytes past kColumns are dropped, but the number of rows is not checked, so a case
    // must fit below row 3.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size() && c < static_cast<std::size_t>(kColumns); ++c)
            cellAt(screen, static_cast<int>(r) + 3, static_cast<int>(c) + 1).code = static_cast<std::uint8_t>(rows[r][c]);
    return screen;
}

TEST(ScreenWords, RowsLoseWhatOnlyDraws) {
    struct Case {
        std::string row;  // code page 437
        std::string words;
    };
    // A \x escape takes in every hex digit that follows it, so a new case needs a space, another
    // escape or a letter past f after the code, as in \x82 followed by a space.
    const std::vector<Case> cases{
        {"\xB3  a  \x10  A heart and a sun        \xB3", "a A heart and a sun"},           // │ a ► ... │
        {"\xC9\xCD\xCD\xCD\xCD\xBB", ""},                                                  // ╔════╗
        {"\xF7\xF7\xF7\xF7\xF7\xF7", ""},                                                  // ≈≈≈≈≈≈: a run of one sign
        {"   Q U O R I N   \xC4   a page viewer   ", "QUORIN \xE2\x80\x94 a page viewer"},  // a banner and a lone line
        {"\xC4 left alone at the start", "left alone at the start"},
        {"x -- y, a b c", "x -- y, a b c"},                                                  // two signs, small letters stay
        {"Also: \x1B \x1A \x18 \x19 \x14 \x15 \x01 \x03", "Also: \xE2\x86\x90 \xE2\x86\x92 \xE2\x86\x91 \xE2\x86\x93 \xC2\xB6 \xC2\xA7"},
        {"\xDB\xDB\xDB caf\x82 \xDB\xDB", "caf\xC3\xA9"},
        {"1 < 2 & 3 > 2", "1 < 2 & 3 > 2"},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ carries on after a failure, so the trace is what tells which row of the table
        // failed.
        SCOPED_TRACE(c.row);
        EXPECT_EQ(wordsOf(c.row), c.words);
    }
    // The answer field's dot under the cursor is no word; elsewhere a dot is.
    Screen field = screenOf({"Go on? \x10 .", "The end."});
    // The dot is the tenth character of the first row, which is screen row 3. The cursor must be
    // visible and on exactly that cell for the dot to be left out.
    field.cursorVisible = true;
    field.cursorRow = 3;
    field.cursorColumn = 10;
    EXPECT_EQ(rowWords(field, 3), "Go on?");
    EXPECT_EQ(rowWords(field, 4), "The end.");
}

TEST(ScreenWords, HeadingsSayWhatThePageIsAbout) {
    struct Case {
        std::vector<std::string> rows;
        std::string heading;
    };
    // Capitals are lowered after the first letter when the whole row is in capitals, or when the
    // row opens with a run of them: "CODE PAGE 437 ART:" ends at its colon, "THE FUNCTION KEYS" at
    // the first small word. Rows with no words are passed over, and a page with none gives an
    // empty heading.
    const std::vector<Case> cases{
        {{"", "   A SMALL SUB-MENU", "   text"}, "A small sub-menu"},
        {{"   CODE PAGE 437 ART: the PC's own characters"}, "Code page 437 art"},
        {{"   THE FUNCTION KEYS work on every page"}, "The function keys"},
        {{"   F1 goes back"}, "F1 goes back"},  // one word in capitals is no run-in heading
        {{"   A page may say where its answer is typed"}, "A page may say where its answer is typed"},
        {{"\xDC\xDC\xDC   \xDC\xDC\xDC", " \\ \xB3 /", "This is page 61."}, "This is page 61"},
        // Never mid-phrase: the first sentence of a row that runs on, else its first clause.
        {{"   This is page 61. F2 (previous menu) goes back to the sub-menu, page 6;", "   F1 goes back too."},
         "This is page 61"},
        {{"   Every page has up to twenty rows of text, like these, and a small menu:"}, "Every page has up to twenty rows of text"},
        {{"   QUORIN \xC4 a page viewer"}, "QUORIN \xE2\x80\x94 a page viewer"},
        {{"   ********************", "   *  A BOX OF STARS  *", "   ********************"}, "A box of stars"},
        {{"\x90T\x90 \x80HAUD"}, "\xC3\x89t\xC3\xA9 \xC3\xA7haud"},  // ÉTÉ ÇHAUD, lowered in code page 437
        {{"\xC9\xCD\xBB", "\xBA \xBA"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(pageHeading(screenOf(c.rows)), c.heading);
    }
}

TEST(ScreenWords, ChoicesAreNamedByTheRowThatOffersThem) {
    const Screen menu = screenOf({"  \xDA\xC4\xC4\xBF", "  \xB3  1  \x10  How pages work  \xB3", "  a) The art",
                                  "  y = yes, n = main menu", "  on this page m goes back"});
    // The box side, the key and the arrow are all taken off, leaving only the label.
    EXPECT_EQ(choiceWords(menu, '1'), "How pages work");
    EXPECT_EQ(choiceWords(menu, 'a'), "The art");
    // Only the key that opens a row counts: y gets the whole rest of its row, while n, further
    // along the same row, gets nothing. The m inside a sentence offers no choice either.
    EXPECT_EQ(choiceWords(menu, 'y'), "yes, n = main menu");
    EXPECT_EQ(choiceWords(menu, 'n'), "");
    EXPECT_EQ(choiceWords(menu, 'm'), "");
}

TEST(ScreenWords, SummaryIsCutAfterWholeWords) {
    const Screen page = screenOf({"   One two three", "", "   four five"});
    EXPECT_EQ(pageSummary(page, 100), "One two three four five");
    // The limit counts UTF-8 bytes and includes the ellipsis, which takes three: 13 for "One two
    // three" plus 3 makes 16.
    EXPECT_EQ(pageSummary(page, 16), "One two three\xE2\x80\xA6");
    const Screen longWord = screenOf({std::string(40, 'x')});
    // A first word longer than the limit has no word end to cut at, so it is split: 7 letters plus
    // the 3 bytes of the ellipsis make 10.
    EXPECT_EQ(pageSummary(longWord, 10), std::string(7, 'x') + "\xE2\x80\xA6");
}

// Blocks written short: "P:" a paragraph (its lines split by "|"), "H:" a heading, "I:" an item, "C1:"
// the choice of key 1, "A:" art (its rows split by "|") with its words after "=".
std::string shortly(const std::vector<ReadingBlock>& blocks) {
    std::string out;
    for (const ReadingBlock& block : blocks) {
        // Indexed by the value of ReadingKind, so these letters must stay in the order of that
        // enum; a new kind needs its letter here too.
        static const char* kinds[] = {"P", "H", "I", "C", "A"};
        out += std::string(out.empty() ? "" : "\n") + kinds[static_cast<int>(block.kind)];
        if (block.kind == ReadingKind::Choice) out += std::string(1, static_cast<char>(block.key));
        out += ":";
        // The bar goes only between lines, so "Name: Ada|Town: Paris" is one paragraph whose two
        // lines were kept apart, while rows that run on show up joined by a space.
        for (std::size_t i = 0; i < block.lines.size(); ++i) out += (i ? "|" : "") + block.lines[i];
        if (block.kind == ReadingKind::Art) {
            out += "=";
            for (std::size_t i = 0; i < block.words.size(); ++i) out += (i ? "|" : "") + block.words[i];
        }
    }
    return out;
}

TEST(ScreenWords, ReadingRunsRowsOnAndKeepsArtWhole) {
    struct Case {
        std::string what;
        std::vector<std::string> rows;  // code page 437, from row 3
        std::vector<std::uint8_t> choices;
        std::string blocks;
    };
    // The page's own heading is expected to be missing from the blocks, as "The page" is in most
    // cases; a later heading stays, as H. Art keeps its rows without their shared indent, and its
    // words skip the rows that only draw, so the boxed table ends in "=a b". Key 3 is passed as a
    // choice but no row offers it, so it yields no block.
    const std::vector<Case> cases{
        {"a heading in capitals, its rule, rows that run on, lines that do not",
         {"   HOW PAGES WORK", "   \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD", "",
          "   A subject is a set of numbered pages. Each page offers choices: type the",
          "   key of a choice, then press Enter, and that page is shown.", "", "   Name: Ada", "   Town: Paris"},
         {},
         "P:A subject is a set of numbered pages. Each page offers choices: type the key of a choice, then press "
         "Enter, and that page is shown.\nP:Name: Ada|Town: Paris"},
        {"items and a heading that is not the page's", {"   The page", "   The keys:", "", "   OTHER KEYS",
                                                        "     \x10 one, which runs on past the end of this row and then goes",
                                                        "       on here", "     - two"},
         {}, "P:The keys:\nH:Other keys\nI:one, which runs on past the end of this row and then goes on here\nI:two"},
        {"choices in a box: the box left out, the choices by their keys",
         {"   The page", "", "   Pick one of these pages to go on with here:", "",
          "   \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
          "   \xB3  1  \x10  The art      \xB3", "   \xB3  2  \x10  The keys     \xB3",
          "   \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"},
         {'1', '2', '3'}, "P:Pick one of these pages to go on with here:\nC1:The art\nC2:The keys"},
        {"a table with its box, and prose that names a line (\xCD\xCD\x10)",
         {"   The page", "   See:", "", "  \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF", "  \xB3 a \xB3 b \xB3 \xB1\xB1", "  \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9",
          "", "   Type after \xCD\xCD\x10. Then Enter."},
         {},
         "P:See:\nA:\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90|"
         "\xE2\x94\x82 a \xE2\x94\x82 b \xE2\x94\x82 \xE2\x96\x92\xE2\x96\x92|"
         "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\xB4\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98=a b\n"
         "P:Type after . Then Enter."},
        {"a frame of signs is no part of its words, nor columns",
         {"   The page", "", "   *******************", "   *  Hello there    *", "   *******************"}, {}, "P:Hello there"},
        {"words in columns are a table", {"   The page", "", "   Name        Town", "   Ada         Paris"}, {},
         "A:Name        Town|Ada         Paris=Name Town|Ada Paris"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shortly(readingBlocks(screenOf(c.rows), c.choices, false)), c.blocks);
    }
}

}  // namespace
}  // namespace quorin
