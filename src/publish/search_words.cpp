/*
 * Cuts rows of code page 437 bytes into lower-case UTF-8 words, and shortens such words by whole
 * characters. A table of 256 strings, built on first use, drives the cutting: a code with a
 * non-empty entry adds that entry to the current word, and a code with an empty one ends the word.
 * The lookup of a single code and the word splitter read the same table, so they agree on what
 * belongs to a word.
 */
#include "publish/search_words.h"

#include <array>

#include "console/cp437.h"

namespace quorin {

namespace {

// The codes above 127 whose glyphs are letters or digits, with the lower case of the capitals.
struct FoldedCode {
    std::uint8_t code;
    std::string_view lower;  // "" when the glyph is its own lower case
};
constexpr FoldedCode kHighWordCodes[] = {
    {0x80, "ç"}, {0x81, ""}, {0x82, ""}, {0x83, ""}, {0x84, ""}, {0x85, ""}, {0x86, ""}, {0x87, ""},
    {0x88, ""}, {0x89, ""}, {0x8A, ""}, {0x8B, ""}, {0x8C, ""}, {0x8D, ""}, {0x8E, "ä"}, {0x8F, "å"},
    {0x90, "é"}, {0x91, ""}, {0x92, "æ"}, {0x93, ""}, {0x94, ""}, {0x95, ""}, {0x96, ""}, {0x97, ""},
    {0x98, ""}, {0x99, "ö"}, {0x9A, "ü"}, {0x9F, ""},  // ¢ £ ¥ ₧ are currency signs
    {0xA0, ""}, {0xA1, ""}, {0xA2, ""}, {0xA3, ""}, {0xA4, ""}, {0xA5, "ñ"}, {0xA6, ""}, {0xA7, ""},
    {0xAB, ""}, {0xAC, ""},  // ½ ¼
    {0xE0, ""}, {0xE1, ""}, {0xE2, "γ"}, {0xE3, ""}, {0xE4, "σ"}, {0xE5, ""}, {0xE6, ""}, {0xE7, ""},
    {0xE8, "φ"}, {0xE9, "θ"}, {0xEA, "ω"}, {0xEB, ""}, {0xED, ""}, {0xEE, ""},  // ∞ is no letter
    {0xFC, ""}, {0xFD, ""},  // ⁿ ²
};

struct FoldTable {
    std::array<std::string, 256> folded;
};

const FoldTable& foldTable() {
    static const FoldTable table = [] {
        FoldTable made;
        // Codes that none of these loops fill keep an empty string, which searchWords takes as a
        // break between words.
        for (int c = '0'; c <= '9'; ++c) made.folded[c] = std::string(1, static_cast<char>(c));
        for (int c = 'a'; c <= 'z'; ++c) made.folded[c] = std::string(1, static_cast<char>(c));
        for (int c = 'A'; c <= 'Z'; ++c) made.folded[c] = std::string(1, static_cast<char>(c - 'A' + 'a'));
        for (const FoldedCode& high : kHighWordCodes)
            made.folded[high.code] = high.lower.empty() ? std::string(cp437Glyph(high.code)) : std::string(high.lower);
        return made;
    }();
    return table;
}

}  // namespace

// The view points into the static table, so it stays valid after the call.
std::string_view foldedWordGlyph(std::uint8_t code) { return foldTable().folded[code]; }

std::vector<std::string> searchWords(std::string_view cp437) {
    const auto& folded = foldTable().folded;
    std::vector<std::string> words;
    words.reserve(16);
    std::string word;
    for (char c : cp437) {
        // The cast matters where char is signed: byte 0x8E would otherwise become a negative
        // index.
        const std::string_view glyph = folded[static_cast<std::uint8_t>(c)];
        if (glyph.size() == 1) {
            word.push_back(glyph[0]);
        } else if (!glyph.empty()) {
            word += glyph;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    // Closes a word that runs to the end of the row: "A-1" gives "a" at the hyphen and "1" here.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string wordPrefix(std::string_view word, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < characters && end < word.size(); ++n) {
        char32_t ignored = 0;
        const std::size_t length = decodeUtf8Character(word.substr(end), ignored);
        // A length of 0 still moves on by one byte, so the loop always ends.
        end += length ? length : 1;
    }
    return std::string(word.substr(0, end));
}

}  // namespace quorin
