/*
 * Pins down the exact bytes renderDiff and renderFull send to turn one 25x80 screen into another.
 * The first tests compare short byte strings by hand; the last one plays long runs of frames into
 * MiniTerminal, a strict model that stops at the first sequence it does not accept. The RenderPen
 * is shared state: each call starts from where the pen says the terminal stands and leaves it
 * updated, so frames must be rendered in the order they are shown and with the same pen. An
 * expected string therefore depends on the pen as much as on the two screens.
 */
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <string>

#include "console/cp437.h"
#include "support/frames.h"

namespace quorin {
namespace {

// Code 32 in attribute 7, light grey on black, is the state an erase leaves behind, so screens
// built on this one give the renderer the chance to erase instead of sending spaces.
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
    // The pen already stands where the visible cursor belongs; any other place would cost a move
    // even between equal screens.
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
    // Two line feeds and a CHA to column 5 would take six bytes as well, so this also fixes which
    // form wins a tie.
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[3;5HA");
    EXPECT_EQ(pen.row, 3);
    EXPECT_EQ(pen.column, 6);

    // The pen stands right after it: the neighbour costs only its glyph.
    Screen next = wanted;
    cellAt(next, 3, 6).code = 'B';
    // Attribute 7 is still set from the first call, so no SGR is due either.
    EXPECT_EQ(renderDiff(wanted, next, pen), "B");
}

// Each change goes out in its cheapest form; the table names the form the bytes show.
TEST(Renderer, ChangesTakeTheirCheapestForm) {
    // Twenty rows of 60 letters; columns 61 to 80 stay blank, which is what lets a blank tail from
    // column 11 reach the end of the row.
    Screen text = blankScreen();
    for (int row = 1; row <= 20; ++row)
        for (int column = 1; column <= 60; ++column) cellAt(text, row, column).code = 'x';
    Screen blankedTail = text;
    for (int column = 11; column <= 60; ++column) cellAt(blankedTail, 5, column).code = ' ';
    // Columns 41 to 60 keep their letters, so an erase to the end of the row would destroy them.
    // The count sent is 40 - 11 + 1 = 30.
    Screen hole = text;
    for (int column = 11; column <= 40; ++column) cellAt(hole, 5, column).code = ' ';
    // EL 1 blanks from column 1 up to and including the cursor, hence the move to column 40. It
    // leaves the cursor there, and one space carries it to column 41, where the y goes.
    Screen blankStart = text;
    for (int column = 1; column <= 40; ++column) cellAt(blankStart, 5, column).code = ' ';
    cellAt(blankStart, 5, 41).code = 'y';
    // The pen starts at row 25, column 80. ED 2 does not move the cursor, so a CR alone reaches
    // the z. The colour must be set before the erase because erased cells take the current one.
    Screen mostlyBlank = blankScreen();
    cellAt(mostlyBlank, 25, 1).code = 'z';
    // Traced from 1,1: LF to row 2, a and b, a space over column 3, c, CHA to 20 for d. The pen is
    // then at 2,21, so LF and BS reach 3,20 for e; LF and CR reach 4,1. The h fills column 80, so
    // there CR comes before LF.
    Screen scattered = blankScreen();
    for (auto [row, column, code] : {std::tuple{2, 1, 'a'}, {2, 2, 'b'}, {2, 4, 'c'}, {2, 20, 'd'}, {3, 20, 'e'},
                                     {4, 1, 'f'}, {4, 79, 'g'}, {4, 80, 'h'}, {5, 1, 'i'}})
        cellAt(scattered, row, column).code = static_cast<std::uint8_t>(code);
    // Both screens hold attribute 0x0F in these four cells and the pen starts in it, so only the
    // codes differ and no SGR is expected.
    Screen dimBlanks = blankScreen();
    for (int column = 1; column <= 4; ++column) cellAt(dimBlanks, 3, column).attribute = 0x0F;
    Screen erasedDim = dimBlanks;
    for (int column = 1; column <= 4; ++column) cellAt(erasedDim, 3, column).code = 'w';

    const struct {
        const char* name;
        // These are references, so the named screens must outlive the loop. The blankScreen()
        // temporary in the first case lives as long as the array, since brace initialisation binds
        // it directly.
        const Screen& shown;
        const Screen& wanted;
        RenderPen pen;
        const char* bytes;
    } cases[] = {
        {"LF down a column, a one-cell gap sent again, CHA along the row, BS back, CR LF to column 1; "
         "after column 80 only CR makes the column known",
         blankScreen(), scattered, {1, 1, 7}, "\nab c\x1b[20Gd\n\be\n\rf\x1b[79Ggh\r\ni"},
        {"EL for a tail that turns blank", text, blankedTail, {1, 1, 7}, "\x1b[5;11H\x1b[K"},
        {"ECH for a stretch inside a row", text, hole, {1, 1, 7}, "\x1b[5;11H\x1b[30X"},
        {"EL 1 for a start that turns blank, the cell after it sent rather than moved to", text, blankStart,
         {1, 1, 7}, "\x1b[5;40H\x1b[1K y"},
        {"ED for a screen that turns blank, in light grey on black", text, mostlyBlank, {25, 80, 0x70},
         "\x1b[37;40m\x1b[2J\rz"},
        {"blanks in another colour are sent, never erased", erasedDim, dimBlanks, {1, 1, 0x0F}, "\n\n    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and renderDiff writes to its pen, so each case works on a copy.
        RenderPen pen = c.pen;
        EXPECT_EQ(renderDiff(c.shown, c.wanted, pen), c.bytes);
    }
}

// An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in bit
// 7. Starting from 7, 0x87 changes blink alone and costs just 5, while 0xCF is foreground 15,
// background 4 and blink, so all three parts are named.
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
        // The pen already stands on this cell, so the SGR is the first thing sent.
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
    // The pen stands just after the Q, still in its colours. The cell at column 2 was attribute 7
    // before and after; it is the pen's attribute, not the cell's old one, that decides the SGR.
    RenderPen pen{1, 2, 0xCF};
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[37;40;25mR");
}

TEST(Renderer, UnknownPenGetsAFullSgrAndAnAbsoluteMove) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    cellAt(wanted, 7, 7) = Cell{'Z', 0x1F};
    // A default pen knows neither place nor colours. The leading 0 clears whatever the terminal
    // had on, such as blink, before both colours are named: 0x1F gives 97 and 44.
    RenderPen pen;
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[7;7H\x1b[0;97;44mZ");
}

TEST(Renderer, EveryAttributeByteHasItsPcColours) {
    // PC palette order (black, blue, green, cyan, red, magenta, brown, light grey, then the bright
    // forms) against the terminal's SGR codes.
    const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    // Eight entries are enough because the top bit of the attribute means blink, not a bright
    // background.
    const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int attribute = 0; attribute < 256; ++attribute) {
        SCOPED_TRACE("attribute " + std::to_string(attribute));
        // For 0x9E the foreground is 14, giving 93, the background is 9 & 7 = 1, giving 44, and
        // the top bit adds blink: 0;93;44;5.
        std::string expected = "0;" + std::to_string(foreground[attribute & 15]) + ";" +
                               std::to_string(background[(attribute >> 4) & 7]);
        if (attribute & 128) expected += ";5";
        EXPECT_EQ(sgrParameters(attribute), expected);

        // A pen in an unknown state gets the whole of it.
        Screen wanted = blankScreen();
        // The letter makes the cell differ from the blank screen even for attribute 7, where a
        // blank would produce no bytes at all.
        cellAt(wanted, 1, 1) = Cell{'A', static_cast<std::uint8_t>(attribute)};
        RenderPen pen;
        EXPECT_EQ(renderDiff(blankScreen(), wanted, pen), "\x1b[H\x1b[" + expected + "mA");
    }
}

TEST(Renderer, BlanksAreSentAsCharactersInTheirColour) {
    const Screen shown = blankScreen();
    Screen wanted = shown;
    // A blank in 0x70 shows its background, so it counts as a change although the code stays 32.
    // The expected move leaves out the column, which defaults to 1.
    for (int column = 1; column <= 3; ++column) cellAt(wanted, 25, column) = Cell{32, 0x70};
    cellAt(wanted, 25, 4) = Cell{0, 0x70};  // code 0 shows as a blank too
    RenderPen pen = penAtHome();
    EXPECT_EQ(renderDiff(shown, wanted, pen), "\x1b[25H\x1b[30;47m    ");
}

TEST(Renderer, GlyphsNeverLeakControlBytes) {
    // The 256 codes fill rows 1 to 3 and the first 16 columns of row 4, in order, so neighbouring
    // codes stand side by side.
    Screen wanted = blankScreen();
    for (int code = 0; code < 256; ++code)
        cellAt(wanted, 1 + code / 80, 1 + code % 80) = Cell{static_cast<std::uint8_t>(code), 7};
    RenderPen pen;
    const std::string out = renderFull(wanted, pen);

    // Every control byte must be a move (CR, LF, BS) or the ESC of a CSI sequence: parameters, then
    // one final byte.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Without the cast, bytes of multi-byte UTF-8 glyphs could be negative where char is
        // signed and would be taken for control bytes.
        const auto byte = static_cast<unsigned char>(out[i]);
        if ((byte >= 0x20 && byte != 0x7F) || byte == '\r' || byte == '\n' || byte == '\b') continue;
        ASSERT_EQ(byte, 0x1B) << "control byte " << int(byte) << " at " << i;
        ASSERT_EQ(out[i + 1], '[') << "at " << i;
        // Parameter bytes run from '0' to '?', which takes in the semicolon and the question mark;
        // the space belongs to the cursor shape sequence.
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '?') || out[j] == ' ')) ++j;
        ASSERT_LT(j, out.size());
        ASSERT_TRUE(out[j] >= '@' && out[j] <= '~') << "at " << i;
        // Leaves i on the final byte; the loop's own step then goes past it.
        i = j;
    }
    // Codes 1 and 2 must appear as glyphs with nothing between them, which shows they were drawn
    // rather than dropped.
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
    // Drawing the 3 at column 10 leaves the pen at column 11, exactly where the cursor belongs, so
    // no move follows the glyph.
    typed.cursorColumn = 11;
    EXPECT_EQ(renderDiff(tallBlock, typed, pen), "\x1b[?25l3\x1b[?25h");

    // Only the cursor moves: no hiding needed.
    Screen moved = typed;
    moved.cursorColumn = 10;
    EXPECT_EQ(renderDiff(typed, moved, pen), "\b");

    // Thin cursor: underline.
    Screen thin = moved;
    thin.cursorStartLine = 6;
    thin.cursorEndLine = 7;
    EXPECT_EQ(renderDiff(moved, thin, pen), "\x1b[3 q");

    Screen gone = thin;
    gone.cursorVisible = false;
    EXPECT_EQ(renderDiff(thin, gone, pen), "\x1b[?25l");

    pen = penAtHome();
    // With the first style field set, the shape goes out as a private sequence ending in c, in the
    // same position before the move.
    EXPECT_EQ(renderDiff(hidden, tallBlock, pen, RenderStyle{true}), "\x1b[?6c\x1b[24;10H\x1b[?25h");
}

// A small terminal that understands exactly what the renderer may send and fails on anything else:
// a relative move or a glyph while a wrap is pending (terminals hold it differently), an erase in any
// colour but light grey on black (or, for ED 2, the terminal's own colours), a move off the 25x80
// screen, a line feed that would scroll. When `larger`, it stands for a terminal bigger than the
// screen, where EL and ED would blank beyond it and are faults too, but ED 2 in its own colours.
struct MiniTerminal {
    bool larger = false;
    // Cells start as empty strings, which match no drawn blank, so a first full frame has to reach
    // every cell.
    std::array<std::string, kRows * kColumns> glyphs;
    std::array<int, kRows * kColumns> attributes{};
    int row = 1, column = 1, fg = 39, bg = 49;  // 39 and 49: the terminal's own colours
    // After a glyph in column 80 the column stays 80 and pendingWrap is set; the next move must be
    // a CR or an absolute H.
    bool blink = false, pendingWrap = false, cursorVisible = true;
    std::string shape;
    // Once set it is never cleared: feed stops at it, and later calls do nothing.
    std::string error;

    // The attribute byte of the pen; -1 in the terminal's own colours, which no cell of the model has.
    int attributeNow() const {
        const int fgCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
        const int bgCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};
        // Must come before the searches below, which have no end check: 39 and 49 are not in the
        // tables. The other values sgr stores all are.
        if (fg == 39 || bg == 49) return -1;
        int f = 0, b = 0;
        while (fgCodes[f] != fg) ++f;
        while (bgCodes[b] != bg) ++b;
        // The inverse of the mapping under test: foreground 97 is index 15, background 41 is index
        // 4, and with blink on the result is 128 + 64 + 15 = 0xCF.
        return (blink ? 128 : 0) | (b << 4) | f;
    }

    void sgr(const std::string& parameters) {
        std::size_t start = 0;
        while (start <= parameters.size()) {
            // find gives npos after the last semicolon, so min cuts it to the length. For 37;40;25
            // the items start at 0, 3 and 6; then start becomes 9, beyond the length of 8, and the
            // loop ends.
            const std::size_t end = std::min(parameters.find(';', start), parameters.size());
            const int value = std::stoi(parameters.substr(start, end - start));
            if (value == 0) fg = 39, bg = 49, blink = false;
            else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) fg = value;
            else if (value >= 40 && value <= 47) bg = value;
            else if (value == 5) blink = true;
            else if (value == 25) blink = false;
            else error = "SGR " + std::to_string(value);
            start = end + 1;
        }
    }

    // Covers from up to but not including to. The caller sets whole for ED 2 only; in the
    // terminal's own colours that leaves attribute -1 in each cell, so cells not sent again
    // afterwards fail the comparison.
    void erase(int from, int to, bool whole = false) {
        if (attributeNow() != 7 && !(whole && attributeNow() == -1))
            error = "erase in attribute " + std::to_string(attributeNow());
        for (int i = from; i < to; ++i) glyphs[i] = " ", attributes[i] = attributeNow();
    }

    void relative(int rowStep, int columnStep) {
        if (pendingWrap) error = "relative move while a wrap is pending";
        row += rowStep;
        column += columnStep;
    }

    // Pen, cells and cursor carry over from call to call, but no half-read sequence does: each
    // call must hold complete sequences and glyphs.
    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size() && error.empty();) {
            const char byte = bytes[i];
            // CR is accepted while a wrap is pending and ends it, which is why the renderer can
            // use it after column 80.
            if (byte == '\r') {
                column = 1, pendingWrap = false, ++i;
                continue;
            }
            if (byte == '\n' || byte == '\b') {
                if (byte == '\n' && row == kRows) error = "line feed on the last row scrolls";
                relative(byte == '\n' ? 1 : 0, byte == '\b' ? -1 : 0);
                ++i;
                continue;
            }
            if (byte == '\x1b') {
                if (bytes[i + 1] != '[') error = "ESC without CSI";
                std::size_t j = i + 2;
                while ((bytes[j] >= '0' && bytes[j] <= '?') || bytes[j] == ' ') ++j;
                const std::string parameters = bytes.substr(i + 2, j - i - 2);
                const char final = bytes[j];
                // A missing count means 1, as in ESC [ C. Only the moves and ECH use this value.
                const int count = parameters.empty() ? 1 : std::atoi(parameters.c_str());
                if (final == 'H') {
                    // Either number may be missing and then means 1: 25 alone is row 25, column 1,
                    // and no parameters at all is the home position.
                    const std::size_t semicolon = std::min(parameters.find(';'), parameters.size());
                    const std::string r = parameters.substr(0, semicolon);
                    const std::string c = semicolon < parameters.size() ? parameters.substr(semicolon + 1) : "";
                    row = r.empty() ? 1 : std::stoi(r);
                    column = c.empty() ? 1 : std::stoi(c);
                    pendingWrap = false;
                } else if (final == 'G' || final == 'd') {
                    if (pendingWrap) error = "CHA/VPA while a wrap is pending";
                    (final == 'G' ? column : row) = count;
                } else if (final == 'A' || final == 'B' || final == 'C' || final == 'D') {
                    relative(final == 'A' ? -count : final == 'B' ? count : 0,
                             final == 'C' ? count : final == 'D' ? -count : 0);
                } else if (final == 'K' && (parameters.empty() || parameters == "1")) {
                    if (parameters.empty() && larger) error = "EL on a larger terminal";
                    // The cell in the last column is erased too, hence the + 1 on the exclusive
                    // end.
                    if (parameters.empty()) erase(cellIndex(row, column), cellIndex(row, kColumns) + 1);
                    else erase(cellIndex(row, 1), cellIndex(row, column) + 1);
                } else if (final == 'X') {
                    if (pendingWrap) error = "ECH while a wrap is pending";
                    // ECH stops at the end of the row. From column 11 with count 30 the last cell
                    // is 11 + 30 - 1 = 40.
                    erase(cellIndex(row, column), cellIndex(row, std::min(column + count - 1, kColumns)) + 1);
                } else if (final == 'J' && (parameters.empty() || parameters == "2")) {
                    if (larger && attributeNow() != -1) error = "ED on a larger terminal";
                    erase(parameters.empty() ? cellIndex(row, column) : 0, kRows * kColumns, parameters == "2");
                } else if (final == 'm') {
                    sgr(parameters);
                } else if (parameters == "?25" && (final == 'h' || final == 'l')) {
                    cursorVisible = final == 'h';
                } else if (final == 'q' && (parameters == "1 " || parameters == "3 ")) {
                    shape = parameters;
                } else {
                    error = "unexpected sequence " + parameters + final;
                }
                // Checked after each sequence, so a bad move is reported where it happens and not
                // at the next glyph.
                if (row < 1 || row > kRows || column < 1 || column > kColumns) error = "moved off screen";
                i = j + 1;
                continue;
            }
            const auto lead = static_cast<unsigned char>(byte);
            if (lead < 0x20 || lead == 0x7F) error = "control byte " + std::to_string(lead);
            // The lead byte gives the length in UTF-8: U+2302 starts with 0xE2 and takes three
            // bytes.
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (pendingWrap) error = "glyph written while a wrap is pending";
            if (row < 1 || row > kRows || column < 1 || column > kColumns) error = "glyph off screen";
            // Leaves before the writes below, which would index outside the arrays for a place off
            // the screen.
            if (!error.empty()) break;
            glyphs[cellIndex(row, column)] = bytes.substr(i, length);
            attributes[cellIndex(row, column)] = attributeNow();
            if (column == kColumns) pendingWrap = true;
            else ++column;
            i += length;
        }
    }

    // Where it differs from the screen, or "" when it shows it: cells, cursor and its shape.
    std::string differenceFrom(const Screen& screen) const {
        for (int i = 0; i < kRows * kColumns; ++i)
            if (glyphs[i] != cp437Glyph(screen.cells[i].code) || attributes[i] != screen.cells[i].attribute)
                return "cell " + std::to_string(i / kColumns + 1) + "," + std::to_string(i % kColumns + 1);
        if (cursorVisible != screen.cursorVisible) return "cursor visibility";
        // A hidden cursor may stand anywhere and have any shape, so neither is compared.
        if (!screen.cursorVisible) return "";
        if (row != screen.cursorRow || column != screen.cursorColumn || pendingWrap) return "cursor position";
        // shape keeps the parameters with their space but not the final byte, so "1 q" is cut to
        // "1 " before comparing.
        return shape == cursorShapeSequence(screen.cursorStartLine, screen.cursorEndLine, {}).substr(0, 2)
                   ? ""
                   : "cursor shape";
    }
};

TEST(Renderer, AFrameAfterAnyOtherLeavesTheTerminalShowingIt) {
    for (const bool larger : {false, true}) {
        SCOPED_TRACE(larger ? "a terminal larger than the screen" : "a terminal of 80x25");
        // The second field follows the terminal's size: it is true only when the terminal is
        // exactly as large as the screen, where EL and ED cannot blank anything beyond it.
        const RenderStyle style{false, !larger};
        // A fixed seed, set anew for each size, makes a failing frame number repeatable.
        std::mt19937 random(437);
        MiniTerminal terminal;
        terminal.larger = larger;
        RenderPen pen;
        Screen shown = test::nextFrame(blankScreen(), random);
        terminal.feed(renderFull(shown, pen, style));
        ASSERT_EQ(terminal.error, "");
        ASSERT_EQ(terminal.differenceFrom(shown), "");
        // Each frame is a diff over the one before, so a wrong cell or pen would carry on into
        // later frames; the asserts stop at the first.
        for (int frame = 0; frame < 2000; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const Screen wanted = test::nextFrame(shown, random);
            terminal.feed(renderDiff(shown, wanted, pen, style));
            ASSERT_EQ(terminal.error, "");
            ASSERT_EQ(terminal.differenceFrom(wanted), "");
            shown = wanted;
        }
        // A full repaint over whatever the terminal held.
        terminal.feed(renderFull(shown, pen, style));
        // The pen is known by now, unlike at the first full frame, so this covers renderFull in
        // that state too.
        EXPECT_EQ(terminal.error, "");
        EXPECT_EQ(terminal.differenceFrom(shown), "");
    }
}

}  // namespace
}  // namespace quorin
