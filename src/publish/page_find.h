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
#include <utility>
#include <vector>

#include "publish/page_screens.h"

namespace re2 {
class RE2;
}

#include "files/status.h"

namespace quorin {

struct RowPattern {
    std::shared_ptr<const re2::RE2> matcher;  // shared: a compiled pattern is read-only
    std::shared_ptr<const re2::RE2> marker;   // with `marks`: the same, its match in a group
};

// What grep's options make of a pattern.
struct RowPatternOptions {
    bool ignoreCase = false;  // -i: the case of every letter folded, as in a UTF-8 locale
    bool wholeWords = false;  // -w: a match neither follows nor is followed by a letter, digit or '_'
    bool wholeRows = false;   // -x: a match is the whole row
    bool marks = false;       // matchedParts will be asked what the matches cover
};

// Compiles `pattern` (UTF-8). When it cannot, what is wrong with it, a phrase naming the part at fault
// ("\1 is a back-reference, which this search cannot match in linear time").
[[nodiscard]] Status compileRowPattern(std::string_view pattern, const RowPatternOptions& options, RowPattern& compiled);

// Whether the pattern finds something in one row's UTF-8 text.
bool rowMatches(const RowPattern& pattern, std::string_view utf8Row);

// What the matches in a row cover, left to right, as byte ranges [first, second) of it, none empty: the
// parts grep --color marks (and grep -o prints). Nothing unless compiled with `marks`.
std::vector<std::pair<std::size_t, std::size_t>> matchedParts(const RowPattern& pattern, std::string_view utf8Row);

struct RowMatch {
    std::int16_t page = 0;
    int row = 0;         // screen row, 1 to 25; 0 for the title
    std::string text;    // the row as UTF-8, trailing blanks trimmed
};

// The subject's title as every page's header shows it, as UTF-8 without its trailing blanks.
std::string titleText(const PublishedSubject& subject);

// Which rows a search gives (grep's -v and -m).
struct RowSelection {
    bool invert = false;  // the rows the pattern does not match
    std::size_t most = SIZE_MAX;  // stop after this many
};

// One file's search: the title, matched once, then each page an export gives (exportedPages), in that
// order, its rows top to bottom. A page's first row that shows the title is its header, which every
// page repeats: it is left to the title (a page the viewer stops on may have moved it off the screen).
// Each row is matched without its trailing blanks, so "$" means the end of what the row shows.
std::vector<RowMatch> findInSubject(const PublishedSubject& subject, const RowPattern& pattern,
                                    const RowSelection& selection = {});

// "FILE:PAGE:ROW:text", or for the title "FILE:title:text"
std::string formatMatch(const std::string& file, const RowMatch& match);

}  // namespace quorin
