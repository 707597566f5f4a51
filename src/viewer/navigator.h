// The response loop: one-character responses and function keys turned into the next page.
#pragma once

namespace quorin {

struct ViewerState;

void runResponseLoop(ViewerState& state);
void askPageNumber(ViewerState& state);

}  // namespace quorin
