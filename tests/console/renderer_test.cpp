#include "console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"

namespace quorin {
namespace {

Screen blankScreen(std::uint8_t attribute = 7) {
    Screen screen;
    screen.cells.fill(Cell{32, attribute});
    return screen;
}

// A pen that has just drawn `screen` in full and stands at row 1, column 1 in attribute 7.
RenderPen penAtHome() { return RenderPen{1, 1, 7}; }

TEST(Renderer, IdenticalFramesCostNothing) {
    Screen screen = blankScreen();
    screen.cursorVisible = true;
    RenderPen pen{24, 10, 7};
    screen.cursorRow = 24;
    screen.cursorColumn = 10;
    EXPECT_EQ(renderDiff(screen, screen, pen), "");
}

TEST(Renderer, OneChangedCellCostsAMoveAndItsGlyph) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    cellAt(wanted, 3, 5).code = 'A';
    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[3;5HA");
    EXPECT_EQ(pen.row, 3);
    EXPECT_EQ(pen.column, 6);

    // The pen stands right after it: the neighbour costs only its glyph.
    Screen next = wanted;
    cellAt(next, 3, 6).code = 'B';
    EXPECT_EQ(renderDiff(wanted, next, pen), "B");
}

TEST(Renderer, MovesOnlyWhereCellsAreSkipped) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    cellAt(wanted, 2, 1).code = 'a';
    cellAt(wanted, 2, 2).code = 'b';
    cellAt(wanted, 2, 6).code = 'c';   // three unchanged cells between: a forward step
    cellAt(wanted, 2, 8).code = 'd';   // one unchanged cell between
    cellAt(wanted, 5, 3).code = 'e';   // another row: an absolute move
    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[2;1Hab\x1b[3Cc\x1b[Cd\x1b[5;3He");
}

TEST(Renderer, AfterColumn80TheNextRowIsReachedByAnExplicitMove) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    cellAt(wanted, 1, 80).code = 'x';
    cellAt(wanted, 2, 1).code = 'y';
    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[79Cx\x1b[2;1Hy");
}

TEST(Renderer, SgrNamesOnlyWhatChanges) {
    const struct {
        const char* name;
        std::uint8_t attribute;
        const char* bytes;
    } cases[] = {
        {"bright white on black", 0x0F, "\x1b[97m"},
        {"black on light grey", 0x70, "\x1b[30;47m"},
        {"yellow on blue", 0x1E, "\x1b[93;44m"},
        {"blinking light grey", 0x87, "\x1b[5m"},
        {"blinking bright white on red", 0xCF, "\x1b[97;41;5m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen shown = blankScreen();
        Screen wanted = shown;
        cellAt(wanted, 1, 1) = Cell{'Q', c.attribute};
        RenderPen pen = penAtHome();
        EXPECT_EQ(renderDiff(shown, wanted, pen), std::string(c.bytes) + "Q");
        EXPECT_EQ(pen.attribute, c.attribute);
    }

    // Back from blinking white on red to plain light grey: each part turned back.
    Screen shown = blankScreen();
    cellAt(shown, 1, 1) = Cell{'Q', 0xCF};
    Screen wanted = shown;
    cellAt(wanted, 1, 2) = Cell{'R', 0x07};
    RenderPen pen{1, 2, 0xCF};
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[37;40;25mR");
}

TEST(Renderer, UnknownPenGetsAFullSgrAndAnAbsoluteMove) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    cellAt(wanted, 7, 7) = Cell{'Z', 0x1F};
    RenderPen pen;
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[7;7H\x1b[0;97;44mZ");
}

TEST(Renderer, EveryAttributeByteHasItsPcColours) {
    // PC palette order (black, blue, green, cyan, red, magenta, brown, light grey, then the bright
    // forms) against the terminal's SGR codes.
    const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int attribute = 0; attribute < 256; ++attribute) {
        SCOPED_TRACE("attribute " + std::to_string(attribute));
        std::string expected = "0;" + std::to_string(foreground[attribute & 15]) + ";" +
                               std::to_string(background[(attribute >> 4) & 7]);
        if (attribute & 128) expected += ";5";
        EXPECT_EQ(sgrParameters(attribute), expected);

        Screen wanted = blankScreen();
        cellAt(wanted, 1, 1).attribute = static_cast<std::uint8_t>(attribute);
        RenderPen pen;
        EXPECT_NE(renderFull(wanted, pen).find("\x1b[" + expected + "m "), std::string::npos);
    }
}

TEST(Renderer, BlanksAreSentAsCharactersInTheirColour) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    for (int column = 1; column <= 3; ++column) cellAt(wanted, 25, column) = Cell{32, 0x70};
    cellAt(wanted, 25, 4) = Cell{0, 0x70};  // code 0 shows as a blank too
    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[25;1H\x1b[30;47m    ");
}

TEST(Renderer, GlyphsNeverLeakControlBytes) {
    Screen wanted = blankScreen();
    for (int code = 0; code < 256; ++code)
        cellAt(wanted, 1 + code / 80, 1 + code % 80) = Cell{static_cast<std::uint8_t>(code), 7};
    RenderPen pen;
    const std::string out = renderFull(wanted, pen);

    // Every control byte must be the ESC of a CSI sequence: parameters, then one final byte.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte >= 0x20 && byte != 0x7F) continue;
        ASSERT_EQ(byte, 0x1B) << "control byte " << int(byte) << " at " << i;
        ASSERT_EQ(out[i + 1], '[') << "at " << i;
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '?') || out[j] == ' ')) ++j;
        ASSERT_LT(j, out.size());
        ASSERT_TRUE(out[j] >= '@' && out[j] <= '~') << "at " << i;
        i = j;
    }
    EXPECT_NE(out.find(std::string(cp437Glyph(1)) + std::string(cp437Glyph(2))), std::string::npos);
    EXPECT_NE(out.find("\u2302"), std::string::npos);  // code 127
}

TEST(Renderer, CursorVisibilityShapeAndPosition) {
    Screen hidden = blankScreen();
    Screen tallBlock = hidden;
    tallBlock.cursorVisible = true;
    tallBlock.cursorStartLine = 2;
    tallBlock.cursorEndLine = 10;
    tallBlock.cursorRow = 24;
    tallBlock.cursorColumn = 10;

    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(hidden, tallBlock, pen), "\x1b[1 q\x1b[24;10H\x1b[?25h");

    // A visible cursor is hidden while cells change and shown again where the model has it.
    Screen typed = tallBlock;
    cellAt(typed, 24, 10).code = '3';
    typed.cursorColumn = 11;
    EXPECT_EQ(renderDiff(tallBlock, typed, pen), "\x1b[?25l3\x1b[?25h");

    // Only the cursor moves: no hiding needed.
    Screen moved = typed;
    moved.cursorColumn = 10;
    EXPECT_EQ(renderDiff(typed, moved, pen), "\x1b[24;10H");

    // Thin cursor: underline.
    Screen thin = moved;
    thin.cursorStartLine = 6;
    thin.cursorEndLine = 7;
    EXPECT_EQ(renderDiff(moved, thin, pen), "\x1b[3 q");

    Screen gone = thin;
    gone.cursorVisible = false;
    EXPECT_EQ(renderDiff(thin, gone, pen), "\x1b[?25l");

    pen = penAtHome();
    EXPECT_EQ(renderDiff(hidden, tallBlock, pen, RenderStyle{true}), "\x1b[?6c\x1b[24;10H\x1b[?25h");
}

// A small terminal that understands exactly what the renderer may send (CUP, CUF, SGR, DECTCEM,
// DECSCUSR and UTF-8 glyphs) and fails on anything else, including a glyph written while a wrap is
// pending, whose landing place differs between terminals.
struct MiniTerminal {
    std::array<std::string, kRows * kColumns> glyphs;
    std::array<int, kRows * kColumns> attributes{};
    int row = 1, column = 1, fg = 37, bg = 40;
    bool blink = false, pendingWrap = false, cursorVisible = true;
    std::string error;

    int attributeNow() const {
        const int fgCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
        const int bgCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};
        int f = 0, b = 0;
        while (fgCodes[f] != fg) ++f;
        while (bgCodes[b] != bg) ++b;
        return (blink ? 128 : 0) | (b << 4) | f;
    }

    void sgr(const std::string& parameters) {
        std::size_t start = 0;
        while (start <= parameters.size()) {
            const std::size_t end = std::min(parameters.find(';', start), parameters.size());
            const int value = std::stoi(parameters.substr(start, end - start));
            if (value == 0) fg = 37, bg = 40, blink = false;
            else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) fg = value;
            else if (value >= 40 && value <= 47) bg = value;
            else if (value == 5) blink = true;
            else if (value == 25) blink = false;
            else error = "SGR " + std::to_string(value);
            start = end + 1;
        }
    }

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size() && error.empty();) {
            if (bytes[i] == '\x1b') {
                std::size_t j = i + 2;
                while ((bytes[j] >= '0' && bytes[j] <= '?') || bytes[j] == ' ') ++j;
                const std::string parameters = bytes.substr(i + 2, j - i - 2);
                const char final = bytes[j];
                if (final == 'H') {
                    const std::size_t semicolon = parameters.find(';');
                    row = std::stoi(parameters.substr(0, semicolon));
                    column = std::stoi(parameters.substr(semicolon + 1));
                    pendingWrap = false;
                } else if (final == 'C') {
                    if (pendingWrap) error = "CUF while a wrap is pending";
                    column += parameters.empty() ? 1 : std::stoi(parameters);
                } else if (final == 'm') {
                    sgr(parameters);
                } else if (parameters == "?25" && (final == 'h' || final == 'l')) {
                    cursorVisible = final == 'h';
                } else if (final != 'q') {
                    error = "unexpected sequence " + parameters + final;
                }
                i = j + 1;
                continue;
            }
            const auto lead = static_cast<unsigned char>(bytes[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (pendingWrap) error = "glyph written while a wrap is pending";
            if (row < 1 || row > kRows || column < 1 || column > kColumns) error = "glyph off screen";
            if (!error.empty()) break;
            glyphs[cellIndex(row, column)] = bytes.substr(i, length);
            attributes[cellIndex(row, column)] = attributeNow();
            if (column == kColumns) pendingWrap = true;
            else ++column;
            i += length;
        }
    }

    bool shows(const Screen& screen) const {
        for (int i = 0; i < kRows * kColumns; ++i)
            if (glyphs[i] != cp437Glyph(screen.cells[i].code) || attributes[i] != screen.cells[i].attribute)
                return false;
        if (cursorVisible != screen.cursorVisible) return false;
        return !screen.cursorVisible || (row == screen.cursorRow && column == screen.cursorColumn);
    }
};

TEST(Renderer, RandomDiffsLeaveTheTerminalShowingTheModel) {
    std::mt19937 random(437);
    MiniTerminal terminal;
    RenderPen pen;
    Screen shown = blankScreen();
    terminal.feed(renderFull(shown, pen));
    ASSERT_TRUE(terminal.shows(shown)) << terminal.error;
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Screen wanted = shown;
        const int changes = static_cast<int>(random() % 40);
        for (int n = 0; n < changes; ++n) {
            // Mostly short runs of text, as pages and fields change, some in other colours.
            const int start = static_cast<int>(random() % (kRows * kColumns));
            const int length = 1 + static_cast<int>(random() % 12);
            const auto attribute = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 7);
            for (int i = start; i < std::min(start + length, kRows * kColumns); ++i)
                wanted.cells[i] = Cell{static_cast<std::uint8_t>(random() % 256), attribute};
        }
        wanted.cursorVisible = random() % 2 == 0;
        wanted.cursorRow = 1 + static_cast<int>(random() % kRows);
        wanted.cursorColumn = 1 + static_cast<int>(random() % kColumns);
        wanted.cursorStartLine = random() % 2 == 0 ? 2 : 6;
        wanted.cursorEndLine = wanted.cursorStartLine == 2 ? 10 : 7;

        const std::string diff = renderDiff(shown, wanted, pen);
        terminal.feed(diff);
        ASSERT_TRUE(terminal.error.empty()) << terminal.error;
        ASSERT_TRUE(terminal.shows(wanted));
        RenderPen fresh;
        EXPECT_LT(diff.size(), renderFull(wanted, fresh).size() / 3);
        shown = wanted;
    }
}

}  // namespace
}  // namespace quorin
