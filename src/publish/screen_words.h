// What a screen says in words, for readers who do not see the grid: a screen reader, a phone too
// narrow for 80 columns, a search engine, a window's title. Box and line glyphs, blocks, shades, the
// PC's little shapes (faces, suits, pointers) and runs of one sign ("≈≈≈≈", "----") only draw, so
// they are left out; letters, digits, punctuation and the arrows stay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace quorin {

// The words of one code page 437 row as UTF-8, decoration left out, blanks collapsed to one, no blank
// at either end. Capitals spaced out as a banner ("Q U O R I N") are joined into their word.
std::string wordsOf(std::string_view cp437);

// The words of screen row `row`; the visible cursor's cell (the empty answer field) counts as blank.
std::string rowWords(const Screen& screen, int row);

// A row's glyphs (UTF-8) with what only draws left out, blanks collapsed to one and none at either
// end, and nothing else changed: the words stand as the row has them ("Q U O R I N" stays spaced).
std::string drawnOut(std::string_view cp437);

// What the page is about, from its first text row (rows 3 to 22) that holds a letter or a digit. A
// row in capitals is given in sentence case ("A SMALL SUB-MENU" -> "A small sub-menu"), and a row that
// opens with two or more words in capitals before ordinary text is cut to those words ("CODE PAGE 437
// ART: the PC's own" -> "Code page 437 art"). Any other row is a heading whole when it is a short
// paragraph of its own; else it is cut after its first sentence ("This is page 61. F2 goes back" ->
// "This is page 61"), or after its first clause, or at the last word that fits kLongestHeading, so a
// heading never stops mid-phrase or runs onto a second row. A heading ends in no "." "," ":" or ";".
// "" when no text row has words.
inline constexpr std::size_t kLongestHeading = 60;  // bytes of UTF-8
std::string pageHeading(const Screen& screen);

// The words a page gives one of its choices: the rest of the first text row whose words open with the
// key alone or with ".", ")" or ":" after it ("1 ► How pages work", "a) The art", "y = yes"), without
// the signs before the first word; "" when no row opens so.
std::string choiceWords(const Screen& screen, std::uint8_t key);

// The page's text (rows 3 to 22, or 3 to 25 with `bottomRows`) as a reader reads it, top to bottom:
//   - rows with the same left edge whose words run on (the next row's first word would not have fitted
//     on the row before) are one paragraph's line; other rows of one edge are lines of one paragraph;
//   - a short row in capitals alone is a heading; a row opening with a bullet (►, •, -, ...) an item;
//     the row that names a choice (choiceWords) the choice, with `choices` the keys to look for;
//   - rows that only draw a box or a rule are left out, and the page's heading row too when its
//     heading is the whole row (the page's h1 says it);
//   - art and tables (blocks and shades, box corners and crossings next to words, a line between words,
//     columns apart) are one block of rows as drawn, the box rows around them with it.
enum class ReadingKind { Paragraph, Heading, Item, Choice, Art };

struct ReadingBlock {
    ReadingKind kind = ReadingKind::Paragraph;
    std::vector<std::string> lines;  // words; for Art its rows as drawn (glyphs, common indent removed)
    std::vector<std::string> words;  // Art: the words of its rows, for readers who do not see it
    std::uint8_t key = 0;            // Choice: its key
    int columns = 0;                 // Art: its width in cells
};

std::vector<ReadingBlock> readingBlocks(const Screen& screen, const std::vector<std::uint8_t>& choices, bool bottomRows);

// One row as the readings see it (columns counted from 1), read once where a page needs several
// readings of its screen: readTextRows(screen, bottomRows) and then readingBlocks(screen, rows, ...)
// as often as wanted give what readingBlocks(screen, ..., bottomRows) gives.
enum class RowKind { Blank, Drawing, Art, Text };
struct ReadRow {
    int number = 0;
    std::string codes;                // kColumns codes, the answer field's cursor a blank
    std::vector<std::string> tokens;  // its words' codes, without a bullet of signs or a frame of them
    RowKind kind = RowKind::Blank;
    bool words = false;               // a letter or a digit
    int first = 0;                    // the first code that is not blank
    int left = 0, right = 0;          // the first and last code that is neither blank nor decoration
    int textLeft = 0;                 // where an item's words start (after its bullet)
    bool bullet = false;
};
std::vector<ReadRow> readTextRows(const Screen& screen, bool bottomRows);
std::vector<ReadingBlock> readingBlocks(const Screen& screen, const std::vector<ReadRow>& rows,
                                        const std::vector<std::uint8_t>& choices);

// A screen read once for all that is said of it: its text rows (readTextRows) and its pageHeading.
struct ScreenReading {
    std::vector<ReadRow> rows;
    std::string heading;
};
ScreenReading readScreen(const Screen& screen, bool bottomRows);

// The text rows' words (rows 3 to 22, as rowWords gives them) run together with one blank, cut after
// whole words to at most `limit` bytes with "…" after a cut.
std::string pageSummary(const Screen& screen, std::size_t limit);

}  // namespace quorin
