#include "viewer/page_view.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/rounding.h"

namespace quorin {

namespace {

constexpr int kSlotsPerRecord = 3;  // slot 1 of a page's first record holds the page header instead
constexpr int kSeparatorRow = 23;
constexpr std::uint8_t kSeparatorCode = 247;
constexpr int kPageLabelColumn = 71;

constexpr int kReverseForeground = 0;
constexpr int kReverseBackground = 7;

// The row counter is a signed 16-bit value in the file's terms; a sum past 32767 wraps to negative.
std::int16_t wrapInt16(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

// What is drawn next depends only on the record about to be read and the row counter at its first
// slot, so a pair seen before means the text would repeat for ever: the display stops there and keeps
// what it drew. Pages whose text ends are never cut.
struct ChainMemory {
    std::unordered_set<std::uint32_t> seen;  // the two 16-bit values side by side

    // True the first time a (record, counter) pair comes round; false when it comes back.
    bool firstVisit(std::int16_t record, std::int16_t counter) {
        const std::uint32_t pair = std::uint32_t{static_cast<std::uint16_t>(record)} << 16 |
                                   static_cast<std::uint16_t>(counter);
        return seen.insert(pair).second;
    }
};

// Writes the text one byte at a time so the console's fit rule never moves it whole to the next row:
// a page number too wide for row 1 spills its last characters onto row 2.
void writeBytesInPlace(Console& console, const std::string& text) {
    for (char byte : text) writeText(console, std::string(1, byte));
}

// Step 7 of showPage: the text rows from the page's chain of records, starting with the record already
// in the buffer.
void drawTextRows(ViewerState& state) {
    Console& console = state.console;
    std::int16_t counter = 1;
    int firstSlot = 2;
    ChainMemory memory;
    for (;;) {
        for (int slot = firstSlot; slot <= kSlotsPerRecord; ++slot) {
            if (counter > kTextRows) return;
            TextSlot text = textSlot(state.subjectFile.buffer, slot);
            moveCursor(console, counter + 2, 1);
            writeText(console, text.text);
            counter = wrapInt16(counter + text.skipCount + 1);
        }
        if (state.nextRecord <= 0) return;
        if (!memory.firstVisit(state.nextRecord, counter)) return;
        state.currentRecord = state.nextRecord;
        readRecord(state);
        firstSlot = 1;
    }
}

}  // namespace

std::string formatPageNumber(std::int16_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() <= 4) return std::string(4 - digits.size(), ' ') + digits;
    return "%" + digits;
}

void loadPageMenu(ViewerState& state) {
    const SubjectRecord& record = state.subjectFile.buffer;
    for (int choice = 1; choice <= kChoiceCount; ++choice)
        state.choices[choice - 1] = choiceEntry(record, choice);
    state.responseRow = responseRow(record);
    state.responseColumn = responseColumn(record);
    state.defaultPage = defaultPage(record);
    state.previousMenuPage = previousMenuPage(record);
}

void drawPageFrame(ViewerState& state) {
    Console& console = state.console;
    clearScreen(console);

    setColour(console, kReverseForeground, kReverseBackground);
    writeText(console, " ");
    writeText(console, state.subjectName);
    const int length = static_cast<int>(state.subjectTitle.size());
    tabTo(console, roundHalfAwayFromZero(40.0 - length / 2.0));
    writeText(console, state.subjectTitle);
    tabTo(console, kPageLabelColumn);
    writeText(console, "Page:");
    writeBytesInPlace(console, formatPageNumber(state.currentPage) + " ");
    setColour(console, 7, 0);

    moveCursor(console, kSeparatorRow, 1);
    writeText(console, std::string(kColumns, static_cast<char>(kSeparatorCode)));
}

void drawLegend(ViewerState& state) {
    moveCursor(state.console, 24, 1);
    writeText(state.console, "[F1]-Prev page  [F2]-Prev menu ");
    moveCursor(state.console, 25, 1);
    writeText(state.console, "[F3]-Main menu  [F4]-Goto page               [F10]-Quit");
}

// Makes the page in currentPage/currentRecord the one shown: pushes it on the history, takes its menu
// and redraws the whole screen. Leaves currentRecord and nextRecord at the last record read.
void showPage(ViewerState& state) {
    HistoryRing& history = state.history;
    history.position = static_cast<std::int16_t>(history.position >= kHistorySlots ? 1 : history.position + 1);
    history.slots[history.position - 1] = state.currentPage;

    readRecord(state);
    loadPageMenu(state);
    drawPageFrame(state);
    drawTextRows(state);
    drawLegend(state);
}

}  // namespace quorin
