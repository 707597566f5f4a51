// The title screen and the subject prompt, shown when AUTO does not open.
#pragma once

#include <string>

namespace quorin {

struct ViewerState;

void showTitleScreen(ViewerState& state);
[[nodiscard]] bool askSubjectName(ViewerState& state);
void clearPromptArea(ViewerState& state);

// The notice for a name of the wrong form, or "" when the prompt takes it. A colon may only stand
// second, after a drive letter, and only then may the name run to ten characters.
std::string nameFormNotice(const std::string& name);

}  // namespace quorin
