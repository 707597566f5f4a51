// Code page 437 as sixteen lines of sixteen glyphs, so the table can be checked against a chart line by
// line. Code 0 shows as a blank; code 255 is the no-break space, written as an escape so that the
// source holds no invisible character.
#include "console/cp437.h"

#include <array>
#include <unordered_map>

namespace quorin {

namespace {

constexpr std::array<std::string_view, 16> kGlyphLines = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",  // 0x00
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  // 0x10
    " !\"#$%&'()*+,-./",  // 0x20
    "0123456789:;<=>?",  // 0x30
    "@ABCDEFGHIJKLMNO",  // 0x40
    "PQRSTUVWXYZ[\\]^_",  // 0x50
    "`abcdefghijklmno",  // 0x60
    "pqrstuvwxyz{|}~⌂",  // 0x70
    "ÇüéâäàåçêëèïîìÄÅ",  // 0x80
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  // 0x90
    "áíóúñÑªº¿⌐¬½¼¡«»",  // 0xA0
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",  // 0xB0
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",  // 0xC0
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  // 0xD0
    "αßΓπΣσµτΦΘΩδ∞φε∩",  // 0xE0
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // 0xF0
};

// Length of the UTF-8 sequence that starts with `lead`, or 0 if it cannot start one.
constexpr std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

std::size_t decodeUtf8(std::string_view text, char32_t& codepoint) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8Length(lead);
    if (length == 0 || length > text.size()) return 0;
    if (length == 1) {
        codepoint = lead;
        return 1;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codepoint = value;
    return length;
}

// Each glyph as a view into kGlyphLines, by code: made as the program is compiled, since every cell
// drawn as text looks its glyph up here.
constexpr std::array<std::string_view, 256> kGlyphs = [] {
    std::array<std::string_view, 256> glyphs{};
    for (std::size_t line = 0; line < kGlyphLines.size(); ++line) {
        std::string_view rest = kGlyphLines[line];
        for (std::size_t column = 0; column < 16; ++column) {
            const std::size_t length = utf8Length(static_cast<unsigned char>(rest[0]));
            glyphs[line * 16 + column] = rest.substr(0, length);
            rest.remove_prefix(length);
        }
    }
    return glyphs;
}();

// The way back, made apart from the glyphs, since only the tools that read text need it.
const std::unordered_map<char32_t, std::uint8_t>& codeTable() {
    static const std::unordered_map<char32_t, std::uint8_t> built = [] {
        std::unordered_map<char32_t, std::uint8_t> codes;
        const auto& glyphs = kGlyphs;
        // Code 0 borrows the blank's glyph; the blank itself stays 32.
        for (std::size_t code = 1; code < glyphs.size(); ++code) {
            char32_t codepoint = 0;
            decodeUtf8(glyphs[code], codepoint);
            codes.emplace(codepoint, static_cast<std::uint8_t>(code));
        }
        const std::pair<char32_t, std::uint8_t> lookAlikes[] = {
            {U'\u03B2', 225}, {U'\u2211', 228}, {U'\u03BC', 230}, {U'\u2126', 234},
            {U'\u2205', 237}, {U'\u03D5', 237}, {U'\u2208', 238},
        };
        for (const auto& [codepoint, code] : lookAlikes) codes.emplace(codepoint, code);
        return codes;
    }();
    return built;
}

}  // namespace

std::size_t decodeUtf8Character(std::string_view text, char32_t& codepoint) { return decodeUtf8(text, codepoint); }

std::string_view cp437Glyph(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> cp437FromCodepoint(char32_t codepoint) {
    const auto& codes = codeTable();
    const auto found = codes.find(codepoint);
    if (found == codes.end()) return std::nullopt;
    return found->second;
}

Cp437Conversion cp437FromUtf8(std::string_view utf8) {
    Cp437Conversion result;
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        char32_t codepoint = 0;
        const std::size_t length = decodeUtf8(utf8.substr(offset), codepoint);
        const auto code = length == 0 ? std::nullopt : cp437FromCodepoint(codepoint);
        if (!code) {
            result.ok = false;
            result.badOffset = offset;
            return result;
        }
        result.bytes.push_back(static_cast<char>(*code));
        offset += length;
    }
    return result;
}

}  // namespace quorin
