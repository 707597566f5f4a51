// Words as a site's search sees them: runs of the code page 437 glyphs that are letters or digits in
// Unicode (A-Z, a-z, 0-9, the accented letters, the Greek letters, ª º ⁿ ½ ¼ ²), each glyph folded to
// its lower case (Ä to ä, Σ to σ, Ω to ω). The site's script splits what the reader types and the rows
// it shows with the same rule (\p{L} and \p{N}, each character lowered alone); the browser tests hold
// the two to the same words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// The folded glyph of a code as UTF-8, or "" when the code's glyph is no part of a word.
std::string_view foldedWordGlyph(std::uint8_t code);

// The words of a row of code page 437 bytes, folded, as UTF-8, in the order they stand.
std::vector<std::string> searchWords(std::string_view cp437);

// The first `characters` characters of a folded word (characters, not bytes).
std::string wordPrefix(std::string_view word, std::size_t characters);

}  // namespace quorin
