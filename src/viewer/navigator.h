// The response loop: one-character responses and function keys turned into the next page.
#pragma once

#include <string>

namespace quorin {

struct ViewerState;

void runResponseLoop(ViewerState& state);
void askPageNumber(ViewerState& state);

// The page number a typed text spells: an optional sign, digits and at most one point, rounded to the
// nearest integer with halves away from zero; a text without digits gives 0.
int pageNumberFromText(const std::string& text);

}  // namespace quorin
