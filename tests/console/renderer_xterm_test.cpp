// The renderer's bytes played into a second terminal emulator, xterm.js (headless, from npm): after
// every frame, each cell's glyph and colours and the cursor's place, visibility and shape must be the
// model's. Frames of every kind of change follow each other, so erases, resent gaps, scrolled rows
// and cursor shapes all meet a terminal that has just shown something else.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "publish/web_text.h"
#include "console/cp437.h"
#include "console/renderer.h"
#include "support/frames.h"
#include "support/journey.h"

namespace quorin::test {
namespace {

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. At the end of the input,
// absent bytes count as zero bits and '=' stands for the digits they would fill: the two bytes 1b
// 5b give 6, 53, 44, so "G1s=".
std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Without the unsigned cast, a negative char would sign-extend; in the second or third
        // byte it would overwrite the bits before it.
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

// Escapes only quotes and backslashes, so control characters must not come this way; step() sends
// the terminal bytes as base64. UTF-8 passes intact, as bytes of multi-byte characters are all
// 0x80 or above.
std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Pairs the bytes to play with the screen expected after them, as one JSON object. The cursor
// array holds visibility, row, column and block shape, in that order.
std::string step(const std::string& name, const std::string& bytes, const Screen& screen) {
    std::string rows, attributes;
    for (int row = 1; row <= kRows; ++row) {
        std::string text, hex;
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = cellAt(screen, row, column);
            text += cp437Glyph(cell.code);
            // Two hex digits and the terminating null. The fixed width (7 becomes "07") puts
            // column c at offset 2 * (c - 1) of its row's string.
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", cell.attribute);
            hex += digits;
        }
        rows += (row > 1 ? "," : "") + jsonString(text);
        attributes += (row > 1 ? ",\"" : "\"") + hex + "\"";
    }
    const bool block = cursorShapeSequence(screen.cursorStartLine, screen.cursorEndLine, {}) == "1 q";
    return "{\"name\":" + jsonString(name) + ",\"bytes\":\"" + base64(bytes) + "\",\"rows\":[" + rows +
           "],\"attributes\":[" + attributes + "],\"cursor\":[" + (screen.cursorVisible ? "1," : "0,") +
           std::to_string(screen.cursorRow) + "," + std::to_string(screen.cursorColumn) + "," + (block ? "1" : "0") +
           "]}";
}

TEST(RendererXterm, EveryKindOfChangeShowsRightInXtermJs) {
    std::mt19937 random(5);
    std::string steps;
    RenderPen pen;
    Screen shown = nextFrame(Screen{}, random, 0);
    std::string all = renderFull(shown, pen);
    steps += step("first frame", all, shown);
    // Each kind after each other kind, a few times over.
    for (int round = 0; round < 8; ++round)
        for (int kind = 0; kind < kFrameKinds; ++kind) {
            // Each diff starts from the frame played just before it, so shown must move on to
            // wanted after every step.
            const Screen wanted = nextFrame(shown, random, kind);
            const std::string bytes = renderDiff(shown, wanted, pen);
            all += bytes;
            steps += ",\n" + step("round " + std::to_string(round) + " kind " + std::to_string(kind), bytes, wanted);
            shown = wanted;
        }
    ASSERT_EQ(missingForm(all), "") << "the frames must take the renderer through its erases and short moves";

    TempFolder folder;
    writeFile(folder.file("frames.json"), "{\"steps\":[" + steps + "]}");
    // Standard error joins the output, so the script's complaints appear in the failure messages.
    const std::string command = "node " QUORIN_SOURCE_DIR "/tests/web/xterm_frames.mjs " + folder.file("frames.json") +
                                " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // The loop has read to the end of the output, so the child is not cut off while writing. The
    // result is a wait status, hence WIFEXITED before WEXITSTATUS.
    const int status = pclose(pipe);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    // The shell exits with 127 when it cannot find a command.
    ASSERT_NE(WEXITSTATUS(status), 127) << "node is not installed (scripts/setup.sh): " << output;
    ASSERT_NE(WEXITSTATUS(status), 2) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // The count is the first frame plus eight rounds, so a run that stopped early cannot pass on
    // its exit status alone.
    EXPECT_EQ(output, "ok " + std::to_string(1 + 8 * kFrameKinds) + " steps\n");
}

}  // namespace
}  // namespace quorin::test
