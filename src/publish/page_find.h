// The rows that match a pattern (`sjt find`), from the viewer's own screens (page_screens.h).
//
// Patterns are grep -E's extended regular expressions, matched by RE2 in time linear in the row
// whatever the pattern, so a pattern from anyone can be searched with. What RE2 spells differently is
// translated: bracket expressions (a backslash in them is itself, ']' first is itself, [=a=] and
// [.a.] one character, the classes over the glyphs a page can show as a UTF-8 C library sees them),
// \w \W \s \S, \` and \', grep's literal '{' where no interval can start, {,N}, a repetition with
// nothing before it (repeats the empty text), repetitions of repetitions (a+? is (a+)?), an
// unmatched ')' (itself) and lines of the pattern as alternatives. What linear matching cannot do is
// refused: back-references (\1 to \9). \< and \> are refused too (use \b), as are escapes grep gives
// no meaning (\d is the letter d there). \b and \B see words of ASCII letters, digits and '_'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "publish/page_screens.h"

namespace re2 {
class RE2;
}

namespace quorin {

struct RowPattern {
    std::shared_ptr<const re2::RE2> matcher;  // shared: a compiled pattern is read-only
};

// Compiles `pattern` (UTF-8). "" when it compiled; otherwise what is wrong with it, a phrase naming
// the part at fault ("\1 is a back-reference, which this search cannot match in linear time").
// ignoreCase folds the case of every letter, as grep -i does in a UTF-8 locale.
[[nodiscard]] std::string compileRowPattern(std::string_view pattern, bool ignoreCase, RowPattern& compiled);

// Whether the pattern finds something in one row's UTF-8 text.
bool rowMatches(const RowPattern& pattern, std::string_view utf8Row);

struct RowMatch {
    std::int16_t page = 0;
    int row = 0;       // screen row, 1 to 25
    std::string text;  // the row as UTF-8, trailing blanks trimmed
};

// The rows of the page's screen that the pattern finds something in, top to bottom. Each row is
// matched without its trailing blanks, so "$" means the end of what the row shows.
std::vector<RowMatch> findRows(const PageScreen& page, const RowPattern& pattern);

// findRows over every page an export gives (exportedPages), in that order: one file's search.
std::vector<RowMatch> findInSubject(const PublishedSubject& subject, const RowPattern& pattern);

// "FILE:PAGE:ROW:text"
std::string formatMatch(const std::string& file, const RowMatch& match);

}  // namespace quorin
