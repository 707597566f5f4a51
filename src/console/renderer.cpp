#include "console/renderer.h"

#include "console/cp437.h"

namespace quorin {

namespace {

const std::string kCsi = "\x1b[";

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

int foregroundCode(int attribute) {
    const int colour = attribute & 0x0F;
    return (colour >= 8 ? 90 : 30) + ansiColour(colour & 7);
}

int backgroundCode(int attribute) { return 40 + ansiColour((attribute >> 4) & 7); }

bool blinks(int attribute) { return (attribute & 0x80) != 0; }

// The SGR that turns the pen's attribute into `attribute`, naming only what changes when the pen's
// attribute is known.
void appendSgr(std::string& out, RenderPen& pen, int attribute) {
    if (pen.attribute == attribute) return;
    std::string parameters;
    if (pen.attribute < 0) {
        parameters = sgrParameters(attribute);
    } else {
        auto add = [&parameters](int code) {
            if (!parameters.empty()) parameters += ';';
            appendNumber(parameters, code);
        };
        if (foregroundCode(pen.attribute) != foregroundCode(attribute)) add(foregroundCode(attribute));
        if (backgroundCode(pen.attribute) != backgroundCode(attribute)) add(backgroundCode(attribute));
        if (blinks(pen.attribute) != blinks(attribute)) add(blinks(attribute) ? 5 : 25);
    }
    out += kCsi + parameters + 'm';
    pen.attribute = attribute;
}

// Moves the pen to (row, column) unless it is there: a short forward step on the same row as CUF,
// anything else as CUP.
void appendMove(std::string& out, RenderPen& pen, int row, int column) {
    if (pen.row == row && pen.column == column) return;
    out += kCsi;
    if (pen.row == row && pen.column > 0 && column > pen.column) {
        if (column - pen.column > 1) appendNumber(out, column - pen.column);
        out += 'C';
    } else {
        appendNumber(out, row);
        out += ';';
        appendNumber(out, column);
        out += 'H';
    }
    pen.row = row;
    pen.column = column;
}

void appendCell(std::string& out, RenderPen& pen, int row, int column, const Cell& cell) {
    appendMove(out, pen, row, column);
    appendSgr(out, pen, cell.attribute);
    out += cp437Glyph(cell.code);
    if (column == kColumns)
        pen.column = 0;  // pending wrap: where the next glyph would land differs between terminals
    else
        ++pen.column;
}

std::string showCursor() { return kCsi + "?25h"; }
std::string hideCursor() { return kCsi + "?25l"; }

// Cells first (with the cursor hidden while they are drawn, so it never visibly runs across the
// screen), then the cursor's shape, position and visibility.
std::string render(const Screen* shown, const Screen& wanted, RenderPen& pen, RenderStyle style) {
    std::string cells;
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = cellAt(wanted, row, column);
            if (shown == nullptr || cellAt(*shown, row, column) != cell)
                appendCell(cells, pen, row, column, cell);
        }

    // A full repaint knows nothing of the terminal's cursor, so it hides it first like any redraw.
    const bool wasVisible = shown == nullptr || shown->cursorVisible;
    const bool redrawn = shown == nullptr || !cells.empty();
    std::string out;
    if (wasVisible && (!wanted.cursorVisible || redrawn)) out += hideCursor();
    out += cells;
    if (wanted.cursorVisible) {
        const std::string shape = cursorShapeSequence(wanted.cursorStartLine, wanted.cursorEndLine, style);
        if (shown == nullptr || !shown->cursorVisible ||
            cursorShapeSequence(shown->cursorStartLine, shown->cursorEndLine, style) != shape)
            out += kCsi + shape;
        appendMove(out, pen, wanted.cursorRow, wanted.cursorColumn);
        if (!wasVisible || redrawn) out += showCursor();
    }
    return out;
}

}  // namespace

int ansiColour(int pcColour) { return (pcColour & 2) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2); }

std::string sgrParameters(int attribute) {
    std::string parameters = "0;";
    appendNumber(parameters, foregroundCode(attribute));
    parameters += ';';
    appendNumber(parameters, backgroundCode(attribute));
    if (blinks(attribute)) parameters += ";5";
    return parameters;
}

std::string cursorShapeSequence(int startLine, int endLine, RenderStyle style) {
    const bool block = startLine > endLine || endLine - startLine >= 2;
    if (style.linuxConsole) return block ? "?6c" : "?2c";  // full block / underline
    return block ? "1 q" : "3 q";                          // blinking block / blinking underline
}

std::string renderDiff(const Screen& shown, const Screen& wanted, RenderPen& pen, RenderStyle style) {
    return render(&shown, wanted, pen, style);
}

std::string renderFull(const Screen& wanted, RenderPen& pen, RenderStyle style) {
    pen = RenderPen{};
    return render(nullptr, wanted, pen, style);
}

}  // namespace quorin
