/*
 * Checks the code page 437 table in both directions and the conversion of whole UTF-8 strings
 * built on the same code page. Glyphs come back from the table as UTF-8, so the first two tests
 * pass them through a small decoder and compare code points. One test pins chosen codes to their
 * characters, the next walks all 256 codes there and back, and the last two cover inputs that are
 * not plain table glyphs. Code 0 is the exception to the round trip, because its blank belongs to
 * 32.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorin {
namespace {

// Decodes a glyph that the table is known to hold as exactly one code point.
char32_t onlyCodepoint(std::string_view glyph) {
    // 0xFFFFFFFF lies beyond any Unicode code point, so as a result it marks a glyph that is empty
    // or has the wrong length and cannot equal an expected character.
    if (glyph.empty()) return 0xFFFFFFFF;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    if (lead < 0x80) return glyph.size() == 1 ? lead : 0xFFFFFFFF;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (glyph.size() != length) return 0xFFFFFFFF;
    // The shift leaves only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. The heart, E2 99 A5, starts as 2, becomes 0x99 and ends as 0x2665.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (glyph[i] & 0x3F);
    return value;
}

TEST(Cp437, WellKnownGlyphs) {
    const struct {
        int code;
        char32_t codepoint;
        const char* name;
    } cases[] = {
        {0, U' ', "code 0 blank"},          {1, U'\u263A', "smiling face"},
        {3, U'\u2665', "heart"},            {7, U'\u2022', "bullet"},
        {8, U'\u25D8', "inverse bullet"},   {10, U'\u25D9', "inverse circle"},
        {13, U'\u266A', "note"},            {15, U'\u263C', "sun"},
        {16, U'\u25BA', "right pointer"},   {17, U'\u25C4', "left pointer"},
        {24, U'\u2191', "up arrow"},        {27, U'\u2190', "left arrow"},
        {28, U'\u221F', "right angle"},     {31, U'\u25BC', "down triangle"},
        {32, U' ', "blank"},                {65, U'A', "A"},
        {92, U'\\', "backslash"},           {126, U'~', "tilde"},
        {127, U'\u2302', "house"},          {128, U'\u00C7', "C cedilla"},
        {158, U'\u20A7', "peseta"},         {159, U'\u0192', "florin"},
        {169, U'\u2310', "reversed not"},   {176, U'\u2591', "light shade"},
        {179, U'\u2502', "light vertical"}, {186, U'\u2551', "double vertical"},
        {196, U'\u2500', "light horizontal"}, {201, U'\u2554', "double down right"},
        {205, U'\u2550', "double horizontal"}, {219, U'\u2588', "full block"},
        {221, U'\u258C', "left half block"}, {223, U'\u2580', "upper half block"},
        {224, U'\u03B1', "alpha"},          {225, U'\u00DF', "sharp s"},
        {230, U'\u00B5', "micro"},          {236, U'\u221E', "infinity"},
        {240, U'\u2261', "identical"},      {247, U'\u2248', "almost equal"},
        {249, U'\u2219', "bullet operator"}, {250, U'\u00B7', "middle dot"},
        {252, U'\u207F', "superscript n"},  {254, U'\u25A0', "black square"},
        {255, U'\u00A0', "no-break space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
        EXPECT_EQ(onlyCodepoint(cp437Glyph(static_cast<std::uint8_t>(c.code))), c.codepoint);
    }
}

TEST(Cp437, EveryCodeIsOneCharacterAndDistinctAndComesBack) {
    std::set<std::string_view> seen;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const std::string_view glyph = cp437Glyph(static_cast<std::uint8_t>(code));
        const char32_t codepoint = onlyCodepoint(glyph);
        // This one is fatal, since the checks below mean nothing for a glyph that did not decode.
        ASSERT_NE(codepoint, 0xFFFFFFFF);
        EXPECT_GE(codepoint, 0x20u) << "a glyph must never be a control character";
        // The skip comes before the insert; otherwise 32 would be reported as a duplicate. The
        // reverse lookup would fail for 0 too, as a blank gives 32.
        if (code == 0) continue;  // shares the blank with 32
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice: " << glyph;
        EXPECT_EQ(cp437FromCodepoint(codepoint), std::optional<std::uint8_t>(code));
    }
}

TEST(Cp437, ReverseLookupOfBlanksControlsAndLookAlikes) {
    EXPECT_EQ(cp437FromCodepoint(U' '), std::optional<std::uint8_t>(32));
    // Greek beta and mu share codes with sharp s and the micro sign, which are the characters the
    // table gives for 225 and 230. These lookups therefore do not round-trip.
    EXPECT_EQ(cp437FromCodepoint(U'\u03B2'), std::optional<std::uint8_t>(225));
    EXPECT_EQ(cp437FromCodepoint(U'\u03BC'), std::optional<std::uint8_t>(230));
    // Codes such as 10 and 127 have glyphs, but the control characters with those numbers do not
    // map to them: U+25D9 gives 10, a line feed gives nothing.
    for (char32_t control : {U'\0', U'\t', U'\n', U'\x1b', U'\x7f'}) {
        SCOPED_TRACE(static_cast<int>(control));
        EXPECT_EQ(cp437FromCodepoint(control), std::nullopt);
    }
    EXPECT_EQ(cp437FromCodepoint(U'\u20AC'), std::nullopt);  // euro sign: not in the code page
}

TEST(Cp437, Utf8TextConvertsOrPointsAtTheFirstBadCharacter) {
    const Cp437Conversion good = cp437FromUtf8("╔═╗ ►Go");
    EXPECT_TRUE(good.ok);
    // Each character becomes one byte: the box pieces are 201, 205 and 187, the pointer is 16, and
    // ASCII stays as it is.
    EXPECT_EQ(good.bytes, std::string("\xC9\xCD\xBB \x10Go"));

    const struct {
        std::string input;
        // Counted in bytes of the input, and points at the start of the offending sequence: the
        // truncated "a\xC3" fails at 1, not at its end.
        std::size_t badOffset;
        const char* why;
    } bad[] = {
        {"ab\xE2\x82\xAC", 2, "euro sign has no code"},
        {"a\xC3", 1, "truncated sequence"},
        {"a\xC0\xA0", 1, "overlong blank"},
        {"\xED\xA0\x80", 0, "surrogate"},
        {"ok\x80", 2, "stray continuation byte"},
        {"x\ty", 1, "tab has no glyph"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.why);
        const Cp437Conversion result = cp437FromUtf8(c.input);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.badOffset, c.badOffset);
        // What was converted before the failure is kept. Comparing it with the input works only
        // because the text before each bad spot is ASCII, which converts to itself.
        EXPECT_EQ(result.bytes, c.input.substr(0, c.badOffset));
    }
}

}  // namespace
}  // namespace quorin
