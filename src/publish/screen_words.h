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

// The words of every row, rows 1 to 25 at [0] to [24].
std::vector<std::string> screenRowWords(const Screen& screen);

// The screen's words (screenRowWords) as paragraphs: each a list of the rows' words, split where a
// row holds none.
std::vector<std::vector<std::string>> screenParagraphs(const std::vector<std::string>& rows);

// What the page is about: its first text row (rows 3 to 22) that holds a letter or a digit, as a
// heading. A row in capitals is given in sentence case ("A SMALL SUB-MENU" -> "A small sub-menu"),
// and a row that opens with two or more words in capitals before ordinary text is cut to those
// words ("CODE PAGE 437 ART: the PC's own" -> "Code page 437 art"). "" when no text row has words.
std::string pageHeading(const Screen& screen);

// The words a page gives one of its choices: the rest of the first text row whose words open with the
// key alone or with ".", ")" or ":" after it ("1 ► How pages work", "a) The art", "y = yes"), without
// the signs before the first word; "" when no row opens so.
std::string choiceWords(const Screen& screen, std::uint8_t key);

// The text rows' words (rows 3 to 22 of screenRowWords) run together with one blank, cut after whole
// words to at most `limit` bytes with "…" after a cut.
std::string pageSummary(const std::vector<std::string>& rows, std::size_t limit);

}  // namespace quorin
