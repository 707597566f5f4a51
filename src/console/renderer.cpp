// The renderer picks, for every change, the cheapest bytes among forms that all the terminals we run
// on (xterm and its kin, tmux, the Linux console) read alike:
// - moves: CR, LF, BS, CUP with its short forms, CUF/CUB/CUU/CUD, CHA and VPA; relative ones only
//   while the terminal's column is known (never straight after column 80, where the pending wrap is
//   held differently from one terminal to the next);
// - a short run of unchanged cells is sent again when that costs less than moving over it;
// - EL (to the end of a row or, as EL 1, from its start), ECH (a stretch inside a row) and ED (to the
//   end of the screen, or all of it) only with the pen in light grey on black (attribute 7) and only
//   where every cell they blank is meant to be a blank in that attribute: erasing in any other colour
//   differs between terminals, and these terminals all erase in the pen's background (black here).
//   REP is left out: the Linux console does not know it.
#include "console/renderer.h"

#include <array>
#include <cstring>

#include "console/cp437.h"

namespace quorin {

namespace {

const std::string kCsi = "\x1b[";
constexpr int kNormal = 7;
const Cell kErased{32, kNormal};

int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// The count of a relative move is left out when it is 1.
int countDigits(int n) { return n > 1 ? digits(n) : 0; }

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

int foregroundCode(int attribute) {
    const int colour = attribute & 0x0F;
    return (colour >= 8 ? 90 : 30) + ansiColour(colour & 7);
}

int backgroundCode(int attribute) { return 40 + ansiColour((attribute >> 4) & 7); }

bool blinks(int attribute) { return (attribute & 0x80) != 0; }

struct GlyphTable {
    std::array<std::string_view, 256> glyph;
    std::array<int, 256> length;
};

const GlyphTable& buildGlyphs() {
    static const GlyphTable table = [] {
        GlyphTable t;
        for (int code = 0; code < 256; ++code) {
            t.glyph[code] = cp437Glyph(static_cast<std::uint8_t>(code));
            t.length[code] = static_cast<int>(t.glyph[code].size());
        }
        return t;
    }();
    return table;
}

// Built before main, so that the renderer's inner loops need no guard on it.
const GlyphTable& gGlyphs = buildGlyphs();
const GlyphTable& glyphs() { return gGlyphs; }

// Code 0 and the blank look the same; a terminal cannot tell them apart, so neither does the diff.
bool sameLook(const Cell& a, const Cell& b) {
    if (a.attribute != b.attribute) return false;
    return a.code == b.code || ((a.code == 0 || a.code == 32) && (b.code == 0 || b.code == 32));
}

bool isErasedLook(const Cell& cell) { return sameLook(cell, kErased); }

// ---- SGR -------------------------------------------------------------------------------------------

// Bytes of the SGR that turns `from` into `to`, naming only what changes when `from` is known (>= 0).
int sgrCost(int from, int to) {
    if (from == to) return 0;
    if (from < 0) return 3 + 2 + 2 + 1 + 2 + (blinks(to) ? 2 : 0);  // ESC [ 0;fg;bg[;5] m
    int length = 0;
    int parts = 0;
    if (foregroundCode(from) != foregroundCode(to)) length += 2, ++parts;
    if (backgroundCode(from) != backgroundCode(to)) length += 2, ++parts;
    if (blinks(from) != blinks(to)) length += blinks(to) ? 1 : 2, ++parts;
    return 3 + length + parts - 1;
}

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

// ---- Moves -----------------------------------------------------------------------------------------

void appendRelative(std::string& out, int count, char final) {
    out += kCsi;
    if (count > 1) appendNumber(out, count);
    out += final;
}

// Along a row from a known column: CR to column 1, BS for a step or two back, CUF/CUB, or CHA.
int horizontalMove(int from, int to, std::string* out) {
    if (from == to) return 0;
    const int n = to > from ? to - from : from - to;
    int best = 3 + digits(to);  // CHA
    char kind = 'G';
    if (to == 1) best = 1, kind = '\r';
    if (to < from && n < best) best = n, kind = '\b';
    if (3 + countDigits(n) < best) best = 3 + countDigits(n), kind = to > from ? 'C' : 'D';
    if (out != nullptr) {
        if (kind == '\r') *out += '\r';
        else if (kind == '\b') out->append(static_cast<std::size_t>(n), '\b');
        else if (kind == 'G') *out += kCsi + std::to_string(to) + 'G';
        else appendRelative(*out, n, kind);
    }
    return best;
}

// Up or down a column: LF steps down (the renderer never leaves the 25 rows, so it never scrolls),
// CUU/CUD, or VPA.
int verticalMove(int from, int to, std::string* out) {
    if (from == to) return 0;
    const int n = to > from ? to - from : from - to;
    int best = 3 + digits(to);  // VPA
    char kind = 'd';
    if (to > from && n < best) best = n, kind = '\n';
    if (3 + countDigits(n) < best) best = 3 + countDigits(n), kind = to > from ? 'B' : 'A';
    if (out != nullptr) {
        if (kind == '\n') out->append(static_cast<std::size_t>(n), '\n');
        else if (kind == 'd') *out += kCsi + std::to_string(to) + 'd';
        else appendRelative(*out, n, kind);
    }
    return best;
}

// CUP, leaving out a row or column of 1.
int absoluteMove(int row, int column, std::string* out) {
    const int cost = row == 1 && column == 1 ? 3 : column == 1 ? 3 + digits(row) : row == 1 ? 4 + digits(column)
                                                                                            : 4 + digits(row) + digits(column);
    if (out != nullptr) {
        *out += kCsi;
        if (row != 1) appendNumber(*out, row);
        if (column != 1) {
            *out += ';';
            appendNumber(*out, column);
        }
        *out += 'H';
    }
    return cost;
}

// The cheapest way from the pen to (row, column); appends it when `out` is given and updates the pen.
int moveTo(RenderPen& pen, int row, int column, std::string* out) {
    if (pen.row == row && pen.column == column) return 0;
    enum { Absolute, FromColumn, FromReturn } way = Absolute;
    int best = absoluteMove(row, column, nullptr);
    if (pen.row > 0) {
        if (pen.column > 0) {
            const int cost = verticalMove(pen.row, row, nullptr) + horizontalMove(pen.column, column, nullptr);
            if (cost < best) best = cost, way = FromColumn;
        }
        // CR first makes the column known even after column 80.
        const int cost = 1 + verticalMove(pen.row, row, nullptr) + horizontalMove(1, column, nullptr);
        if (cost < best) best = cost, way = FromReturn;
    }
    if (out != nullptr) {
        if (way == Absolute) {
            absoluteMove(row, column, out);
        } else if (way == FromColumn) {
            verticalMove(pen.row, row, out);
            horizontalMove(pen.column, column, out);
        } else {
            *out += '\r';
            verticalMove(pen.row, row, out);
            horizontalMove(1, column, out);
        }
    }
    pen.row = row;
    pen.column = column;
    return best;
}

// ---- Cells -----------------------------------------------------------------------------------------

// One row of a frame being worked out, with what the terminal holds there summed up in `changed`.
struct RowView {
    const Screen& wanted;
    int row;
    int eraseColumn;      // 0: no EL in this row
    int eraseLeftColumn;  // 0: no EL 1 in this row
    // By column (1-80): the wanted cell differs from base's; the wanted cell looks erased.
    const std::array<bool, kColumns + 1>& changed;
    const std::array<bool, kColumns + 1>& wantedErased;
};

void writeCell(const RowView& view, int column, RenderPen& pen, int& cost, std::string* out) {
    const Cell& cell = cellAt(view.wanted, view.row, column);
    cost += sgrCost(pen.attribute, cell.attribute);
    if (out != nullptr) {
        appendSgr(*out, pen, cell.attribute);
        *out += glyphs().glyph[cell.code];
    }
    pen.attribute = cell.attribute;
    cost += glyphs().length[cell.code];
    // After column 80 the column is unknown: terminals differ in how they hold the pending wrap.
    pen.column = column == kColumns ? 0 : column + 1;
}

// Bytes of sending cells from..to-1 again as they are (the same glyphs in the same colours), ending
// with the pen in attribute `next`.
int refillCost(const RowView& view, int from, int to, int attribute, int next) {
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const Cell& cell = cellAt(view.wanted, view.row, column);
        cost += sgrCost(attribute, cell.attribute) + glyphs().length[cell.code];
        attribute = cell.attribute;
    }
    return cost + sgrCost(attribute, next);
}

// Brings the pen to `column` of the view's row, in attribute `next` once there: by a move, or by
// sending the cells before it again from the pen's column or from column 1, whichever is cheapest.
void reach(const RowView& view, int column, int next, RenderPen& pen, int& cost, std::string* out) {
    if (pen.row == view.row && pen.column == column) {  // the common case: the next cell of a run
        cost += sgrCost(pen.attribute, next);
        if (out != nullptr) appendSgr(*out, pen, next);
        pen.attribute = next;
        return;
    }
    RenderPen trial = pen;
    int best = moveTo(trial, view.row, column, nullptr) + sgrCost(pen.attribute, next);
    int start = column;
    for (int candidate : {pen.column, 1}) {
        if (candidate <= 0 || candidate >= column || column - candidate >= best) continue;
        trial = pen;
        const int refill = moveTo(trial, view.row, candidate, nullptr) +
                           refillCost(view, candidate, column, pen.attribute, next);
        if (refill < best) best = refill, start = candidate;
    }
    cost += moveTo(pen, view.row, start, out);
    for (int c = start; c < column; ++c) writeCell(view, c, pen, cost, out);
    cost += sgrCost(pen.attribute, next);
    if (out != nullptr) appendSgr(*out, pen, next);
    pen.attribute = next;
}

// Every cell of the row that differs from what the terminal holds: first an EL 1 at
// view.eraseLeftColumn (blanking columns 1 to it), an EL at view.eraseColumn once the cells before it
// are done, and an ECH for a run of blanks inside the row where that beats sending them.
int renderRow(const RowView& view, RenderPen& pen, std::string* out) {
    int cost = 0;
    if (view.eraseLeftColumn != 0) {
        reach(view, view.eraseLeftColumn, kNormal, pen, cost, out);
        cost += 4;
        if (out != nullptr) *out += kCsi + "1K";
    }
    bool erased = view.eraseColumn == 0;
    auto differs = [&](int column) {
        const bool blanked = column <= view.eraseLeftColumn || (erased && view.eraseColumn != 0 && column >= view.eraseColumn);
        return blanked ? !view.wantedErased[column] : view.changed[column];
    };
    int column = 1;
    while (true) {
        const int end = erased ? kColumns + 1 : view.eraseColumn;
        while (column < end && !differs(column)) ++column;
        if (column == end && !erased) {
            reach(view, view.eraseColumn, kNormal, pen, cost, out);
            cost += 3;
            if (out != nullptr) *out += kCsi + 'K';
            erased = true;
            continue;
        }
        if (column > kColumns) break;
        if (view.wantedErased[column]) {
            // The run of blanks from here, up to the last of them that differs.
            int last = column;
            for (int c = column + 1; c < end && view.wantedErased[c]; ++c)
                if (differs(c)) last = c;
            const int count = last - column + 1;
            // ECH leaves the pen where it is, so what follows needs a move back past the run.
            const int afterwards = last == kColumns ? 0 : 3 + countDigits(count);
            if (3 + countDigits(count) + afterwards < count) {
                reach(view, column, kNormal, pen, cost, out);
                cost += 3 + countDigits(count);
                if (out != nullptr) appendRelative(*out, count, 'X');
                column = last + 1;
                continue;
            }
        }
        reach(view, column, cellAt(view.wanted, view.row, column).attribute, pen, cost, out);
        writeCell(view, column, pen, cost, out);
        ++column;
    }
    return cost;
}

// The row's EL choices: none; from the first cell that changes; from the first cell that changes in
// the stretch that is to end the row blank (only when `lineErase`: an EL blanks the terminal's row
// beyond column 80 too); and an EL 1 for a start that turns blank. The cheapest goes out. A null
// `base` is a terminal whose content is unknown.
int renderRowCheapest(const Screen* base, const Screen& wanted, int row, bool lineErase, RenderPen& pen,
                      std::string* out) {
    // Most rows of most frames are as they were.
    const Cell* wantedRow = &wanted.cells[cellIndex(row, 1)];
    if (base != nullptr && std::memcmp(&base->cells[cellIndex(row, 1)], wantedRow, sizeof(Cell) * kColumns) == 0)
        return 0;
    std::array<bool, kColumns + 1> changed{};
    std::array<bool, kColumns + 1> wantedErased{};
    int firstChange = 0;
    for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = cellAt(wanted, row, column);
        wantedErased[column] = isErasedLook(cell);
        changed[column] = base == nullptr || !sameLook(cellAt(*base, row, column), cell);
        if (changed[column] && firstChange == 0) firstChange = column;
    }
    if (firstChange == 0) return 0;
    int blankTail = kColumns + 1;
    while (blankTail > 1 && wantedErased[blankTail - 1]) --blankTail;
    int firstTailChange = 0;
    for (int column = blankTail; column <= kColumns && firstTailChange == 0; ++column)
        if (changed[column]) firstTailChange = column;

    // Each form is worked out with its bytes; the cheapest goes out.
    int bestErase = 0;
    RenderPen bestPen = pen;
    std::string bestBytes;
    std::string* const bytes = out != nullptr ? &bestBytes : nullptr;
    int best = renderRow({wanted, row, 0, 0, changed, wantedErased}, bestPen, bytes);
    // A trial is costed without its bytes; only one that wins is worked out again with them.
    int winnerErase = -1, winnerLeft = -1;
    auto tryForm = [&](int erase, int eraseLeft) {
        RenderPen trial = pen;
        const int cost = renderRow({wanted, row, erase, eraseLeft, changed, wantedErased}, trial, nullptr);
        if (cost >= best) return false;
        best = cost, winnerErase = erase, winnerLeft = eraseLeft;
        return true;
    };
    for (int erase : {firstTailChange, firstChange}) {
        if (!lineErase || erase == 0 || erase == bestErase) continue;
        // What an EL there must still leave to be written costs its glyphs at least.
        int atLeast = 3;
        for (int column = 1; column <= kColumns && atLeast < best; ++column)
            if (column < erase ? changed[column] : !wantedErased[column])
                atLeast += glyphs().length[cellAt(wanted, row, column).code];
        if (atLeast >= best) continue;
        if (tryForm(erase, 0)) bestErase = erase;
    }
    // EL 1 for a row whose start turns blank: up to the last cell that changes there.
    int eraseLeft = 0;
    for (int column = 1; column < kColumns && wantedErased[column]; ++column)
        if (changed[column]) eraseLeft = column;
    if (eraseLeft != 0 && (bestErase == 0 || eraseLeft < bestErase - 1)) tryForm(bestErase, eraseLeft);
    if (winnerErase >= 0) return renderRow({wanted, row, winnerErase, winnerLeft, changed, wantedErased}, pen, out);
    pen = bestPen;
    if (out != nullptr) *out += bestBytes;
    return best;
}

// The cells of a frame: every row against `base` (null: unknown), or, from row `eraseRow` on, against
// an erased screen after an ED there (row 1 may use ED 2, which needs no move).
int renderCells(const Screen* base, const Screen& wanted, int eraseRow, bool lineErase, RenderPen& pen,
                std::string* out) {
    static const Screen erasedScreen = [] {
        Screen s;
        s.cells.fill(kErased);
        return s;
    }();
    int cost = 0;
    for (int row = 1; row <= kRows; ++row) {
        if (row == eraseRow) {
            RenderPen trial = pen;
            const int below = moveTo(trial, row, 1, nullptr) + 3;
            const int whole = row == 1 ? 4 : below + 1;
            cost += sgrCost(pen.attribute, kNormal);
            if (out != nullptr) appendSgr(*out, pen, kNormal);
            pen.attribute = kNormal;
            if (whole < below) {
                cost += whole;
                if (out != nullptr) *out += kCsi + "2J";
            } else {
                cost += moveTo(pen, row, 1, out) + 3;
                if (out != nullptr) *out += kCsi + 'J';
            }
        }
        cost += renderRowCheapest(eraseRow != 0 && row >= eraseRow ? &erasedScreen : base, wanted, row, lineErase,
                                  pen, out);
    }
    return cost;
}

std::string showCursor() { return kCsi + "?25h"; }
std::string hideCursor() { return kCsi + "?25l"; }

// The cursor's part once the cells are out: hidden while they were drawn (so it never visibly runs
// across the screen), then its shape, position and visibility.
std::string withCursor(const Screen* shown, const Screen& wanted, const std::string& cells, RenderPen& pen,
                       RenderStyle style) {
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
        moveTo(pen, wanted.cursorRow, wanted.cursorColumn, &out);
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
    // Cell by cell, or with an ED from the first row that changes (or from the top) when the new
    // frame is mostly blank there: the cheapest of the three.
    int firstRow = 0;
    for (int i = 0; i < kRows * kColumns && firstRow == 0; ++i)
        if (!sameLook(shown.cells[i], wanted.cells[i])) firstRow = 1 + i / kColumns;
    std::string cells;
    RenderPen bestPen = pen;  // where the cheapest form so far leaves the pen
    if (firstRow != 0) {
        RenderPen trial;
        int best = renderCells(&shown, wanted, 0, style.wholeTerminal, bestPen, &cells);
        const int candidates[] = {firstRow, firstRow == 1 ? 0 : 1};
        for (int eraseRow : candidates) {
            if (!style.wholeTerminal || eraseRow == 0) continue;
            // Every cell that is not a blank after the erase costs its glyph at least: skip the trial
            // when those alone cost more.
            int atLeast = 0;
            for (int i = (eraseRow - 1) * kColumns; i < kRows * kColumns && atLeast < best; ++i)
                if (!isErasedLook(wanted.cells[i])) atLeast += glyphs().length[wanted.cells[i].code];
            if (atLeast >= best) continue;
            trial = pen;
            std::string erased;
            const int cost = renderCells(&shown, wanted, eraseRow, true, trial, &erased);
            if (cost < best) best = cost, cells.swap(erased), bestPen = trial;
        }
    }
    pen = bestPen;
    return withCursor(&shown, wanted, cells, pen, style);
}

std::string renderFull(const Screen& wanted, RenderPen& pen, RenderStyle style) {
    // Nothing is known of the terminal. When the screen is all of it, erase it in light grey on black
    // and draw what is not blank; on a larger one, erase it in its own colours, as the area beyond the
    // screen is to stay, and draw every cell.
    pen = RenderPen{};
    std::string cells;
    if (style.wholeTerminal) {
        renderCells(nullptr, wanted, 1, true, pen, &cells);
    } else {
        cells = kCsi + "0m" + kCsi + "2J";
        renderCells(nullptr, wanted, 0, false, pen, &cells);
    }
    return withCursor(nullptr, wanted, cells, pen, style);
}

}  // namespace quorin
