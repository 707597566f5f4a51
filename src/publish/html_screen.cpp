#include "publish/html_screen.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace quorin {

namespace {

constexpr std::uint8_t kPlainAttribute = 7;  // the pre's own colours: no span needed
constexpr char kHex[] = "0123456789abcdef";

// Each code's glyph as the pre's text: the glyph, or its entity where HTML needs one.
struct EscapedGlyphs {
    std::array<std::string_view, 256> text{};
    EscapedGlyphs() {
        for (int code = 0; code < 256; ++code) text[code] = cp437Glyph(static_cast<std::uint8_t>(code));
        text['&'] = "&amp;";
        text['<'] = "&lt;";
        text['>'] = "&gt;";
    }
};

// Blanks in the screen's own colours at the end of a row look like nothing at all: the row ends
// before them, unless the cursor stands there.
int lastDrawnColumn(const Screen& screen, int row) {
    // A row with nothing drawn gives 0, so screenPre writes only its line end; with the visible
    // cursor at column 10 it gives 10.
    int last = kColumns;
    auto plainBlank = [&](int column) {
        const Cell& cell = cellAt(screen, row, column);
        return (cell.code == ' ' || cell.code == 0) && cell.attribute == kPlainAttribute;
    };
    while (last > 0 && plainBlank(last)) --last;
    if (screen.cursorVisible && screen.cursorRow == row) last = std::max(last, screen.cursorColumn);
    return last;
}

}  // namespace

std::string attributeClasses(std::uint8_t attribute) {
    if (attribute == kPlainAttribute) return "";
    // For example, 0x9E gives "f14 b1 k": low four bits 14, next three 1, top bit set.
    std::string classes = "f" + std::to_string(attribute & 0x0F) + " b" + std::to_string((attribute >> 4) & 0x07);
    if (attribute & 0x80) classes += " k";
    return classes;
}

std::string screenPre(const Screen& screen) {
    // Hidden from assistive technology, which reads the screen's words beside it instead of each
    // line and box glyph by name.
    return "<pre aria-hidden=\"true\">" + screenPreContent(screen) + "</pre>";
}

std::string screenPreContent(const Screen& screen) {
    static const EscapedGlyphs glyphs;
    std::string out;
    out.reserve(kRows * kColumns * 3);
    int open = kPlainAttribute;  // the attribute of the span open now; the pre's own for none
    for (int row = 1; row <= kRows; ++row) {
        const int last = lastDrawnColumn(screen, row);
        for (int column = 1; column <= last; ++column) {
            const Cell& cell = cellAt(screen, row, column);
            if (cell.attribute != open) {
                if (open != kPlainAttribute) out += "</span>";
                if (cell.attribute != kPlainAttribute) out += "<span class=\"" + attributeClasses(cell.attribute) + "\">";
                open = cell.attribute;
            }
            const bool cursor = screen.cursorVisible && row == screen.cursorRow && column == screen.cursorColumn;
            if (cursor) out += "<span class=\"cursor\">";
            out += glyphs.text[cell.code];
            if (cursor) out += "</span>";
        }
        if (row < kRows) out += '\n';
    }
    if (open != kPlainAttribute) out += "</span>";
    return out;
}

std::string cellGlyphs(const Screen& screen, int row, int firstColumn, int count) {
    std::string out;
    for (int column = firstColumn; column < firstColumn + count; ++column)
        out += cp437Glyph(cellAt(screen, row, column).code);
    return out;
}

std::string cellAttributes(const Screen& screen, int row, int firstColumn, int count) {
    std::string out;
    for (int column = firstColumn; column < firstColumn + count; ++column) {
        const std::uint8_t attribute = cellAt(screen, row, column).attribute;
        // Two digits even for small values (7 gives "07"), so the cell at offset i starts at
        // character 2 * i.
        out += kHex[attribute >> 4];
        out += kHex[attribute & 0x0F];
    }
    return out;
}

}  // namespace quorin
