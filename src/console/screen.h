// The 25x80 cell model: plain data that the console operations change and the renderer reads.
// Rows and columns count from 1; cell (row, column) is cells[(row - 1) * 80 + (column - 1)].
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorin {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does

struct Cell {
    std::uint8_t code = 32;
    std::uint8_t attribute = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
    std::array<Cell, kRows * kColumns> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;
    int cursorStartLine = 6;  // scan lines of the cell, 0 (top) to 31
    int cursorEndLine = 7;
    friend bool operator==(const Screen&, const Screen&) = default;
};

inline int cellIndex(int row, int column) { return (row - 1) * kColumns + (column - 1); }
inline Cell& cellAt(Screen& screen, int row, int column) { return screen.cells[cellIndex(row, column)]; }
inline const Cell& cellAt(const Screen& screen, int row, int column) {
    return screen.cells[cellIndex(row, column)];
}

// Readable dumps for tests and tools. screenText: 25 lines of UTF-8 (code page 437 glyphs, code 0 as a
// blank), trailing blanks trimmed, each ending in '\n'. attributeView: 25 lines of 80 letters, one per
// cell: '.' 07, 'W' 0F, 'R' 70, 'B' 8F, '_' 00; any other attribute as two hex digits is too wide, so
// it shows as '?'. rowText gives one row untrimmed (80 glyphs).
std::string screenText(const Screen& screen);
std::string rowText(const Screen& screen, int row);
std::string attributeView(const Screen& screen);
std::string attributeRow(const Screen& screen, int row);

}  // namespace quorin
