// Stand-ins for parts still being written, so the program links meanwhile. Each definition goes away
// when its real one lands (title screen and prompt: title_screen.cpp; page display: page_view.cpp;
// response loop: navigator.cpp); the file goes away when it is empty.
#include "app/title_screen.h"
#include "app/viewer_state.h"
#include "viewer/navigator.h"
#include "viewer/page_view.h"

namespace quorin {

void showTitleScreen(ViewerState&) {}
bool askSubjectName(ViewerState&) { return false; }
void clearPromptArea(ViewerState&) {}

}  // namespace quorin
