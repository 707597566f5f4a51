// Page display: the history ring, the shown page's menu, and drawing a page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "subject/subject_file.h"

namespace quorin {

struct ViewerState;

constexpr int kHistorySlots = 50;

struct HistoryRing {
    std::array<std::int16_t, kHistorySlots> slots{};  // slot s (1 to 50) is slots[s - 1]; 0 empty
    std::int16_t position = 0;                        // 0 before the first page
};

using ChoiceTable = std::array<ChoiceEntry, kChoiceCount>;

void showPage(ViewerState& state);
void loadPageMenu(ViewerState& state);
void drawPageFrame(ViewerState& state);
void drawLegend(ViewerState& state);
std::string formatPageNumber(std::int16_t number);

}  // namespace quorin
