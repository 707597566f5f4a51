// Page display: the history ring, the shown page's menu, and drawing a page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "subject/page_walk.h"
#include "subject/subject_file.h"

namespace quorin {

struct ViewerState;

constexpr int kHistorySlots = 50;

struct HistoryRing {
    std::array<std::int16_t, kHistorySlots> slots{};  // slot s (1 to 50) is slots[s - 1]; 0 empty
    std::int16_t position = 0;                        // 0 before the first page
};

using ChoiceTable = std::array<ChoiceEntry, kChoiceCount>;

// What drawing one block of a book's chains does to any screen it is drawn on: the cells as they end
// up, each either written (in the attribute the text is drawn in) or one of the cells before, named by
// its index (the screen scrolled it there), and the cursor and bells it leaves.
struct BlockPaint {
    std::int16_t firstRecord = 0;  // the block it was made for: a block that is cut is a new block
    std::int16_t firstCounter = 0;
    int states = 0;
    std::vector<Cell> cells;              // by cell index; empty: not made yet
    std::vector<std::uint16_t> changed;   // the cells that do not stay as they were
    bool moves = false;                   // some cell takes another's content
    std::uint8_t attribute = 0;           // the attribute byte the text is drawn in
    int cursorRow = 1;
    int cursorColumn = 1;
    int beeps = 0;
};

// The book of a file's chains, with the paints of its blocks whose slots act on the screen.
struct PageTextBook {
    ChainBook chains;
    std::vector<BlockPaint> paints;  // by block index
};

// What drawing a page's text keeps from one page to the next, so that a long page costs no more to
// show the second time: the walk's memory, and what the walk learnt of each record it read.
//
// A book (page_walk.h), when one is given, is shared by every copy of the state: the pages drawn
// from copies of one state (the exports, page after page) then carry what each walk learnt to the
// next, records included, so the file must not change while it is in use. The viewer itself keeps
// none: each page it shows reads its records afresh.
struct PageTextMemory {
    ChainWalk walk;
    RecordTable<RecordFacts> known;
    std::shared_ptr<PageTextBook> book;

    // What was learnt is only a shortcut: a copy starts knowing nothing and reads what it needs.
    PageTextMemory() = default;
    PageTextMemory(const PageTextMemory& other) : walk(other.walk), book(other.book) {}
    PageTextMemory& operator=(const PageTextMemory& other) {
        walk = other.walk;
        known = {};
        book = other.book;
        return *this;
    }
    PageTextMemory(PageTextMemory&&) = default;
    PageTextMemory& operator=(PageTextMemory&&) = default;
};

void showPage(ViewerState& state);
void loadPageMenu(ViewerState& state);
void drawPageFrame(ViewerState& state);
void drawLegend(ViewerState& state);
std::string formatPageNumber(std::int16_t number);

}  // namespace quorin
