/*
 * Turns the line-based source text of a subject into the bytes of a subject file, and turns single
 * row texts and keys back into source form. The parser takes one line at a time, appends to the
 * newest page and notes where each value stood, because checks such as whether a target page
 * exists must wait until the last line is read. Errors are collected rather than thrown, and
 * buildSubject compiles only when none was found. The row writer at the end has to stay the
 * inverse of the row reader, since both rest on the same idea of which bytes have a plain glyph.
 */
#include "authoring/subject_source.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "files/shown_name.h"
#include "authoring/source_keywords.h"
#include "console/console.h"
#include "console/cp437.h"
#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "viewer/navigator.h"

namespace quorin {

namespace {

// The cap on records in needRecords. Its error message spells the number out, so the two must
// change together.
constexpr int kMaxRecord = 32767;
// The error after this many is replaced by a notice that reading stops, so reading adds at most
// 101 diagnostics.
constexpr int kMostErrors = 100;

// ---- UTF-8 -------------------------------------------------------------------------------------------

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at `pos` and advances past it; nullopt (and `pos` past the bad byte) on
// ill-formed input.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
    // A length of 0 from the decoder marks ill-formed input. Stepping over one byte even then
    // means a caller that loops moves forward on bad text too.
    char32_t codepoint = 0;
    const std::size_t length = decodeUtf8Character(text.substr(pos), codepoint);
    if (length == 0) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return codepoint;
}

// The inverse of decodeUtf8, with one to four bytes chosen by the size of the value. U+20AC falls
// in the three-byte case: 0x20AC >> 12 is 2, giving E2, then the two lower groups of six bits give
// 82 and AC. There is no range check, so the caller must pass a valid character.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Digits are put in front from the lowest up, and the size test pads to four: 0xE9 becomes U+00E9,
// while 0x1F600 keeps its five digits.
std::string codepointName(char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (char32_t v = cp; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
    return "U+" + digits;
}

// The phrases are fitted into glyphAt's message after "which the screen takes as", so each carries
// its own article. A code without a case yields an empty string, not null, which keeps the string
// concatenation there valid.
const char* controlByteEffect(std::uint8_t code) {
    switch (code) {
        case 7: return "a beep";
        case 9: return "a tab";
        case 10: return "a line end";
        case 12: return "a cleared screen";
        case 13: return "a line end";
        case 28: return "a cursor move right";
        case 29: return "a cursor move left";
        default: return "";
    }
}

// ---- Lines and tokens --------------------------------------------------------------------------------

struct Token {
    // A view into the source text, not a copy, so a token is valid only as long as the text handed
    // to the parser.
    std::string_view text;
    std::size_t offset = 0;  // byte offset in the line
};

// Only the space and the tab separate words. A carriage return is not a blank here;
// parseSubjectSource takes it off the line end beforehand.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits at runs of blanks and keeps each word's byte offset, so that an error can point at the
// word: "page  3" gives "page" at 0 and "3" at 6. Trailing blanks add no empty token, and a blank
// line gives an empty list.
std::vector<Token> tokensOf(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos])) ++pos;
        if (pos > start) tokens.push_back({line.substr(start, pos - start), start});
    }
    return tokens;
}

// Columns count characters: every byte that does not continue a UTF-8 sequence starts one.
int columnOf(std::string_view line, std::size_t offset) {
    // Columns start at 1 and only bytes before the offset are counted. With a two-byte character
    // first on the line, offset 2 is column 2, because its second byte is a continuation. An
    // offset past the end gives the column just after the last character.
    int column = 1;
    for (std::size_t i = 0; i < offset && i < line.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(line[i]))) ++column;
    return column;
}

std::optional<int> parseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // std::from_chars takes a minus sign but refuses a plus, so a leading plus is removed first.
    if (digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test refuses trailing characters, as in "12x", and the error code covers both text
    // without digits and a value too large for int.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// ---- The parser --------------------------------------------------------------------------------------

struct Where {
    int line = 0;
    int column = 0;
};

// Both places are kept because they serve different errors: the key's for a repeated key while
// reading, the target's for a missing page in checkTargets.
struct ChoiceSite {
    Where key;
    Where target;
};

// What the checks after the last line need to know about each page, beside its PageOutline.
struct PageSites {
    // For a page line this is the number's place, or the keyword's when the number is missing or
    // the page is the opening block.
    Where number;
    Where at;
    // Set as soon as the line is seen, even if its number turns out to be bad. Presence here
    // therefore means "already given", not "valid".
    std::optional<Where> defaultPage, previousMenuPage, response;
    // Runs in step with the choices of the page outline: index c means the same choice in both.
    std::vector<ChoiceSite> choices;
    // This list and the skips below have one entry per row of the outline, in the same order;
    // row() fills all three together.
    std::vector<Where> rows;
    std::vector<std::optional<Where>> skips;
    // Set by rows, menu pages, the response position and choices. checkWhole uses it to refuse
    // content on a page given 'at' a record.
    bool hasContent = false;
};

struct Parser {
    ParsedSource result;
    // Has one entry for each page in result.source.pages, at the same index. Only startPage adds
    // to either list.
    std::vector<PageSites> sites;
    int lineNumber = 0;
    // The line being read. Offsets passed to report count from its start, so it must be the
    // current line whenever an error is reported.
    std::string_view line;
    bool titleSeen = false;
    bool headerIntegersSeen = false;
    // True while the last statement was a text row, which is what lets a skip follow. keywordLine
    // clears it and blank or comment lines leave it alone.
    bool lastWasRow = false;
    std::map<int, int> pageLines;  // page number -> line where it was defined

    // Reading stops after kMostErrors, or once the pages need more records than a file can address:
    // what a source of any size costs stays bounded, and nothing it could still say would help.
    bool stopped = false;
    // Counts what passes through report. The errors of checkWhole go in by errorAt and are not
    // limited by it.
    int reported = 0;
    int records = kFirstPageRecord - 1;  // what the pages read so far need, laid out as the writer does

    // The one way in for diagnostics found while reading. After the stop it drops everything, so
    // the notice about stopping is the last one added. The 101st report loses its own message and
    // becomes that notice, at the place where it arose.
    void report(Severity severity, std::size_t offset, std::string message) {
        if (stopped) return;
        if (++reported > kMostErrors) {
            message = "too many errors; the rest of the source is not read";
            severity = Severity::Error;
            stopped = true;
        }
        result.diagnostics.push_back({lineNumber, columnOf(line, offset), severity, std::move(message)});
    }
    void needRecords(int more) {
        records += more;
        if (records > kMaxRecord && !stopped) {
            // The error has to come before the flag is set, because report says nothing once
            // stopped is true.
            error(0, "the pages so far need more than 32767 records, all that a subject file can address; "
                     "the rest of the source is not read");
            stopped = true;
        }
    }
    void error(std::size_t offset, std::string message) { report(Severity::Error, offset, std::move(message)); }

    // The page that statements now belong to, or null while the header is being read. The pointer
    // goes stale when startPage adds a page, so fetch it anew rather than keep it.
    SourcePage* page() { return result.source.pages.empty() ? nullptr : &result.source.pages.back(); }

    // What one escape or one character of a text stands for: `count` bytes of `code`.
    struct TextPiece {
        std::uint8_t code = 0;
        int count = 1;
    };

    // The escape at `pos` (a backslash): \\, \xHH or \xHH*N with N from 1 to `width`. Moves `pos` past
    // it; nullopt once the error is reported.
    std::optional<TextPiece> escapeAt(std::size_t& pos, std::size_t width) {
        // Kept because pos moves on, while an error should point at the backslash.
        const std::size_t at = pos;
        if (pos + 1 < line.size() && line[pos + 1] == '\\') {
            pos += 2;
            return TextPiece{'\\', 1};
        }
        auto hexValue = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        // The length test comes first and guards the three reads after it: an escape needs four
        // characters from the backslash on.
        if (pos + 4 > line.size() || line[pos + 1] != 'x' || hexValue(line[pos + 2]) < 0 ||
            hexValue(line[pos + 3]) < 0) {
            error(at, "unknown escape; an escaped row knows \\xHH (one byte), \\xHH*N (N of them) and \\\\");
            return std::nullopt;
        }
        // The first digit is the high half: \xDB is 13 * 16 + 11 = 219.
        TextPiece piece{static_cast<std::uint8_t>(hexValue(line[pos + 2]) * 16 + hexValue(line[pos + 3])), 1};
        pos += 4;
        // A star counts as a repeat only when a digit follows. Otherwise it is left in place and
        // read as an ordinary character of the row.
        if (pos + 1 < line.size() && line[pos] == '*' && line[pos + 1] >= '0' && line[pos + 1] <= '9') {
            std::size_t end = pos + 1;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
            // A count too large for int comes back empty and gets the same range error as 0 or a
            // count above the width.
            auto repeat = parseInteger(line.substr(pos + 1, end - pos - 1));
            if (!repeat || *repeat < 1 || *repeat > static_cast<int>(width)) {
                error(pos + 1, "a repeat count runs from 1 to " + std::to_string(width));
                return std::nullopt;
            }
            piece.count = *repeat;
            pos = end;
        }
        return piece;
    }

    // The UTF-8 character at `pos` as its code page 437 byte, which must show as a glyph. Moves `pos`
    // past it; nullopt once the error is reported.
    std::optional<std::uint8_t> glyphAt(std::size_t& pos) {
        const std::size_t at = pos;
        auto cp = decodeUtf8(line, pos);
        if (!cp) {
            error(at, "this is not valid UTF-8");
            return std::nullopt;
        }
        if (*cp == '\t') {
            error(at, "a tab in the text; write blanks instead");
            return std::nullopt;
        }
        auto code = cp437FromCodepoint(*cp);
        std::string glyph;
        appendUtf8(glyph, *cp);
        if (!code) {
            error(at, "'" + glyph + "' (" + codepointName(*cp) + ") has no code page 437 form");
            return std::nullopt;
        }
        if (isScreenControlByte(*code)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // The code is written as two hex digits, high half first, so the message shows an
            // escape that can be copied into the row: code 13 gives \x0D.
            std::string escape = std::string("\\x") + kHex[*code >> 4] + kHex[*code & 15];
            error(at, "'" + glyph + "' is code " + std::to_string(*code) + ", which the screen takes as " +
                          controlByteEffect(*code) + ", not a glyph; write " + escape +
                          " in an escaped row (\\|) if that is what you mean");
            return std::nullopt;
        }
        return code;
    }

    // Text after `start` in this line as code page 437 bytes, at most `width` of them.
    std::optional<std::string> convertText(std::size_t start, bool escaped, std::size_t width, const char* what) {
        std::string bytes;
        std::size_t pos = start;
        while (pos < line.size()) {
            const std::size_t at = pos;
            std::optional<TextPiece> piece;
            // Outside an escaped text the backslash is a plain character and goes to glyphAt like
            // the rest.
            if (escaped && line[pos] == '\\') {
                piece = escapeAt(pos, width);
            } else if (auto code = glyphAt(pos)) {
                piece = TextPiece{*code, 1};
            }
            if (!piece) return std::nullopt;
            // Tested before appending, so the text does not grow past the width whatever the
            // repeat count. With a width of 80, 70 bytes followed by \xDB*11 would make 81 and is
            // refused at the backslash.
            if (bytes.size() + static_cast<std::size_t>(piece->count) > width) {
                error(at, std::string("the ") + what + " is longer than " + std::to_string(width) + " columns");
                return std::nullopt;
            }
            bytes.append(static_cast<std::size_t>(piece->count), static_cast<char>(piece->code));
        }
        return bytes;
    }

    // The limits must lie within -32768 to 32767, as they do for the callers here, or the
    // narrowing on return would change the value. The error covers text that is no number as well
    // as one out of range.
    std::optional<std::int16_t> integerToken(const Token& token, int low, int high, const std::string& what) {
        auto value = parseInteger(token.text);
        if (!value || *value < low || *value > high) {
            error(token.offset, what + " must be a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not '" + std::string(token.text) + "'");
            return std::nullopt;
        }
        return static_cast<std::int16_t>(*value);
    }

    // Points at the first surplus word, or just past the last word when something is missing. The
    // list must not be empty; parseLine ensures that by passing on only lines with a word in them.
    bool expectCount(const std::vector<Token>& tokens, std::size_t count, const char* usage) {
        if (tokens.size() == count) return true;
        if (tokens.size() > count)
            error(tokens[count].offset, "unexpected '" + std::string(tokens[count].text) + "'; write " + usage);
        else
            error(tokens.back().offset + tokens.back().text.size(),
                  std::string("something is missing; write ") + usage);
        return false;
    }

    // Guards the statements that write to the current page, which call this before they use
    // page().
    bool needPage(const Token& keyword) {
        if (page()) return true;
        error(keyword.offset, "'" + std::string(keyword.text) + "' belongs to a page; start one with 'page N'");
        return false;
    }

    // The counterpart of needPage for title, header-integers and faithful, which are settled
    // before the first page starts.
    bool beforePages(const Token& keyword) {
        if (!page()) return true;
        error(keyword.offset, "'" + std::string(keyword.text) + "' belongs before the first page");
        return false;
    }

    // Adds a page even when its line is faulty, so that the rows and statements after it still
    // have a page and do not raise errors of their own. A page whose number could not be used
    // keeps number 0, which checkWhole passes over without a second complaint.
    void startPage(bool opening, const std::vector<Token>& tokens) {
        SourcePage newPage;
        newPage.line = lineNumber;
        newPage.opening = opening;
        if (!opening) newPage.outline.number = 0;  // until a valid number is read
        PageSites newSites;
        newSites.number = {lineNumber, columnOf(line, tokens[0].offset)};
        if (opening) {
            newPage.outline.listed = false;
            expectCount(tokens, 1, "'opening' alone on its line");
            // The new page is not in the list yet, so it cannot be mistaken for an earlier opening
            // block.
            for (const SourcePage& earlier : result.source.pages)
                if (earlier.opening)
                    error(tokens[0].offset,
                          "there is already an opening block (line " + std::to_string(earlier.line) + ")");
        } else if (tokens.size() == 1) {
            expectCount(tokens, 2, "'page N'");
        } else {
            newSites.number = {lineNumber, columnOf(line, tokens[1].offset)};
            // Negative numbers are let through here, since a faithful source may hold them.
            // checkWhole refuses them for other sources.
            if (auto number = integerToken(tokens[1], -32768, 32767, "a page number")) {
                if (*number == 0) {
                    error(tokens[1].offset, "page 0 means no page; page numbers run from 1 to 32767");
                } else if (auto earlier = pageLines.find(*number); earlier != pageLines.end()) {
                    error(tokens[1].offset, "page " + std::to_string(*number) + " is already defined (line " +
                                                std::to_string(earlier->second) + ")");
                } else {
                    // Only the first use of a number is recorded. A repeat keeps number 0, and its
                    // error names the line of the first.
                    pageLines[*number] = lineNumber;
                    newPage.outline.number = *number;
                }
            }
            if (tokens.size() >= 3 && tokens[2].text == kPageAtWord) {
                if (expectCount(tokens, 4, "'page N at RECORD'")) {
                    // The place is noted before the record number is checked, but it is used only
                    // when atRecord is set.
                    newSites.at = {lineNumber, columnOf(line, tokens[3].offset)};
                    if (auto record = integerToken(tokens[3], -32768, 0, "the record of a page given 'at'"))
                        newPage.atRecord = *record;
                }
            } else {
                expectCount(tokens, 2, "'page N'");
            }
        }
        // Has to be read before newPage is moved into the list on the next line.
        const bool takesRecords = !newPage.atRecord;
        result.source.pages.push_back(std::move(newPage));
        sites.push_back(std::move(newSites));
        lastWasRow = false;
        // A page needs records even without any rows. One given 'at' a record is not laid out and
        // so counts for none.
        if (takesRecords) needRecords(recordsForRows(0));
    }

    void row(std::size_t barOffset, bool escaped) {
        SourcePage* current = page();
        if (!current) {
            error(barOffset, "a text row outside a page; start a page with 'page N'");
            return;
        }
        // The text begins right after the mark, which is one byte for | and two for \|. A blank
        // after the mark is therefore part of the row.
        std::size_t start = barOffset + (escaped ? 2 : 1);
        auto bytes = convertText(start, escaped, kTextWidth, "row");
        // A row that failed to convert is kept as an empty one. The rows after it stay at their
        // places, the lists in PageSites stay in step, and a skip after it still has a row to
        // belong to.
        current->outline.rows.push_back({bytes.value_or(""), 0});
        sites.back().rows.push_back({lineNumber, columnOf(line, barOffset)});
        sites.back().skips.push_back(std::nullopt);
        sites.back().hasContent = true;
        lastWasRow = true;
        // Laid out as the writer lays the page out, a row may start a further record.
        const int rows = static_cast<int>(current->outline.rows.size());
        if (!current->atRecord && recordsForRows(rows) > recordsForRows(rows - 1)) needRecords(1);
    }

    // title TEXT, title |TEXT or title \\|TEXT
    void titleLine(const Token& keyword) {
        if (!beforePages(keyword)) return;
        if (titleSeen) error(keyword.offset, "the title is given twice");
        titleSeen = true;
        // Blanks between the keyword and the text are dropped in all three forms. To begin a title
        // with a blank, the bar form is needed.
        std::size_t pos = keyword.offset + keyword.text.size();
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        std::optional<std::string> bytes;
        if (line.substr(pos, 1) == "|") {
            bytes = convertText(pos + 1, false, kTitleWidth, "title");
        } else if (line.substr(pos, 2) == "\\|") {
            bytes = convertText(pos + 2, true, kTitleWidth, "title");
        } else {
            std::size_t end = line.size();
            while (end > pos && isBlank(line[end - 1])) --end;
            // convertText reads to the end of the line, so the line is shortened for the call to
            // leave out trailing blanks of a bare title, then put back. Columns in errors are
            // unaffected, as they count from the start.
            std::string_view saved = line;
            line = line.substr(0, end);
            bytes = convertText(pos, false, kTitleWidth, "title");
            line = saved;
        }
        if (bytes) result.source.title = *bytes;
    }

    void headerIntegersLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        // With the wrong number of words nothing is stored and the line does not count as given,
        // so a correct line after it is not called a repeat.
        if (!beforePages(keyword) || !expectCount(tokens, 3, "'header-integers A B'")) return;
        if (headerIntegersSeen) error(keyword.offset, "the header integers are given twice");
        headerIntegersSeen = true;
        auto first = integerToken(tokens[1], -32768, 32767, "a header integer");
        auto second = integerToken(tokens[2], -32768, 32767, "a header integer");
        result.source.headerInteger1 = first.value_or(0);
        result.source.headerInteger2 = second.value_or(0);
    }

    void faithfulLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        if (!beforePages(keyword) || !expectCount(tokens, 1, "'faithful' alone on its line")) return;
        result.source.faithful = true;
    }

    // default N or previous N
    void menuPageLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        const std::string_view word = keyword.text;
        if (!needPage(keyword) || !expectCount(tokens, 2, word == "default" ? "'default N'" : "'previous N'"))
            return;
        bool isDefault = word == "default";
        auto& site = isDefault ? sites.back().defaultPage : sites.back().previousMenuPage;
        if (site) {
            error(keyword.offset, std::string(isDefault ? "the default page" : "the previous-menu page") +
                                      " is given twice on this page (line " + std::to_string(site->line) + ")");
            return;
        }
        // Noted before the number is checked, so a second line on the same page is reported as a
        // repeat even if the first held a bad number.
        site = Where{lineNumber, columnOf(line, tokens[1].offset)};
        sites.back().hasContent = true;
        if (auto target = integerToken(tokens[1], -32768, 32767, "a page number"))
            (isDefault ? page()->outline.defaultPage : page()->outline.previousMenuPage) = *target;
    }

    void responseLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        if (!needPage(keyword) || !expectCount(tokens, 3, "'response ROW COLUMN'")) return;
        if (sites.back().response) {
            error(keyword.offset, "the response position is given twice on this page (line " +
                                      std::to_string(sites.back().response->line) + ")");
            return;
        }
        sites.back().response = Where{lineNumber, columnOf(line, tokens[1].offset)};
        sites.back().hasContent = true;
        auto rowValue = integerToken(tokens[1], -32768, 32767, "a screen row");
        auto columnValue = integerToken(tokens[2], -32768, 32767, "a screen column");
        // The position is stored only as a pair. If either value is bad, neither is written and
        // the outline keeps what it had.
        if (rowValue && columnValue) {
            if (*rowValue == 0) {
                error(tokens[1].offset, "row 0 means the standard prompt; leave the 'response' line out for it");
                return;
            }
            page()->outline.responseRow = *rowValue;
            page()->outline.responseColumn = *columnValue;
        }
    }

    // choice KEY -> PAGE
    void choiceLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        if (!needPage(keyword)) return;
        // Picks the more helpful message. "choice A 3" has a third word that is not the arrow, so
        // the arrow is asked for; "choice A ->" has the arrow and is told that something is
        // missing.
        if (tokens.size() != 4 || tokens[2].text != kChoiceArrow) {
            if (tokens.size() >= 3 && tokens[2].text != kChoiceArrow)
                error(tokens[2].offset, "expected '->' after the key; write 'choice KEY -> PAGE'");
            else
                expectCount(tokens, 4, "'choice KEY -> PAGE'");
            return;
        }
        sites.back().hasContent = true;
        const Token& keyToken = tokens[1];
        std::optional<std::uint8_t> key;
        // Blanks separate words, so the space key cannot be written as itself and has a word of
        // its own.
        if (keyToken.text == kSpaceKeyWord) {
            key = ' ';
        } else if (keyToken.text.size() == 1 && keyToken.text[0] > ' ' && keyToken.text[0] < 127) {
            key = static_cast<std::uint8_t>(keyToken.text[0]);
        } else {
            error(keyToken.offset, "'" + std::string(keyToken.text) +
                                       "' is not a key; a key is one character from ! to ~, or the word space");
            return;
        }
        std::vector<PageChoice>& choices = page()->outline.choices;
        for (std::size_t c = 0; c < choices.size(); ++c) {
            // Keys are compared as bytes, so a and A are two different choices.
            if (choices[c].key == *key) {
                error(keyToken.offset, "key " + std::string(keyToken.text) +
                                           " is already a choice on this page (line " +
                                           std::to_string(sites.back().choices[c].key.line) + ")");
                return;
            }
        }
        if (choices.size() == kChoiceCount) {
            error(keyword.offset, "a page holds at most 20 choices");
            return;
        }
        auto target = integerToken(tokens[3], -32768, 32767, "a page number");
        // Leaves before either list has grown. The two additions that follow must stay together,
        // or errors would name the wrong choice.
        if (!target) return;
        choices.push_back({*key, *target});
        sites.back().choices.push_back(
            {{lineNumber, columnOf(line, keyToken.offset)}, {lineNumber, columnOf(line, tokens[3].offset)}});
    }

    // skip N, right after the row it belongs to
    void skipLine(const std::vector<Token>& tokens, bool wasRow) {
        const Token& keyword = tokens[0];
        if (!needPage(keyword)) return;
        if (!wasRow || sites.back().skips.empty() || sites.back().skips.back()) {
            error(keyword.offset, "'skip' belongs right after a text row, once");
            return;
        }
        if (!expectCount(tokens, 2, "'skip N'")) return;
        if (auto count = integerToken(tokens[1], -32768, 32767, "a skip count")) {
            page()->outline.rows.back().skipCount = *count;
            sites.back().skips.back() = Where{lineNumber, columnOf(line, tokens[1].offset)};
        }
    }

    void keywordLine(const std::vector<Token>& tokens) {
        const Token& keyword = tokens[0];
        // Saved before the reset, since skip has to know whether a row came just before it. Any
        // keyword, even an unknown one, ends the chance to add a skip.
        const bool wasRow = lastWasRow;
        lastWasRow = false;
        const std::optional<Statement> statement = statementNamed(keyword.text);
        if (!statement) {
            error(keyword.offset, "'" + std::string(keyword.text) + "' is not known here; expected " +
                                      std::string(authorStatementList()) + " or a text row starting with " +
                                      std::string(kRowMark));
            return;
        }
        switch (*statement) {
            case Statement::Page: startPage(false, tokens); break;
            case Statement::Opening: startPage(true, tokens); break;
            case Statement::Title: titleLine(keyword); break;
            case Statement::HeaderIntegers: headerIntegersLine(tokens); break;
            case Statement::Faithful: faithfulLine(tokens); break;
            case Statement::Default:
            case Statement::Previous: menuPageLine(tokens); break;
            case Statement::Response: responseLine(tokens); break;
            case Statement::Choice: choiceLine(tokens); break;
            case Statement::Skip: skipLine(tokens, wasRow); break;
        }
    }

    void parseLine(std::string_view text) {
        // Set first, because every error offset and convertText refer to this member and not to
        // the parameter.
        line = text;
        std::size_t pos = 0;
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        // A # starts a comment only as the first character after any blanks; within a row it is
        // ordinary text.
        if (pos == line.size() || line[pos] == '#') return;  // blank lines and comments keep a row's skip open
        if (line[pos] == '|') return row(pos, false);
        if (line.substr(pos, 2) == "\\|") return row(pos, true);
        keywordLine(tokensOf(line));
    }

    // ---- Checks that need the whole source ----

    void errorAt(Where where, std::string message) {
        result.diagnostics.push_back({where.line, where.column, Severity::Error, std::move(message)});
    }

    void checkWhole() {
        SubjectSource& source = result.source;
        const bool faithful = source.faithful;
        bool hasPage1 = false;
        bool hasOpening = false;
        bool page1AtRecord = false;
        int listed = 0;
        for (std::size_t p = 0; p < source.pages.size(); ++p) {
            const SourcePage& page = source.pages[p];
            const PageSites& site = sites[p];
            if (page.opening) {
                hasOpening = true;
                if (!faithful)
                    errorAt(site.number, "an opening block is only for faithful dumps; the page shown first is page 1");
            } else {
                if (page.outline.number == 1) {
                    hasPage1 = true;
                    page1AtRecord = page.atRecord.has_value();
                }
                if (page.outline.number < 0 && !faithful) errorAt(site.number, "page numbers run from 1 to 32767");
                // Every page but the opening block counts, also one given 'at' a record, as it
                // takes a directory entry too.
                ++listed;
            }
            if (page.atRecord) {
                if (!faithful) errorAt(site.at, "'at' is only for faithful dumps; sjt lays out the records itself");
                if (site.hasContent) errorAt(site.at, "a page 'at' a record of 0 or below holds nothing");
                // The remaining checks concern content, and such a page may have none.
                continue;
            }
            checkRows(page, site, faithful);
            checkTargets(page, site, faithful);
            checkResponse(page, site, faithful);
        }
        // Three cases: with neither page 1 nor an opening block nothing could be shown first,
        // which even a faithful source may not do. With an opening block alone, only a faithful
        // source passes. With page 1 'at' a record, the opening block is needed to fill the first
        // page's place.
        if (!hasPage1 && !hasOpening)
            result.diagnostics.push_back(
                {1, 1, Severity::Error, "there is no page 1; page 1 is the main menu and the page shown first"});
        else if (!hasPage1 && !faithful)
            result.diagnostics.push_back({1, 1, Severity::Error, "there is no page 1; page 1 is the main menu"});
        else if (page1AtRecord && !hasOpening)
            result.diagnostics.push_back(
                {1, 1, Severity::Error, "record 10 needs a page: page 1 is 'at' a record, so give an opening block"});
        if (listed > kDirectoryRecords * kEntriesPerRecord)
            result.diagnostics.push_back({1, 1, Severity::Error, "a subject holds at most 512 pages"});
        // Pages needing more records than a file can address were refused while reading (needRecords).
    }

    // Where each row lands, the way the page display counts: the next row goes skip + 1 further down.
    // A faithful source may say anything a file holds, and its rows land where the display's 16-bit
    // counter puts them (a huge skip wraps round above the screen); an author's row after a huge skip
    // is past row 20, and is told so.
    void checkRows(const SourcePage& page, const PageSites& site, bool faithful) {
        // Rows count from 1. A row with skip 2 puts the next one on 1 + 2 + 1 = 4, and skip -1
        // puts it on the same row again. The test comes before each row, so the skip of the last
        // row is not judged. One error ends the check, as the rows after it would mostly repeat
        // it.
        int counter = 1;
        for (std::size_t r = 0; r < page.outline.rows.size(); ++r) {
            if (counter > kTextRows) {
                errorAt(site.rows[r],
                        "this row would be text row " + std::to_string(counter) + "; a page shows text rows 1 to 20");
                return;
            }
            if (counter < 1 && !faithful) {
                errorAt(site.rows[r], "this row would land above the page text (text row " + std::to_string(counter) +
                                          "); the skip counts before it go back too far");
                return;
            }
            const std::int16_t skip = page.outline.rows[r].skipCount;
            // An author's counter is a plain int and does not wrap: 1 + 32767 + 1 is 32769 and is
            // reported as past row 20.
            counter = faithful ? nextRowCounter(static_cast<std::int16_t>(counter), skip) : counter + skip + 1;
        }
    }

    bool defines(int number) const {
        // 0 means no page and is not a key of pageLines, so it is refused without a lookup.
        if (number <= 0) return number < 0 && pageLines.count(number);
        return pageLines.count(number) > 0;
    }

    // Looks targets up among all pages read, so a choice may lead to a page defined later. A
    // faithful source is let through with whatever targets it has.
    void checkTargets(const SourcePage& page, const PageSites& site, bool faithful) {
        if (faithful) return;
        for (std::size_t c = 0; c < page.outline.choices.size(); ++c) {
            int target = page.outline.choices[c].targetPage;
            if (target <= 0)
                errorAt(site.choices[c].target, "a choice must lead to a page from 1 to 32767");
            else if (!defines(target))
                errorAt(site.choices[c].target,
                        "this choice leads to page " + std::to_string(target) + ", which is not defined");
        }
        if (site.defaultPage) {
            int target = page.outline.defaultPage;
            if (target <= 0)
                errorAt(*site.defaultPage, "the default page must be from 1 to 32767; leave the line out for none");
            else if (!defines(target))
                errorAt(*site.defaultPage, "the default page " + std::to_string(target) + " is not defined");
        }
        if (site.previousMenuPage) {
            int target = page.outline.previousMenuPage;
            if (target <= 0)
                errorAt(*site.previousMenuPage,
                        "the previous-menu page must be from 1 to 32767; leave the line out for page 1");
            else if (!defines(target))
                errorAt(*site.previousMenuPage, "the previous-menu page " + std::to_string(target) + " is not defined");
        }
    }

    // A position is accepted where the viewer can draw the field (one in column 80 goes to column 79).
    void checkResponse(const SourcePage& page, const PageSites& site, bool faithful) {
        // Row 0 is left alone: responseLine stores no position with it, so there is none to judge.
        if (faithful || !site.response || page.outline.responseRow == 0) return;
        const ScreenPlace place = ownResponsePlace(page.outline.responseRow, page.outline.responseColumn);
        // The row is tried first with column 1. If that passes and the full position does not, the
        // column must be at fault, and the message can say so.
        if (!onScreen(place.row, 1))
            errorAt(*site.response, "the response row must be from 1 to " + std::to_string(kRows));
        else if (!onScreen(place.row, place.column))
            errorAt(*site.response, "the response column must be from 1 to " + std::to_string(kColumns));
    }
};

}  // namespace

// Gives the file:line:column: severity: message form common to compilers.
std::string formatDiagnostic(std::string_view fileName, const SourceDiagnostic& diagnostic) {
    return shownName(fileName) + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
           (diagnostic.severity == Severity::Error ? ": error: " : ": warning: ") + diagnostic.message;
}

// Warnings do not count, and a source without diagnostics is fine.
bool ParsedSource::ok() const {
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [](const SourceDiagnostic& d) { return d.severity == Severity::Error; });
}

// Reads the whole text and returns the source together with its diagnostics in the order of their
// places. The source is returned even when there are errors, so check ok() before compiling it.
ParsedSource parseSubjectSource(std::string_view text) {
    Parser parser;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark some editors add
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view lineText = text.substr(pos, end - pos);
        // Removes one carriage return, so files with CR LF line ends read the same as those with
        // LF alone.
        if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
        ++parser.lineNumber;
        // What follows the final line end is an empty piece and not a line to read. Empty text
        // also passes through here once, and checkWhole then reports the missing page 1.
        if (!(end == text.size() && lineText.empty())) parser.parseLine(lineText);
        if (parser.stopped) break;
        pos = end + 1;
    }
    if (!parser.stopped) parser.checkWhole();
    // checkWhole adds its errors after those found while reading, so they are sorted in by place.
    // The sort is stable to keep errors at the same place in the order they were found.
    std::stable_sort(parser.result.diagnostics.begin(), parser.result.diagnostics.end(),
                     [](const SourceDiagnostic& a, const SourceDiagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    // The result is a member and not a local variable of its own, so without the explicit move it
    // would be copied.
    return std::move(parser.result);
}

// Expects a source that parsed without errors and does no checks of its own. Pages are laid out
// first, then the directory entries that point to records outside the layout are added to the
// finished image.
std::string compileSubjectSource(const SubjectSource& source) {
    SubjectOutline outline;
    outline.title = source.title;
    // Record 10 is the page shown first: the opening block when there is one, else page 1.
    auto first = std::find_if(source.pages.begin(), source.pages.end(), [](const SourcePage& p) { return p.opening; });
    if (first == source.pages.end())
        first = std::find_if(source.pages.begin(), source.pages.end(),
                             [](const SourcePage& p) { return p.outline.number == 1 && !p.atRecord; });
    if (first != source.pages.end()) outline.pages.push_back(first->outline);
    // The rest follow in source order. The first page is skipped as it is already in the outline,
    // and pages 'at' a record are skipped as they have nothing to lay out.
    for (auto p = source.pages.begin(); p != source.pages.end(); ++p)
        if (p != first && !p->atRecord) outline.pages.push_back(p->outline);

    SubjectImage image = layOutSubject(outline);
    putHeaderIntegers(image, source.headerInteger1, source.headerInteger2);
    // Listed pages take the leading directory entries, so counting them gives the zero-based index
    // of the first one free for pages 'at' a record.
    int entry = static_cast<int>(
        std::count_if(outline.pages.begin(), outline.pages.end(), [](const PageOutline& p) { return p.listed; }));
    for (const SourcePage& page : source.pages) {
        if (!page.atRecord || entry >= kDirectoryRecords * kEntriesPerRecord) continue;
        // Turns the running index into a directory record and a place within it, both counted from
        // 1. Index 0 is record 1, place 1, and index kEntriesPerRecord is record 2, place 1.
        putDirectoryEntry(image, entry / kEntriesPerRecord + 1, entry % kEntriesPerRecord + 1, page.outline.number,
                          *page.atRecord);
        ++entry;
    }
    return imageBytes(image);
}

CompiledSource buildSubject(std::string_view text) {
    ParsedSource parsed = parseSubjectSource(text);
    CompiledSource compiled;
    // ok() reads the diagnostics, so this must come before they are moved out below. With errors,
    // bytes is left as it was created, and the caller learns the reason from the diagnostics.
    if (parsed.ok()) compiled.bytes = compileSubjectSource(parsed.source);
    compiled.diagnostics = std::move(parsed.diagnostics);
    return compiled;
}

// ---- Writing source text -----------------------------------------------------------------------------

bool isScreenControlByte(std::uint8_t code) { return actsOnScreen(code); }

namespace {

// A byte that a "|" row can hold as its glyph: one that reads back as itself and is not a control
// byte. 0 has no glyph of its own (it shows as a blank) and 255 looks like a blank, so both are escaped.
bool hasPlainGlyph(std::uint8_t code) {
    if (code == 0 || code == 255 || isScreenControlByte(code)) return false;
    std::string_view glyph = cp437Glyph(code);
    std::size_t pos = 0;
    auto cp = decodeUtf8(glyph, pos);
    // The glyph must be exactly one character and lead back to the same code. A code whose glyph
    // maps to another one would change on being read, so it is escaped instead.
    return cp && pos == glyph.size() && cp437FromCodepoint(*cp) == code;
}

}  // namespace

// The inverse of row() and convertText for a row no wider than kTextWidth, except that trailing
// blanks are dropped. It prefers the | form and takes the escaped one only if some byte needs it.
// An empty row gives a single bar.
std::string sourceRowText(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ') --end;
    bytes = bytes.substr(0, end);
    bool plain =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return hasPlainGlyph(static_cast<std::uint8_t>(c)); });
    if (plain) {
        std::string out = "|";
        for (char c : bytes) out += cp437Glyph(static_cast<std::uint8_t>(c));
        return out;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\\|";
    // A '*' right after an escape would read as a repeat, and a digit right after a repeat count
    // would lengthen it: those are escaped too.
    bool afterEscape = false;
    bool afterRepeat = false;
    for (std::size_t i = 0; i < bytes.size();) {
        auto code = static_cast<std::uint8_t>(bytes[i]);
        // Bytes 07 2A are written \x07\x2A, since \x07* followed by a digit would be read as a
        // repeat. Five bytes 00 and then the digit 3 become \x00*5\x33, as a bare 3 would make the
        // count 53.
        bool ambiguous = (afterEscape && code == '*') || (afterRepeat && code >= '0' && code <= '9');
        afterEscape = afterRepeat = false;
        if (code == '\\') {
            // Sets neither flag, because escapeAt returns from a doubled backslash without looking
            // for a repeat, so a star after it is plain text.
            out += "\\\\";
            ++i;
        } else if (hasPlainGlyph(code) && !ambiguous) {
            out += cp437Glyph(code);
            ++i;
        } else {
            std::size_t run = 1;
            while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
            out += std::string("\\x") + kHex[code >> 4] + kHex[code & 15];
            // Four equal bytes or more are written as one repeat: \x00*4 takes 6 characters in
            // place of 16. A shorter run writes one byte per pass, so three bytes 07 come out as
            // \x07\x07\x07.
            if (run >= 4) {
                out += "*" + std::to_string(run);
                afterRepeat = true;
            } else {
                run = 1;
            }
            afterEscape = true;
            i += run;
        }
    }
    return out;
}

// Mirrors the keys choiceLine accepts: the word for the space, and the characters from ! to ~ as
// themselves. For any other key there is no source form, and the caller has to deal with the empty
// result.
std::optional<std::string> sourceKeyText(std::uint8_t key) {
    if (key == ' ') return std::string(kSpaceKeyWord);
    if (key > ' ' && key < 127) return std::string(1, static_cast<char>(key));
    return std::nullopt;
}

}  // namespace quorin
