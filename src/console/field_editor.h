// The field editor: every typed answer is read through editField.
#pragma once

namespace quorin {

struct ViewerState;

// The last column a field may use: a character written in column 80 would wrap the cursor (and on
// rows 24 and 25 scroll the screen).
constexpr int kLastFieldColumn = 79;

struct FieldMode {
    bool numeric = false;
    int width = 1;
};

enum class FunctionKeyCode {
    Enter = 0,
    F1 = 1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    CursorUp = 11,
    CursorDown = 12,
};

void editField(ViewerState& state, FieldMode mode);

// The characters a text field takes: printable ASCII, blank included.
constexpr bool textFieldAccepts(unsigned char c) { return c >= 32 && c <= 126; }

}  // namespace quorin
