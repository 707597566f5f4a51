// Pages as plain UTF-8 text (`sjt text`) and the rows that match a pattern (`sjt find`), both from the
// viewer's own screens (page_screens.h).
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "publish/page_screens.h"

namespace quorin {

// The pages an export gives, in order: the opening, then each directory page except a page 1 that is
// the opening again.
std::vector<std::size_t> exportedPages(const PublishedSubject& subject);

// The line that introduces a page in `sjt text`:
//   "--- page 7 ---", "--- page 1 (opening) ---",
//   "--- page 20 (the viewer stops here: Illegal function call) ---"
std::string pageHeading(const PageScreen& page);

// One page: its heading, then its 25 screen rows as screenText gives them (code page 437 as the
// Unicode glyphs the terminal shows, trailing blanks trimmed), each ending in a line end.
std::string pageText(const PageScreen& page);

// A pattern for findRows: POSIX extended syntax (as grep -E) over one row's glyphs, one character per
// cell. ignoreCase folds ASCII letters. False, with the reason in `error`, when the pattern is not
// UTF-8 or not a regular expression.
[[nodiscard]] bool rowPattern(const std::string& utf8Pattern, bool ignoreCase, std::wregex& pattern,
                              std::string& error);

struct RowMatch {
    std::int16_t page = 0;
    int row = 0;       // screen row, 1 to 25
    std::string text;  // the row as UTF-8, trailing blanks trimmed
};

// The rows of the page's screen that the pattern finds something in, top to bottom. Each row is
// matched without its trailing blanks, so "$" means the end of what the row shows.
std::vector<RowMatch> findRows(const PageScreen& page, const std::wregex& pattern);

// "FILE:PAGE:ROW:text"
std::string formatMatch(const std::string& file, const RowMatch& match);

}  // namespace quorin
