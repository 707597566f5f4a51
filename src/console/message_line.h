// The message line: a beep, a blinking notice on row 25, and a wait for Esc.
#pragma once

namespace quorin {

struct ViewerState;

void showMessage(ViewerState& state);
void clearBottomRows(ViewerState& state);

}  // namespace quorin
