// The title screen and the subject prompt, shown when AUTO does not open.
#pragma once

namespace quorin {

struct ViewerState;

void showTitleScreen(ViewerState& state);
[[nodiscard]] bool askSubjectName(ViewerState& state);
void clearPromptArea(ViewerState& state);

}  // namespace quorin
