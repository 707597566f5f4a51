// The renderer's bytes played into a real terminal emulator (tmux): what it shows afterwards, cell by
// cell, must be the model's glyphs in the model's colours. This checks the colour mapping and the
// attribute changes as a terminal reads them, not as the renderer meant them.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <sstream>
#include <string>

#include "console/cp437.h"
#include "console/renderer.h"
#include "support/frames.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

struct ShownCell {
    std::string glyph;
    int foreground = 39;  // SGR numbers as the terminal reports them; 39/49 the defaults
    int background = 49;
    bool blink = false;
};

// Follows the SGR state through a colour capture (capture-pane -e); one cell per UTF-8 character.
std::vector<std::vector<ShownCell>> parseColourCapture(const std::string& capture) {
    std::vector<std::vector<ShownCell>> rows(1);
    ShownCell pen;
    for (std::size_t i = 0; i < capture.size();) {
        const auto byte = static_cast<unsigned char>(capture[i]);
        if (byte == '\n') {
            rows.emplace_back();
            ++i;
        } else if (byte == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfhlmnqr", i + 2);
            if (capture[end] == 'm') {
                std::istringstream parameters(capture.substr(i + 2, end - i - 2));
                std::string item;
                bool any = false;
                while (std::getline(parameters, item, ';')) {
                    any = true;
                    const int value = item.empty() ? 0 : std::stoi(item);
                    if (value == 0) pen = ShownCell{};
                    else if (value == 5) pen.blink = true;
                    else if (value == 25) pen.blink = false;
                    else if ((value >= 30 && value <= 39) || (value >= 90 && value <= 97)) pen.foreground = value;
                    else if ((value >= 40 && value <= 49) || (value >= 100 && value <= 107)) pen.background = value;
                }
                if (!any) pen = ShownCell{};
            }
            i = end + 1;
        } else {
            const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            ShownCell cell = pen;
            cell.glyph = capture.substr(i, length);
            rows.back().push_back(cell);
            i += length;
        }
    }
    return rows;
}

// The PC palette as a terminal should show it: blue, green, cyan, red, magenta, brown, light grey and
// their bright forms.
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kBackgroundSgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

TEST(RendererTmux, ATerminalShowsTheModelsGlyphsAndColours) {
    // Frame one: letters everywhere, the first 256 cells in each attribute byte in turn.
    Screen first;
    for (int i = 0; i < kRows * kColumns; ++i)
        first.cells[i] = Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(i < 256 ? i : 7)};
    // Frame two: a diff over it, with glyphs of every kind and attribute changes in the middle of runs.
    Screen second = first;
    std::mt19937 random(80);
    for (int n = 0; n < 400; ++n) {
        const int i = static_cast<int>(random() % (kRows * kColumns));
        std::uint8_t code = static_cast<std::uint8_t>(random() % 256);
        if (code == 0 || code == 32 || code == 255) code = '#';  // blanks would be trimmed by the capture
        second.cells[i] = Cell{code, static_cast<std::uint8_t>(random() % 256)};
    }
    RenderPen pen;
    const std::string bytes = renderFull(first, pen) + renderDiff(first, second, pen);

    TempFolder folder;
    writeFile(folder.file("frames"), bytes);
    TmuxSession session;
    ASSERT_TRUE(startCommand(session, folder.path, "stty -opost && cat frames && exec sleep 100000")) << session.error;
    std::string lastRow;
    for (int column = 1; column <= kColumns; ++column) lastRow += cp437Glyph(cellAt(second, 25, column).code);
    ASSERT_TRUE(waitForText(session, lastRow)) << paneText(session);

    const auto shown = parseColourCapture(paneColours(session));
    ASSERT_GE(shown.size(), static_cast<std::size_t>(kRows));
    for (int row = 1; row <= kRows; ++row) {
        ASSERT_EQ(shown[row - 1].size(), static_cast<std::size_t>(kColumns)) << "row " << row;
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = cellAt(second, row, column);
            const ShownCell& seen = shown[row - 1][column - 1];
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column) + " attribute " +
                         std::to_string(cell.attribute) + " code " + std::to_string(cell.code));
            EXPECT_EQ(seen.glyph, cp437Glyph(cell.code));
            EXPECT_EQ(seen.foreground, kForegroundSgr[cell.attribute & 15]);
            EXPECT_EQ(seen.background, kBackgroundSgr[(cell.attribute >> 4) & 7]);
            EXPECT_EQ(seen.blink, (cell.attribute & 128) != 0);
        }
    }
}

// Frames of every kind of change one after another, each checked once tmux has it: the pane's shell
// shows the next frame for every key typed. A capture trims the blanks that end a row, so those are
// checked as blanks; a blank within a row shows its background only.
TEST(RendererTmux, EveryKindOfChangeShowsRightFrameByFrame) {
    std::mt19937 random(33);
    std::vector<Screen> frames{nextFrame(Screen{}, random, 0)};
    std::vector<std::string> bytes;
    RenderPen pen;
    bytes.push_back(renderFull(frames[0], pen));
    std::string all = bytes[0];
    for (int round = 0; round < 3; ++round)
        for (int kind = 0; kind < kFrameKinds; ++kind) {
            frames.push_back(nextFrame(frames.back(), random, kind));
            bytes.push_back(renderDiff(frames[frames.size() - 2], frames.back(), pen));
            all += bytes.back();
        }
    ASSERT_EQ(missingForm(all), "") << "the frames must take the renderer through its erases and short moves";

    TempFolder folder;
    for (std::size_t i = 0; i < bytes.size(); ++i) writeFile(folder.file("frame" + std::to_string(i)), bytes[i]);
    TmuxSession session;
    ASSERT_TRUE(startCommand(session, folder.path,
                             "stty -opost -echo -icanon min 1 && for f in $(seq 0 " + std::to_string(bytes.size() - 1) +
                                 "); do cat frame$f; head -c 1 >/dev/null; done; exec sleep 100000"))
        << session.error;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Screen& frame = frames[i];
        const std::string wanted = screenText(frame);
        std::string text;
        for (int tries = 0; tries < 250 && (text = paneText(session)) != wanted; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(text, wanted);
        const auto shown = parseColourCapture(paneColours(session));
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                const Cell& cell = cellAt(frame, row, column);
                const bool blank = cell.code == 0 || cell.code == 32;
                if (static_cast<std::size_t>(column) > shown[row - 1].size()) {
                    EXPECT_TRUE(blank) << "row " << row << " column " << column;
                    continue;
                }
                const ShownCell& seen = shown[row - 1][column - 1];
                SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
                EXPECT_EQ(seen.background, kBackgroundSgr[(cell.attribute >> 4) & 7]);
                if (blank) continue;
                EXPECT_EQ(seen.foreground, kForegroundSgr[cell.attribute & 15]);
                EXPECT_EQ(seen.blink, (cell.attribute & 128) != 0);
            }
        }
        if (HasFailure()) return;
        sendText(session, "n");
    }
}

}  // namespace
}  // namespace quorin::test
