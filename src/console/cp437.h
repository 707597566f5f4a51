// Code page 437: the glyph of every code as UTF-8, and the way back from a Unicode code point.
// The model and the subject files keep raw bytes; only the renderer and the tools translate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// The glyph of a code as UTF-8: the graphic glyphs of 1 to 31 and 127 included, code 0 a blank.
std::string_view cp437Glyph(std::uint8_t code);

// The code whose glyph is `codepoint`. A blank (U+0020) gives 32, never 0. A few look-alikes that
// editors commonly produce are accepted too: U+03B2 beta for 225, U+2211 sum for 228, U+03BC mu for
// 230, U+2126 ohm for 234, U+2205 empty set and U+03D5 phi for 237, U+2208 element-of for 238.
// Control code points (U+0000 to U+001F, U+007F) have no glyph and give nothing.
std::optional<std::uint8_t> cp437FromCodepoint(char32_t codepoint);

// Decodes the one UTF-8 character at the start of `text` (well-formed only: no overlong forms, no
// surrogates, nothing past U+10FFFF): its length in bytes, or 0 when it is ill-formed or cut off.
std::size_t decodeUtf8Character(std::string_view text, char32_t& codepoint);

// UTF-8 text to code page 437 bytes. On ill-formed UTF-8 or a character with no code, `ok` is false
// and `badOffset` is the byte offset where the offending character starts; `bytes` holds what was
// converted before it.
struct Cp437Conversion {
    std::string bytes;
    bool ok = true;
    std::size_t badOffset = 0;
};
Cp437Conversion cp437FromUtf8(std::string_view utf8);

}  // namespace quorin
