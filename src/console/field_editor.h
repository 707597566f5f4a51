// The field editor: every typed answer is read through editField.
#pragma once

namespace quorin {

struct ViewerState;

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

}  // namespace quorin
