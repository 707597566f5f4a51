/*
 * Turns the cell model into text, glyphs and attributes apart; for each, the whole-screen function
 * joins the rows its single-row partner builds.
 */
#include "console/screen.h"

#include "console/cp437.h"

namespace quorin {

std::string rowText(const Screen& screen, int row) {
    std::string text;
    text.reserve(kColumns * 3);  // no glyph takes more than three bytes
    for (int column = 1; column <= kColumns; ++column) text += cp437Glyph(cellAt(screen, row, column).code);
    return text;
}

std::string screenText(const Screen& screen) {
    std::string text;
    for (int row = 1; row <= kRows; ++row) {
        std::string line = rowText(screen, row);
        // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // line goes; "AB" and 78 blanks gives 1, so erasing starts at byte 2.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

std::string attributeRow(const Screen& screen, int row) {
    std::string letters;
    for (int column = 1; column <= kColumns; ++column) {
        switch (cellAt(screen, row, column).attribute) {
            case 0x07: letters += '.'; break;
            case 0x0F: letters += 'W'; break;
            case 0x70: letters += 'R'; break;
            case 0x8F: letters += 'B'; break;
            case 0x00: letters += '_'; break;
            default: letters += '?';
        }
    }
    return letters;
}

std::string attributeView(const Screen& screen) {
    std::string view;
    for (int row = 1; row <= kRows; ++row) view += attributeRow(screen, row) + '\n';
    return view;
}

}  // namespace quorin
