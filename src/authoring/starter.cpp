/*
 * Builds the file name and the text of a new subject source. The text is one raw string literal
 * with tokens between @ signs; starterSource copies it, cuts the file's name and stem out of the
 * path, and fills in the tokens one kind after another. Nothing here touches the disk or keeps
 * state between calls. The literal ends at the first closing parenthesis followed by a double
 * quote, so no row of it may contain that pair.
 */
#include "authoring/starter.h"

#include "files/shown_name.h"

namespace quorin {

namespace {

constexpr std::string_view kSourceExtension = ".sjs";
constexpr std::string_view kGeneralTitle = "A new subject";
// Compared with a count of bytes, which equals columns here because plainTitle lets only ASCII
// through.
constexpr std::size_t kLongestTitle = 40;

// @FILE@ (the file's name), @WORD@ (the same as a command's word: commandWord) and @TITLE@ are filled
// in. Every row stays within 80 columns and every page within 20 rows,
// and each statement is explained where it is first used.
constexpr std::string_view kStarter = R"(# @FILE@: a Quorin subject source. Lines starting with # are comments.
#   sjt preview @WORD@                 shows it in the terminal as you edit and save it
#   sjt serve @WORD@                   the same in a web browser
#   sjt build @WORD@ -o NAME.SJT       makes the subject file the viewer opens
# The whole language is described in sjs(5).

# title TEXT: the subject's title, shown in the header row (at most 40 columns).
title @TITLE@

# page N starts a page. Page 1 is the main menu: the page shown first, and again on F3.
page 1
# default N: the page that Enter alone leads to.
default 2
# choice KEY -> PAGE: typing KEY (one character, or the word space) and Enter shows PAGE.
choice 1 -> 2
choice 2 -> 3
# A line starting with | is one text row of the page, exactly as it will look: up to 80
# columns of code page 437 (box lines, shades, ☺ ♥ ► and the like), from the top down.
|
|   ╔═══════════════════════════════════════════════════════════════╗
|   ║  Your new subject: change this text, save it, and look again  ║
|   ╚═══════════════════════════════════════════════════════════════╝
# skip N: N blank rows after the row above.
skip 1
|     1  ►  A page of text
|     2  ►  A page with an answer box of its own
skip 1
|   Type 1 or 2 and press Enter. Enter alone shows the page of text; F10 quits.

page 2
# previous N: the page F2 (previous menu) leads to; page 1 when the line is left out.
previous 1
default 3
choice m -> 1
|
|   A PAGE OF TEXT
|   ══════════════
|
|   Write your text here, twenty rows at most.
|
|   Enter alone goes on to the next page, m and Enter back to the menu,
|   F1 to the page shown before this one.

page 3
previous 1
default 1
# response ROW COLUMN: where this page's answer is typed (screen rows 1 to 25, columns
# 1 to 79) instead of at the bottom right. Text row 1 is screen row 3.
response 12 41
|
|   A PAGE WITH AN ANSWER BOX OF ITS OWN
|   ═════════════════════════════════════
|
|   This page has its answer box inside the page: the cursor waits in it.
|
|
|                 ┌────────────────────────────┐
|                 │                            │
|                 │  Back to the menu? ►       │
|                 │                            │
|                 └────────────────────────────┘
|
|   Enter alone goes back to the menu.

# An escaped row starts with \| and may hold bytes that have no glyph of their own:
# \xHH is the byte HH, \xHH*N that byte N times, \\ a backslash. sjt dump also writes
# faithful, opening, header-integers and 'page N at R' for files an author would not write.
)";

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size is tested first: for a text shorter than the ending the subtraction would wrap
    // round and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A title the starter can write bare: letters, digits, blanks inside, and a few marks.
bool plainTitle(std::string_view text) {
    // A file called just .sjs leaves an empty stem, which is refused here and so gets the general
    // title.
    if (text.empty() || text.size() > kLongestTitle || text.front() == ' ' || text.back() == ' ') return false;
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The bytes of a letter such as é fail this test too, so a name with one falls back to the
        // general title.
        if (!letterOrDigit && std::string_view(" _-.,'").find(c) == std::string_view::npos) return false;
    }
    return true;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the text just put in, so a replacement that holds the token itself
    // is not expanded again. `from` must not be empty: it would be found at every position and the
    // loop would never end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string starterSourcePath(std::string_view name) {
    // The comparison is case-sensitive: demo gives demo.sjs and demo.sjs stays, but DEMO.SJS gives
    // DEMO.SJS.sjs.
    if (endsWith(name, kSourceExtension)) return std::string(name);
    return std::string(name) + std::string(kSourceExtension);
}

std::string starterSource(std::string_view path) {
    const std::string_view file = baseName(path);
    std::string_view stem = file;
    // For maths/fractions.sjs the file is fractions.sjs and the stem fractions. Only the title
    // uses the stem; the comments and commands in the text need the name with its extension.
    if (endsWith(stem, kSourceExtension)) stem.remove_suffix(kSourceExtension.size());
    std::string text(kStarter);
    replaceAll(text, "@FILE@", file);
    replaceAll(text, "@WORD@", commandWord(file));
    replaceAll(text, "@TITLE@", plainTitle(stem) ? stem : kGeneralTitle);
    return text;
}

}  // namespace quorin
