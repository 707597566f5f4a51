/*
 * Makes random successor screens for renderer tests and searches the renderer's output for the
 * terminal sequences those screens should provoke. nextFrame copies the given screen, changes the
 * copy according to one kind, then for the content kinds may change the cursor too. missingForm
 * runs over a fixed list of sequences, using hasControlSequence for the CSI ones and a plain byte
 * search for the controls. The generator belongs to the caller and advances with each draw, so a
 * seed reproduces a run only while the order of draws stays the same.
 */
#include "support/frames.h"

#include <algorithm>
#include <utility>

namespace quorin::test {

Screen nextFrame(const Screen& from, std::mt19937& random, int kind) {
    // Gives 0 to n - 1, so n must be above zero. The engine's raw output is fixed by the standard,
    // unlike that of the library's distributions, so a seed gives the same frames on every
    // platform.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Screen frame = from;
    switch (kind < 0 ? pick(kFrameKinds) : kind) {
        case 0: {  // runs of text, some in other colours, some of them blanks
            for (int n = pick(40); n > 0; --n) {
                const int start = pick(kRows * kColumns);
                const int length = 1 + pick(12);
                const auto attribute = static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : 7);
                const bool blanks = pick(3) == 0;
                // Cells are indexed across the whole screen, so a run may carry on into the next
                // row. Starting five cells before the end with length 12, it writes only those
                // five.
                for (int i = start; i < std::min(start + length, kRows * kColumns); ++i)
                    frame.cells[i] = Cell{static_cast<std::uint8_t>(blanks ? 32 * pick(2) : pick(256)), attribute};
            }
            break;
        }
        case 1:  // rows cut: their tail, their start or a stretch inside blanked, in grey or in a colour
            for (int n = 1 + pick(8); n > 0; --n) {
                const int row = 1 + pick(kRows);
                const auto attribute = static_cast<std::uint8_t>(pick(3) == 0 ? 0x1F : 7);
                int first = 1 + pick(kColumns);
                int to = kColumns;
                // The old `first` must reach `to` before it becomes 1. With first = 10 this blanks
                // columns 1 to 10; otherwise the cut goes from 10 to the row's end or to a column
                // between 20 and 49.
                if (pick(3) == 0) to = first, first = 1;
                else if (pick(2) == 0) to = std::min(kColumns, first + 10 + pick(30));
                for (int column = first; column <= to; ++column) cellAt(frame, row, column) = Cell{32, attribute};
            }
            break;
        case 2: {  // a cleared screen, a few cells written on it
            const auto attribute = static_cast<std::uint8_t>(pick(3) == 0 ? 0x70 : 7);
            frame.cells.fill(Cell{32, attribute});
            for (int n = pick(30); n > 0; --n)
                frame.cells[pick(kRows * kColumns)] = Cell{static_cast<std::uint8_t>(pick(256)), attribute};
            break;
        }
        case 3:  // rows 1 to 24 scrolled up, a new row 24 written
            for (int n = 1 + pick(3); n > 0; --n) {
                // Going from the top down reads each row before it is overwritten; the other
                // direction would copy one row everywhere.
                for (int row = 1; row < kScrollRows; ++row)
                    for (int column = 1; column <= kColumns; ++column)
                        cellAt(frame, row, column) = cellAt(frame, row + 1, column);
                for (int column = 1; column <= kColumns; ++column)
                    cellAt(frame, kScrollRows, column) = Cell{static_cast<std::uint8_t>(column < 30 ? 'a' + pick(26) : 32), 7};
            }
            break;
        case 4:  // a typed character echoed in a field
            // The cursor of `from` must lie on the screen, since it addresses the cell directly.
            cellAt(frame, from.cursorRow, from.cursorColumn) = Cell{static_cast<std::uint8_t>('a' + pick(26)), 0x0F};
            break;
        default:  // only the cursor: shown, moved and reshaped
            frame.cursorVisible = true;
            frame.cursorRow = 1 + pick(kRows);
            frame.cursorColumn = 1 + pick(kColumns);
            // The shape changes on every call: a start line of 2 becomes 6 to 7, and anything else
            // becomes 2 to 10.
            frame.cursorStartLine = from.cursorStartLine == 2 ? 6 : 2;
            frame.cursorEndLine = frame.cursorStartLine == 2 ? 10 : 7;
            // Returning here skips the shared cursor draws below, which could hide the cursor
            // again.
            return frame;
    }
    frame.cursorVisible = pick(3) != 0;
    if (pick(2) == 0) {
        frame.cursorRow = 1 + pick(kRows);
        frame.cursorColumn = 1 + pick(kColumns);
    }
    if (pick(4) == 0) {
        frame.cursorStartLine = pick(2) == 0 ? 2 : 6;
        frame.cursorEndLine = frame.cursorStartLine == 2 ? 10 : 7;
    }
    return frame;
}

bool hasControlSequence(const std::string& bytes, const std::string& parameters, char final) {
    for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        // The characters from '0' to '?' cover digits, ';' and private markers such as '?'. A
        // sequence cut off by the end of the bytes never matches.
        std::size_t j = i + 2;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '?') || bytes[j] == ' ')) ++j;
        if (j == bytes.size() || bytes[j] != final) continue;
        const std::string found = bytes.substr(i + 2, j - i - 2);
        // For "\x1b[12X", `found` is "12", which "n" accepts. An empty `found` passes too, because
        // a CSI sequence without a count uses its default.
        if (found == parameters ||
            (parameters == "n" && found.find_first_not_of("0123456789") == std::string::npos))
            return true;
    }
    return false;
}

std::string missingForm(const std::string& bytes) {
    const struct {
        const char* name;
        const char* parameters;
        char final;
    } forms[] = {{"EL", "", 'K'}, {"EL 1", "1", 'K'}, {"ECH", "n", 'X'}, {"ED", "", 'J'}, {"ED 2", "2", 'J'}};
    for (const auto& form : forms)
        if (!hasControlSequence(bytes, form.parameters, form.final)) return form.name;
    for (const auto& [name, byte] : {std::pair{"LF", '\n'}, {"BS", '\b'}, {"CR", '\r'}})
        if (bytes.find(byte) == std::string::npos) return name;
    return "";
}

}  // namespace quorin::test
