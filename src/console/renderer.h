// The renderer: from two frames of the cell model to the bytes that turn a terminal showing the first
// into one showing the second. Pure: no file descriptors, no clock, no globals.
//
// Output is ECMA-48/xterm only, and only what the Linux console reads too: CR, LF, BS, CUP, CUF, CUB,
// CUU, CUD, CHA and VPA for moves, EL, ECH and ED for blanks in light grey on black, SGR for colours,
// DECTCEM to show or hide the cursor, DECSCUSR (or the Linux console's own form) for its shape. Every
// other cell goes out as its code page 437 glyph in UTF-8, so no control byte is ever sent for the
// model's content and a coloured background never depends on how a terminal erases. LF must reach
// the terminal as it is (no output processing turning it into CR LF).
#pragma once

#include <string>

#include "console/screen.h"

namespace quorin {

// What the renderer knows of the terminal between frames: where its cursor (the pen) stands and
// which attribute its SGR state holds. row/column 0 and attribute -1 mean unknown, which forces an
// explicit move or a full SGR before the next glyph. After a glyph in column 80 the column is unknown
// too, because terminals differ in how they hold the pending wrap.
struct RenderPen {
    int row = 0;
    int column = 0;
    int attribute = -1;
};

struct RenderStyle {
    // The Linux virtual console has no DECSCUSR; it shapes the cursor with ESC [ ? n c instead.
    bool linuxConsole = false;
    // The terminal is 80x25, so EL and ED blank nothing beyond the screen. On a larger one they are
    // left out (ECH and EL 1 stay within the screen), so the area beyond keeps the terminal's colours.
    bool wholeTerminal = true;
};

// The ANSI colour number (0-7) of a PC colour (0-7): the PC orders blue, green, red in its bits from
// low to high, ANSI orders red, green, blue, so bits 0 and 2 change places.
int ansiColour(int pcColour);

// The SGR parameters that set attribute byte `attribute` from scratch: "0;<fg>;<bg>" plus ";5" when
// it blinks, fg 30-37 for colours 0-7 and 90-97 for 8-15, bg 40-47.
std::string sgrParameters(int attribute);

// The bytes that change a terminal showing `shown` (with its pen at `pen`) into one showing `wanted`:
// only cells that differ are written (or blanked by an erase), a gap between them is moved over or
// sent again, whichever is shorter, SGR is sent only when the attribute changes, the cursor's
// visibility and shape only when they change. The cursor ends at the model cursor when it is
// visible. Updates `pen`.
std::string renderDiff(const Screen& shown, const Screen& wanted, RenderPen& pen, RenderStyle style = {});

// The whole terminal erased (in light grey on black), then every cell that is not such a blank, the
// cursor's visibility and its shape: for a terminal whose content and pen are unknown (at start,
// after a resize, after a resume). Updates `pen`.
std::string renderFull(const Screen& wanted, RenderPen& pen, RenderStyle style = {});

// The cursor shape request for scan lines start..end, without the CSI: a cursor of three or more lines
// (lines 2-10 is the tall block) or a split one (start > end) is a block, anything thinner an underline;
// both blink, as the PC's cursor does.
std::string cursorShapeSequence(int startLine, int endLine, RenderStyle style);

}  // namespace quorin
