// A screen as HTML: the one `pre` of a published page, and the same cells as data for the page's
// script. Both come from the cells the viewer drew; nothing here knows what a page looks like.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace quorin {

// The classes of a cell's colours: "f<foreground 0-15> b<background 0-7>", and " k" when it blinks.
// Light grey on black (7), the screen's own colours, has none.
std::string attributeClasses(std::uint8_t attribute);

// The 25 rows of 80 glyphs joined with line ends, each run of cells of one attribute a span of its
// classes, the visible cursor's cell inside a span of class "cursor". A row ends before blanks in
// the screen's own colours (light grey on black) that end it, which look the same as none; the
// stylesheet keeps the grid 80 cells wide. The pre is hidden from assistive technology: the page
// gives the screen's words beside it.
std::string screenPre(const Screen& screen);
// What goes inside that pre: the rows and their spans.
std::string screenPreContent(const Screen& screen);

// Cells of one row as data: their glyphs (UTF-8, code 0 a blank) and their attributes (two hex
// digits each).
std::string cellGlyphs(const Screen& screen, int row, int firstColumn, int count);
std::string cellAttributes(const Screen& screen, int row, int firstColumn, int count);

}  // namespace quorin
