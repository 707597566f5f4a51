// The response loop: one-character responses and function keys turned into the next page.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

struct ViewerState;

// What stands before the standard response field at the end of row 24: "══► " in code page 437.
inline constexpr std::string_view kResponsePromptMark = "\xCD\xCD\x10 ";

void runResponseLoop(ViewerState& state);
void askPageNumber(ViewerState& state);

// The page number a typed text spells: an optional sign, digits and at most one point, rounded to the
// nearest integer with halves away from zero; a text without digits gives 0.
int pageNumberFromText(const std::string& text);

}  // namespace quorin
