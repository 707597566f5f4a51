#include "publish/screen_words.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/cp437.h"

namespace quorin {

namespace {

constexpr int kFirstTextRow = 3;
constexpr int kLastTextRow = 22;
constexpr std::size_t kShortestSignRun = 3;  // "≈≈≈" draws a line; "--" may be a dash
constexpr std::size_t kShortestBanner = 3;   // "Q U O R I N"; "A B" is more likely two words

using Token = std::string;  // code page 437 bytes, no blank

// Code page 437's letters: ASCII, the accented ones from 128 to 165, and the Greek ones from 224.
constexpr bool upperCode(int c) {
    return (c >= 'A' && c <= 'Z') || c == 128 || c == 142 || c == 143 || c == 144 || c == 146 || c == 153 ||
           c == 154 || c == 165;
}
constexpr bool lowerCode(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 129 && c <= 141) || c == 145 || (c >= 147 && c <= 152) || c == 159 ||
           (c >= 160 && c <= 164);
}
constexpr bool wordCode(int c) { return upperCode(c) || lowerCode(c) || (c >= 224 && c <= 235) || (c >= '0' && c <= '9'); }

// The glyphs that only draw: the shapes of 1 to 31 but the arrows, ¶ and §; ⌂; shades, box drawing
// and blocks; the middle dots and the square.
constexpr bool decorationCode(int c) {
    const bool keptShape = c == 18 || c == 20 || c == 21 || c == 23 || (c >= 24 && c <= 27) || c == 29;
    return (c >= 1 && c <= 31 && !keptShape) || c == 127 || (c >= 176 && c <= 223) || c == 249 || c == 250 ||
           c == 254;
}
constexpr bool blankCode(int c) { return c == 0 || c == ' ' || c == 255; }

// Code page 437's blocks and shades, its box lines, and the straight lines among them.
constexpr bool blockCode(int c) { return (c >= 176 && c <= 178) || (c >= 219 && c <= 223); }
constexpr bool boxCode(int c) { return c >= 179 && c <= 218; }
constexpr bool straightLineCode(int c) { return c == 179 || c == 186 || c == 196 || c == 205; }
constexpr bool verticalLineCode(int c) { return c == 179 || c == 186; }
// What a row that only draws a box edge or a rule is made of.
constexpr bool ruleCode(int c) {
    return boxCode(c) || c == '-' || c == '=' || c == '_' || c == '~' || c == '*' || c == '+' || c == '|' ||
           c == 247 || c == 22;  // ≈ ▬
}

// What each code is, looked up for every cell of every row several times over.
enum CodeKind : std::uint16_t {
    kUpper = 1,
    kLower = 2,
    kWord = 4,
    kDecoration = 8,
    kBlank = 16,
    kBlock = 32,
    kBox = 64,
    kStraightLine = 128,
    kVerticalLine = 256,
    kRule = 512,
};
constexpr std::array<std::uint16_t, 256> kCodeKinds = [] {
    std::array<std::uint16_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<std::uint16_t>(
            (upperCode(c) ? kUpper : 0) | (lowerCode(c) ? kLower : 0) | (wordCode(c) ? kWord : 0) |
            (decorationCode(c) ? kDecoration : 0) | (blankCode(c) ? kBlank : 0) | (blockCode(c) ? kBlock : 0) |
            (boxCode(c) ? kBox : 0) | (straightLineCode(c) ? kStraightLine : 0) |
            (verticalLineCode(c) ? kVerticalLine : 0) | (ruleCode(c) ? kRule : 0));
    return table;
}();

bool is(std::uint8_t c, std::uint16_t kinds) { return (kCodeKinds[c] & kinds) != 0; }
bool isUpper(std::uint8_t c) { return is(c, kUpper); }
bool isLower(std::uint8_t c) { return is(c, kLower); }
bool isWordCode(std::uint8_t c) { return is(c, kWord); }
bool isDecoration(std::uint8_t c) { return is(c, kDecoration); }
bool isBlank(std::uint8_t c) { return is(c, kBlank); }
bool isBlockGlyph(std::uint8_t c) { return is(c, kBlock); }
bool isBoxGlyph(std::uint8_t c) { return is(c, kBox); }
bool isStraightLine(std::uint8_t c) { return is(c, kStraightLine); }
bool isVerticalLine(std::uint8_t c) { return is(c, kVerticalLine); }
bool isRuleCode(std::uint8_t c) { return is(c, kRule); }

std::uint8_t lowered(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c + 32);
    switch (c) {
        case 128: return 135;  // Ç ç
        case 142: return 132;  // Ä ä
        case 143: return 134;  // Å å
        case 144: return 130;  // É é
        case 146: return 145;  // Æ æ
        case 153: return 148;  // Ö ö
        case 154: return 129;  // Ü ü
        case 165: return 164;  // Ñ ñ
        default: return c;
    }
}


// A single line glyph between blanks stands for a dash ("Q U O R I N ─ a viewer"): kept as this
// code, which only a dash token holds, and written as "—".
constexpr char kDash = '\xC4';
constexpr std::string_view kDashToken = "\xC4";

bool isLoneLine(std::string_view row, std::size_t at) {
    const auto c = static_cast<std::uint8_t>(row[at]);
    auto blankAt = [&](std::size_t i) { return i >= row.size() || isBlank(static_cast<std::uint8_t>(row[i])); };
    return (c == 0xC4 || c == 0xCD) && at > 0 && blankAt(at - 1) && blankAt(at + 1);
}


std::vector<Token> wordTokens(std::string_view cp437) {
    // Most rows of most screens are blank or only draw.
    if (std::all_of(cp437.begin(), cp437.end(), [](char c) { return is(static_cast<std::uint8_t>(c), kBlank | kDecoration); }))
        return {};
    std::string kept(cp437);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!is(static_cast<std::uint8_t>(kept[i]), kBlank | kDecoration)) continue;
        kept[i] = isLoneLine(cp437, i) ? kDash : ' ';
    }
    for (std::size_t at = 0; at < kept.size();) {
        std::size_t end = at;
        while (end < kept.size() && kept[end] == kept[at]) ++end;
        const auto c = static_cast<std::uint8_t>(kept[at]);
        if (end - at >= kShortestSignRun && c != ' ' && !isWordCode(c)) kept.replace(at, end - at, end - at, ' ');
        at = end;
    }
    // Counted first: a page's rows are kept while its site is written, so each holds just its words.
    std::size_t count = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) count += kept[i] != ' ' && (i == 0 || kept[i - 1] == ' ');
    std::vector<Token> tokens;
    tokens.reserve(count);
    for (std::size_t at = kept.find_first_not_of(' '); at != std::string::npos; at = kept.find_first_not_of(' ', at)) {
        const std::size_t end = std::min(kept.find(' ', at), kept.size());
        tokens.push_back(kept.substr(at, end - at));
        at = end;
    }
    // A dash with nothing on one side of it joins nothing.
    while (!tokens.empty() && tokens.back() == kDashToken) tokens.pop_back();
    while (!tokens.empty() && tokens.front() == kDashToken) tokens.erase(tokens.begin());
    // A banner of spaced capitals is one word.
    auto isCapital = [](const Token& t) { return t.size() == 1 && isUpper(static_cast<std::uint8_t>(t[0])); };
    bool banner = false;
    for (std::size_t i = 0; i + kShortestBanner <= tokens.size() && !banner; ++i) {
        std::size_t end = i;
        while (end < tokens.size() && isCapital(tokens[end])) ++end;
        banner = end - i >= kShortestBanner;
    }
    if (!banner) return tokens;
    std::vector<Token> joined;
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t end = i;
        while (end < tokens.size() && isCapital(tokens[end])) ++end;
        if (end - i >= kShortestBanner) {
            Token word;
            for (std::size_t k = i; k < end; ++k) word += tokens[k];
            joined.push_back(word);
            i = end;
        } else {
            joined.push_back(tokens[i++]);
        }
    }
    return joined;
}

// Every code's glyph, looked up for every code of every word.
const std::array<std::string_view, 256> kGlyphs = [] {
    std::array<std::string_view, 256> glyphs;
    for (int c = 0; c < 256; ++c) glyphs[c] = cp437Glyph(static_cast<std::uint8_t>(c));
    return glyphs;
}();

std::string utf8(const std::vector<Token>& tokens) {
    std::size_t size = 0;
    for (const Token& token : tokens) size += 3 * token.size() + 1;  // no glyph is longer
    std::string out;
    out.reserve(size);
    for (const Token& token : tokens) {
        if (!out.empty()) out += ' ';
        if (token == kDashToken) {
            out += "\xE2\x80\x94";
            continue;
        }
        for (char c : token) {
            const std::string_view glyph = kGlyphs[static_cast<std::uint8_t>(c)];
            if (glyph.size() == 1) out.push_back(glyph[0]);
            else out += glyph;
        }
    }
    return out;
}

// The length of utf8({token}).
std::size_t utf8Size(const Token& token) {
    if (token == kDashToken) return 3;
    std::size_t size = 0;
    for (char c : token) size += kGlyphs[static_cast<std::uint8_t>(c)].size();
    return size;
}

std::string rowCodes(const Screen& screen, int row) {
    std::string codes(kColumns, ' ');
    for (int column = 1; column <= kColumns; ++column) codes[column - 1] = static_cast<char>(cellAt(screen, row, column).code);
    if (screen.cursorVisible && screen.cursorRow == row) codes[screen.cursorColumn - 1] = ' ';
    return codes;
}

bool any(const Token& token, bool (*test)(std::uint8_t)) {
    for (char c : token)
        if (test(static_cast<std::uint8_t>(c))) return true;
    return false;
}

bool anyInTokens(const std::vector<Token>& tokens, bool (*test)(std::uint8_t)) {
    for (const Token& token : tokens)
        if (any(token, test)) return true;
    return false;
}

// The first code of the row that is neither blank nor decoration: what its words open with.
std::uint8_t firstKept(const Screen& screen, int row) {
    for (int column = 1; column <= kColumns; ++column) {
        const std::uint8_t c = cellAt(screen, row, column).code;
        if (!isBlank(c) && !isDecoration(c)) return c;
    }
    return 0;
}

// Signs that frame text drawn without box glyphs ("*  A BOX OF STARS  *", "| a | b |").
bool isFrameSign(char c) { return c == '*' || c == '|' || c == '+' || c == '#' || c == '='; }
bool isFrame(const Token& token) {
    for (char c : token)
        if (!isFrameSign(c)) return false;
    return true;
}
bool isBulletGlyph(std::uint8_t c) { return c == 16 || c == 7 || c == 4 || c == 26 || c == 175 || c == 249 || c == 250 || c == 254; }

constexpr std::size_t kColumnGap = 4;  // blanks between words that set them in columns
constexpr int kRunOnWidth = 40;        // a row that ends within this many columns of its edge is a line of its own
constexpr int kLowerRunOnWidth = 30;   // ... unless the next row opens in small letters past this many

std::uint8_t codeAt(const ReadRow& r, int column) { return static_cast<std::uint8_t>(r.codes[static_cast<std::size_t>(column) - 1]); }

ReadRow readRow(const Screen& screen, int row) {
    ReadRow r;
    r.number = row;
    r.codes = rowCodes(screen, row);
    r.tokens = wordTokens(r.codes);
    r.words = anyInTokens(r.tokens, isWordCode);
    bool blocks = false, crossings = false, onlyRule = true, columns = false, lineBetween = false;
    int lastWord = 0;
    for (int column = kColumns; column > 0 && !lastWord; --column)
        if (isWordCode(codeAt(r, column))) lastWord = column;
    std::size_t blanks = 0;
    bool wordBefore = false;
    for (int column = 1; column <= kColumns; ++column) {
        const std::uint8_t c = codeAt(r, column);
        if (isBlank(c)) {
            ++blanks;
            continue;
        }
        if (!r.first) r.first = column;
        if (!isDecoration(c)) {
            // Words set apart in columns; a frame of signs around them is no column.
            columns = columns || (wordBefore && blanks >= kColumnGap && column <= lastWord);
            if (!r.left) r.left = column;
            r.right = column;
        }
        blanks = 0;
        blocks = blocks || isBlockGlyph(c);
        crossings = crossings || (isBoxGlyph(c) && !isStraightLine(c));
        onlyRule = onlyRule && isRuleCode(c);
        if (isVerticalLine(c) && wordBefore)
            for (int after = column + 1; after <= kColumns && !lineBetween; ++after) lineBetween = isWordCode(codeAt(r, after));
        wordBefore = wordBefore || isWordCode(c);
    }
    if (!r.first) return r;
    if (!r.words) r.kind = onlyRule ? RowKind::Drawing : RowKind::Art;
    else r.kind = blocks || crossings || lineBetween || columns ? RowKind::Art : RowKind::Text;
    // A bullet: a glyph that marks an item, or -, * or + alone before words.
    const std::uint8_t lead = codeAt(r, r.first);
    int end = kColumns;
    while (isBlank(codeAt(r, end))) --end;
    // (A row that ends in the sign it starts with is framed by it, not an item.)
    const bool asciiBullet = (lead == '-' || lead == '*' || lead == '+') && r.first < kColumns &&
                             isBlank(codeAt(r, r.first + 1)) && codeAt(r, end) != lead;
    r.bullet = r.kind == RowKind::Text && (isBulletGlyph(lead) || asciiBullet);
    r.textLeft = r.left;
    if (r.bullet && asciiBullet) {
        r.textLeft = r.first + 1;
        while (r.textLeft < kColumns && isBlank(codeAt(r, r.textLeft))) ++r.textLeft;
        r.tokens.erase(r.tokens.begin());  // the bullet, which is no word of the item's
    }
    if (r.kind == RowKind::Text) {
        while (isFrame(r.tokens.back())) r.tokens.pop_back();
        while (isFrame(r.tokens.front())) r.tokens.erase(r.tokens.begin());
    }
    return r;
}

// Columns the row's first word takes, as drawn (up to the next blank).
int firstWordWidth(const ReadRow& r) {
    int width = 0;
    for (int column = r.left; column <= kColumns && !isBlank(codeAt(r, column)); ++column) ++width;
    return width;
}

// Every letter lowered but the first.
std::vector<Token> sentenceCase(std::vector<Token> tokens) {
    bool first = true;
    for (Token& token : tokens)
        for (char& c : token) {
            const auto code = static_cast<std::uint8_t>(c);
            if (!isUpper(code) && !isLower(code)) continue;
            if (!first) c = static_cast<char>(lowered(code));
            first = false;
        }
    return tokens;
}

// Whether rows[i + 1] goes on with rows[i]'s words: both text at one edge (rows[i]'s own, or its
// item's words), and the next row's first word would not have fitted on this one within the widest
// row of their edge, or the next row opens in small letters after a long row.
bool runsOn(const std::vector<ReadRow>& rows, std::size_t i) {
    if (i + 1 >= rows.size()) return false;
    const ReadRow& a = rows[i];
    const ReadRow& b = rows[i + 1];
    const int edge = a.bullet ? a.textLeft : a.left;
    if (a.kind != RowKind::Text || b.kind != RowKind::Text || b.bullet || b.left != edge) return false;
    int widest = std::max(a.right, edge + kRunOnWidth);
    for (std::size_t k = i + 1; k < rows.size() && rows[k].kind == RowKind::Text && rows[k].left == edge; ++k)
        widest = std::max(widest, rows[k].right);
    const bool small = !b.tokens.empty() && isLower(static_cast<std::uint8_t>(b.tokens.front()[0]));
    return a.right + 1 + firstWordWidth(b) > widest || (small && a.right - edge >= kLowerRunOnWidth);
}

bool endsIn(const Token& token, std::string_view signs) { return !token.empty() && signs.find(token.back()) != std::string_view::npos; }

std::vector<Token> firstOf(const std::vector<Token>& tokens, std::size_t count) {
    return {tokens.begin(), tokens.begin() + static_cast<long>(count)};
}

// The words up to the first end of a sentence or, failing one, of a clause; failing both, as many
// words as fit a heading, "…" after them.
std::string firstPhrase(const std::vector<Token>& tokens) {
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
        if (endsIn(tokens[i], ".!?")) return utf8(firstOf(tokens, i + 1));
    for (std::size_t i = 2; i + 1 < tokens.size(); ++i)
        if (endsIn(tokens[i], ",;:") || tokens[i + 1] == kDashToken) return utf8(firstOf(tokens, i + 1));
    const std::string all = utf8(tokens);
    if (all.size() <= kLongestHeading) return all;
    std::size_t count = 1;
    for (std::size_t size = utf8Size(tokens[0]);
         count < tokens.size() && size + 1 + utf8Size(tokens[count]) + 3 <= kLongestHeading; ++count)
        size += 1 + utf8Size(tokens[count]);
    return utf8(firstOf(tokens, count)) + "\xE2\x80\xA6";
}

struct Heading {
    std::string text;
    int row = 0;         // the screen row it is from
    bool whole = false;  // the row says nothing more than the heading
};

// Without `wantText` only where the heading is and whether it is its row's whole.
Heading headingOf(const std::vector<ReadRow>& rows, bool wantText = true) {
    for (std::size_t i = 0; i < rows.size() && rows[i].number <= kLastTextRow; ++i) {
        if (!rows[i].words) continue;
        const std::vector<Token>& tokens = rows[i].tokens;
        Heading heading;
        heading.row = rows[i].number;
        std::size_t run = 0;
        int capitalWords = 0;
        while (run < tokens.size() && !any(tokens[run], isLower)) capitalWords += any(tokens[run++], isUpper);
        if (run < tokens.size() && capitalWords >= 2) {
            if (wantText) heading.text = utf8(sentenceCase(firstOf(tokens, run)));  // run in, before ordinary text
        } else {
            const std::vector<Token> words = run == tokens.size() ? sentenceCase(tokens) : tokens;
            const std::string all = utf8(words);
            heading.whole = !runsOn(rows, i) && all.size() <= kLongestHeading;
            if (wantText) heading.text = heading.whole ? all : firstPhrase(words);
        }
        while (!heading.text.empty() && std::string_view(".,:;- ").find(heading.text.back()) != std::string_view::npos)
            heading.text.pop_back();
        return heading;
    }
    return {};
}

// The row that names the choice of `key` (choiceWords), 0 for none.
int choiceRow(const Screen& screen, std::uint8_t key) {
    const std::string alone(1, static_cast<char>(key));
    for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
        if (firstKept(screen, row) != key) continue;
        const std::vector<Token> tokens = wordTokens(rowCodes(screen, row));
        if (tokens.empty()) continue;  // the key's own sign in a run that only draws
        const Token& lead = tokens.front();
        const bool opens = lead == alone || (lead.size() == 2 && lead[0] == alone[0] && std::string_view(".):").find(lead[1]) != std::string_view::npos);
        if (opens && anyInTokens(std::vector<Token>(tokens.begin() + 1, tokens.end()), isWordCode)) return row;
    }
    return 0;
}

// What a choice's row says after its key and the signs before its first word.
std::string choiceRowWords(const Screen& screen, int row) {
    std::vector<Token> tokens = wordTokens(rowCodes(screen, row));
    tokens.erase(tokens.begin());
    while (!tokens.empty() && !any(tokens.front(), isWordCode)) tokens.erase(tokens.begin());
    return utf8(tokens);
}

// Rows as drawn, with the indent they share left out, and their words.
ReadingBlock artBlock(const std::vector<ReadRow>& rows, std::size_t from, std::size_t to) {
    ReadingBlock block;
    block.kind = ReadingKind::Art;
    int indent = kColumns;
    for (std::size_t i = from; i <= to; ++i)
        if (rows[i].first) indent = std::min(indent, rows[i].first - 1);
    for (std::size_t i = from; i <= to; ++i) {
        std::string codes = rows[i].codes.substr(static_cast<std::size_t>(indent));
        while (!codes.empty() && isBlank(static_cast<std::uint8_t>(codes.back()))) codes.pop_back();
        block.columns = std::max(block.columns, static_cast<int>(codes.size()));
        std::string line;
        for (char c : codes) line += isBlank(static_cast<std::uint8_t>(c)) ? std::string_view(" ") : cp437Glyph(static_cast<std::uint8_t>(c));
        block.lines.push_back(line);
        if (rows[i].words) block.words.push_back(utf8(rows[i].tokens));
    }
    return block;
}

}  // namespace

std::string wordsOf(std::string_view cp437) { return utf8(wordTokens(cp437)); }

std::string rowWords(const Screen& screen, int row) { return wordsOf(rowCodes(screen, row)); }

std::string drawnOut(std::string_view cp437) {
    std::string out;
    out.reserve(3 * cp437.size());
    bool gap = false;
    for (char c : cp437) {
        const auto code = static_cast<std::uint8_t>(c);
        if (is(code, kBlank | kDecoration)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        const std::string_view glyph = kGlyphs[code];
        if (glyph.size() == 1) out.push_back(glyph[0]);
        else out += glyph;
    }
    return out;
}

std::string pageHeading(const Screen& screen) {
    // The rows up to the first with words, and those that may go on with it: all a heading needs.
    std::vector<ReadRow> rows;
    for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
        rows.push_back(readRow(screen, row));
        if (!rows.back().words) continue;
        const int edge = rows.back().bullet ? rows.back().textLeft : rows.back().left;
        while (++row <= kLastTextRow) {
            rows.push_back(readRow(screen, row));
            if (rows.back().kind != RowKind::Text || rows.back().left != edge) break;
        }
        break;
    }
    return headingOf(rows).text;
}

std::string choiceWords(const Screen& screen, std::uint8_t key) {
    const int row = choiceRow(screen, key);
    return row ? choiceRowWords(screen, row) : "";
}

std::vector<ReadRow> readTextRows(const Screen& screen, bool bottomRows) {
    std::vector<ReadRow> rows;
    const int last = bottomRows ? kRows : kLastTextRow;
    rows.reserve(static_cast<std::size_t>(last - kFirstTextRow + 1));
    for (int row = kFirstTextRow; row <= last; ++row) rows.push_back(readRow(screen, row));
    return rows;
}

ScreenReading readScreen(const Screen& screen, bool bottomRows) {
    ScreenReading reading;
    reading.rows = readTextRows(screen, bottomRows);
    if (!bottomRows) {
        reading.heading = headingOf(reading.rows).text;
    } else {
        // The heading comes from the text rows alone, as pageHeading reads them.
        const std::vector<ReadRow> textRows(reading.rows.begin(), reading.rows.begin() + (kLastTextRow - kFirstTextRow + 1));
        reading.heading = headingOf(textRows).text;
    }
    return reading;
}

std::vector<ReadingBlock> readingBlocks(const Screen& screen, const std::vector<std::uint8_t>& choices, bool bottomRows) {
    return readingBlocks(screen, readTextRows(screen, bottomRows), choices);
}

std::vector<ReadingBlock> readingBlocks(const Screen& screen, const std::vector<ReadRow>& rows,
                                        const std::vector<std::uint8_t>& choices) {
    const Heading heading = headingOf(rows, false);
    std::uint8_t choiceAt[kRows + 1] = {};  // the key of the choice a screen row names, 0 for none
    for (std::uint8_t key : choices)
        if (const int row = choiceRow(screen, key); row && !choiceAt[row]) choiceAt[row] = key;

    // Art: from the first to the last art row of rows that no blank row parts, with the box rows
    // just around them.
    std::vector<std::size_t> artEnd(rows.size(), 0);  // at an art block's first row: one past its last
    for (std::size_t at = 0; at < rows.size();) {
        std::size_t end = at;
        while (end < rows.size() && rows[end].kind != RowKind::Blank) ++end;
        std::size_t first = end, last = at;
        for (std::size_t i = at; i < end; ++i)
            if (rows[i].kind == RowKind::Art) first = std::min(first, i), last = i;
        if (first < end) {
            while (first > at && rows[first - 1].kind == RowKind::Drawing) --first;
            while (last + 1 < end && rows[last + 1].kind == RowKind::Drawing) ++last;
            artEnd[first] = last + 1;
        }
        at = std::max(end, at + 1);
    }

    std::vector<ReadingBlock> blocks;
    bool open = false;  // the last block is a paragraph or an item that the next row may go on with
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReadRow& row = rows[i];
        if (artEnd[i]) {
            blocks.push_back(artBlock(rows, i, artEnd[i] - 1));
            i = artEnd[i] - 1;
            open = false;
            continue;
        }
        if (row.kind != RowKind::Text || (row.number == heading.row && heading.whole)) {
            open = false;
            continue;
        }
        const std::string words = utf8(row.tokens);
        const bool sameEdge = open && rows[i - 1].left == row.left;
        if (const std::uint8_t key = choiceAt[row.number]) {
            blocks.push_back({ReadingKind::Choice, {choiceRowWords(screen, row.number)}, {}, key, 0});
            open = false;
        } else if (open && runsOn(rows, i - 1)) {
            blocks.back().lines.back() += " " + words;
        } else if (row.bullet) {
            blocks.push_back({ReadingKind::Item, {words}, {}, 0, 0});
            open = true;
        } else if (!sameEdge && !anyInTokens(row.tokens, isLower) && words.size() <= kLongestHeading && !runsOn(rows, i)) {
            blocks.push_back({ReadingKind::Heading, {utf8(sentenceCase(row.tokens))}, {}, 0, 0});
            open = false;
        } else if (sameEdge && blocks.back().kind == ReadingKind::Paragraph) {
            blocks.back().lines.push_back(words);  // a line of its own in the same paragraph
        } else {
            blocks.push_back({ReadingKind::Paragraph, {words}, {}, 0, 0});
            open = true;
        }
    }
    return blocks;
}

std::string pageSummary(const Screen& screen, std::size_t limit) {
    std::string all;
    // Rows past the limit would all be cut away.
    for (int row = kFirstTextRow; row <= kLastTextRow && all.size() <= limit; ++row) {
        const std::string words = rowWords(screen, row);
        if (!words.empty()) all += (all.empty() ? "" : " ") + words;
    }
    if (all.size() <= limit) return all;
    const std::string ellipsis = "\xE2\x80\xA6";
    std::size_t cut = all.rfind(' ', limit - ellipsis.size());
    if (cut == std::string::npos || cut == 0) {
        // One word longer than the limit: cut it at a character's start.
        cut = limit - ellipsis.size();
        while (cut > 0 && (static_cast<std::uint8_t>(all[cut]) & 0xC0) == 0x80) --cut;
    }
    return all.substr(0, cut) + ellipsis;
}

}  // namespace quorin
