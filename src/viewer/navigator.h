// The response loop: one-character responses and function keys turned into the next page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

struct ViewerState;

// What stands before the standard response field at the end of row 24: "══► " in code page 437.
inline constexpr std::string_view kResponsePromptMark = "\xCD\xCD\x10 ";

void runResponseLoop(ViewerState& state);

// Looks currentPage up and shows it when the directory has it (false when it does not): how every
// move to a page by its number goes, F4's included.
bool goToCurrentPage(ViewerState& state);

// Where the response field of a page with its own response position (row other than 0) is drawn; a
// place the console does not take (console.h, onScreen) faults the viewer. What the authoring tools
// accept or flag about a response position comes from here, so it is what the viewer does.
struct ScreenPlace {
    int row = 0;
    int column = 0;
};
ScreenPlace ownResponsePlace(std::int16_t row, std::int16_t column);
void askPageNumber(ViewerState& state);

// The notices the loop shows (the message line adds its own suffix): a response that matches no
// choice or Enter without a default page; a choice or default page leading to no page; F4 with a page
// the directory does not hold.
inline constexpr const char* kInvalidResponseNotice = "INVALID RESPONSE";
inline constexpr const char* kNoDestinationNotice = "DESTINATION PAGE NUMBER NOT SPECIFIED OR INVALID";
std::string pageNotFoundNotice(std::int16_t page);

// The page number a typed text spells: an optional sign, digits and at most one point, rounded to the
// nearest integer with halves away from zero; a text without digits gives 0.
int pageNumberFromText(const std::string& text);

}  // namespace quorin
