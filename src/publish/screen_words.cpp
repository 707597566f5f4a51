#include "publish/screen_words.h"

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
bool isUpper(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == 128 || c == 142 || c == 143 || c == 144 || c == 146 || c == 153 ||
           c == 154 || c == 165;
}
bool isLower(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 129 && c <= 141) || c == 145 || (c >= 147 && c <= 152) || c == 159 ||
           (c >= 160 && c <= 164);
}
bool isWordCode(std::uint8_t c) { return isUpper(c) || isLower(c) || (c >= 224 && c <= 235) || (c >= '0' && c <= '9'); }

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

// The glyphs that only draw: the shapes of 1 to 31 but the arrows, ¶ and §; ⌂; shades, box drawing
// and blocks; the middle dots and the square.
constexpr bool isDecoration(std::uint8_t c) {
    const bool keptShape = c == 18 || c == 20 || c == 21 || c == 23 || (c >= 24 && c <= 27) || c == 29;
    return (c >= 1 && c <= 31 && !keptShape) || c == 127 || (c >= 176 && c <= 223) || c == 249 || c == 250 ||
           c == 254;
}

constexpr bool isBlank(std::uint8_t c) { return c == 0 || c == ' ' || c == 255; }

// A single line glyph between blanks stands for a dash ("Q U O R I N ─ a viewer"): kept as this
// code, which only a dash token holds, and written as "—".
constexpr char kDash = '\xC4';

bool isLoneLine(std::string_view row, std::size_t at) {
    const auto c = static_cast<std::uint8_t>(row[at]);
    auto blankAt = [&](std::size_t i) { return i >= row.size() || isBlank(static_cast<std::uint8_t>(row[i])); };
    return (c == 0xC4 || c == 0xCD) && at > 0 && blankAt(at - 1) && blankAt(at + 1);
}

// Which codes only draw or are blank, by code, looked up for every cell of every row.
constexpr std::array<bool, 256> kDrawnOnly = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = isBlank(static_cast<std::uint8_t>(c)) || isDecoration(static_cast<std::uint8_t>(c));
    return table;
}();

std::vector<Token> wordTokens(std::string_view cp437) {
    // Most rows of most screens are blank or only draw.
    bool any = false;
    for (char c : cp437) any = any || !kDrawnOnly[static_cast<std::uint8_t>(c)];
    if (!any) return {};
    std::string kept(cp437);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!kDrawnOnly[static_cast<std::uint8_t>(kept[i])]) continue;
        kept[i] = isLoneLine(cp437, i) ? kDash : ' ';
    }
    for (std::size_t at = 0; at < kept.size();) {
        std::size_t end = at;
        while (end < kept.size() && kept[end] == kept[at]) ++end;
        const auto c = static_cast<std::uint8_t>(kept[at]);
        if (end - at >= kShortestSignRun && c != ' ' && !isWordCode(c)) kept.replace(at, end - at, end - at, ' ');
        at = end;
    }
    std::vector<Token> tokens;
    tokens.reserve(16);
    for (std::size_t at = kept.find_first_not_of(' '); at != std::string::npos; at = kept.find_first_not_of(' ', at)) {
        const std::size_t end = std::min(kept.find(' ', at), kept.size());
        tokens.push_back(kept.substr(at, end - at));
        at = end;
    }
    // A dash with nothing on one side of it joins nothing.
    while (!tokens.empty() && tokens.back() == Token(1, kDash)) tokens.pop_back();
    while (!tokens.empty() && tokens.front() == Token(1, kDash)) tokens.erase(tokens.begin());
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

std::string utf8(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& token : tokens) {
        if (!out.empty()) out += ' ';
        if (token == Token(1, kDash)) {
            out += "\xE2\x80\x94";
            continue;
        }
        for (char c : token) out += cp437Glyph(static_cast<std::uint8_t>(c));
    }
    return out;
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

std::vector<Token> headingOf(const std::vector<Token>& tokens) {
    if (!anyInTokens(tokens, isLower)) return sentenceCase(tokens);
    std::size_t run = 0;
    int capitalWords = 0;
    while (run < tokens.size() && !any(tokens[run], isLower)) capitalWords += any(tokens[run++], isUpper);
    if (capitalWords < 2) return tokens;
    std::vector<Token> lead(tokens.begin(), tokens.begin() + static_cast<long>(run));
    Token& last = lead.back();
    while (!last.empty() && std::string_view(":;,.-").find(last.back()) != std::string_view::npos) last.pop_back();
    if (last.empty()) lead.pop_back();
    return sentenceCase(lead);
}

// The first code of the row that is neither blank nor decoration: what its words open with.
std::uint8_t firstKept(const Screen& screen, int row) {
    for (int column = 1; column <= kColumns; ++column) {
        const std::uint8_t c = cellAt(screen, row, column).code;
        if (!isBlank(c) && !isDecoration(c)) return c;
    }
    return 0;
}

}  // namespace

std::string wordsOf(std::string_view cp437) { return utf8(wordTokens(cp437)); }

std::string rowWords(const Screen& screen, int row) { return wordsOf(rowCodes(screen, row)); }

std::vector<std::string> screenRowWords(const Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows; ++row) rows.push_back(rowWords(screen, row));
    return rows;
}

std::vector<std::vector<std::string>> screenParagraphs(const std::vector<std::string>& rows) {
    std::vector<std::vector<std::string>> paragraphs;
    bool open = false;
    for (const std::string& words : rows) {
        if (words.empty()) {
            open = false;
            continue;
        }
        if (!open) paragraphs.emplace_back();
        paragraphs.back().push_back(words);
        open = true;
    }
    return paragraphs;
}

std::string pageHeading(const Screen& screen) {
    for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
        const std::vector<Token> tokens = wordTokens(rowCodes(screen, row));
        if (anyInTokens(tokens, isWordCode)) return utf8(headingOf(tokens));
    }
    return "";
}

std::string choiceWords(const Screen& screen, std::uint8_t key) {
    const std::string alone(1, static_cast<char>(key));
    for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
        if (firstKept(screen, row) != key) continue;
        std::vector<Token> tokens = wordTokens(rowCodes(screen, row));
        if (tokens.size() < 2) continue;
        const Token& lead = tokens.front();
        const bool opens = lead == alone || (lead.size() == 2 && lead[0] == alone[0] && std::string_view(".):").find(lead[1]) != std::string_view::npos);
        if (!opens) continue;
        tokens.erase(tokens.begin());
        while (!tokens.empty() && !anyInTokens({tokens.front()}, isWordCode)) tokens.erase(tokens.begin());
        if (!tokens.empty()) return utf8(tokens);
    }
    return "";
}

std::string pageSummary(const std::vector<std::string>& rows, std::size_t limit) {
    std::string all;
    for (int row = kFirstTextRow; row <= kLastTextRow && row <= static_cast<int>(rows.size()); ++row) {
        const std::string& words = rows[static_cast<std::size_t>(row) - 1];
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
