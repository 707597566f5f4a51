#include "viewer/navigator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/field_editor.h"
#include "console/fault.h"
#include "console/message_line.h"
#include "console/rounding.h"
#include "subject/page_directory.h"
#include "viewer/page_view.h"

namespace quorin {

namespace {

constexpr int kBrightWhite = 15;
constexpr int kLightGrey = 7;
constexpr int kPromptRow = 24;
constexpr int kResponsePromptColumn = 74;
constexpr int kPageNumberPromptColumn = 70;

const std::string kInvalidResponse = kInvalidResponseNotice;
const std::string kNoDestination = kNoDestinationNotice;
const std::string kHaltAtPreviousMenu = "Halted: page 1 not found ([F2]-Prev menu)";
const std::string kHaltAtMainMenu = "Halted: page 1 not found ([F3]-Main menu)";

void notice(ViewerState& state, const std::string& text) {
    state.message = text;
    showMessage(state);
}

void goToTarget(ViewerState& state, std::int16_t target) {
    state.currentPage = target;
    if (!goToCurrentPage(state)) notice(state, kNoDestination);
}

std::int16_t stepBack(std::int16_t position) {
    return static_cast<std::int16_t>(position <= 1 ? kHistorySlots : position - 1);
}

// F1: back through the ring to the nearest page the directory has. One full round visits every slot
// (the slot of the page on screen last); when none of them holds a page the directory has, F1 does
// nothing and the position is where it was.
void previousPage(ViewerState& state) {
    HistoryRing& history = state.history;
    const std::int16_t start = history.position;
    for (int tried = 0; tried < kHistorySlots; ++tried) {
        history.position = stepBack(history.position);
        std::int16_t page = history.slots[history.position - 1];
        if (page == 0) continue;
        state.currentPage = page;
        lookupPage(state);
        if (state.lookupStatus != LookupStatus::Found) continue;
        // showPage advances the position again, so its push rewrites the slot just found.
        history.position = stepBack(history.position);
        showPage(state);
        return;
    }
    history.position = start;
}

void previousMenu(ViewerState& state) {
    std::int16_t target = state.previousMenuPage > 0 ? state.previousMenuPage : 1;
    for (;;) {
        state.currentPage = target;
        if (goToCurrentPage(state)) return;
        if (target == 1) raiseHalt(kHaltAtPreviousMenu);
        target = 1;  // a previous-menu page that is missing falls back to page 1 without a notice
    }
}

void mainMenu(ViewerState& state) {
    state.currentPage = 1;
    if (!goToCurrentPage(state)) raiseHalt(kHaltAtMainMenu);
}

void goToPageByNumber(ViewerState& state) {
    askPageNumber(state);
    if (state.gotoPage == 0) return;
    state.currentPage = state.gotoPage;
    if (!goToCurrentPage(state)) notice(state, pageNotFoundNotice(state.gotoPage));
}

void respond(ViewerState& state) {
    if (state.fieldText.empty()) {
        if (state.defaultPage > 0)
            goToTarget(state, state.defaultPage);
        else
            notice(state, kInvalidResponse);
        return;
    }
    for (const ChoiceEntry& choice : state.choices) {
        if (state.fieldText.size() == 1 && static_cast<std::uint8_t>(state.fieldText[0]) == choice.key) {
            if (choice.targetPage > 0)
                goToTarget(state, choice.targetPage);
            else
                notice(state, kNoDestination);
            return;
        }
    }
    notice(state, kInvalidResponse);
}

// The page's own response position, or the standard prompt at the end of row 24. Where the field goes
// is ownResponsePlace's to say; a position off the screen is refused by the console.
void readResponse(ViewerState& state) {
    Console& console = state.console;
    const FieldMode response{false, 1};
    if (state.responseRow != 0) {
        const ScreenPlace place = ownResponsePlace(state.responseRow, state.responseColumn);
        moveCursor(console, place.row, place.column);
        editField(state, response);
        return;
    }
    moveCursor(console, kPromptRow, kResponsePromptColumn);
    setColour(console, kBrightWhite);
    writeText(console, kResponsePromptMark);
    editField(state, response);
    setColour(console, kLightGrey);
}

}  // namespace

bool goToCurrentPage(ViewerState& state) {
    lookupPage(state);
    if (state.lookupStatus != LookupStatus::Found) return false;
    showPage(state);
    return true;
}

ScreenPlace ownResponsePlace(std::int16_t row, std::int16_t column) {
    // The field takes its column and the next; column 80 has no next, so the field goes one to the left.
    return {row, column == kColumns ? kLastFieldColumn : column};
}

std::string pageNotFoundNotice(std::int16_t page) {
    std::string number = std::to_string(page);  // negative numbers bring their own "-"
    return "PAGE #" + (page > 0 ? " " + number : number) + " NOT FOUND";
}

// The number the text spells (an optional sign, digits, at most one point), rounded halves away from
// zero; a text without digits is 0. However many digits it has, the result stays within the 16-bit page
// numbers: the rounding is only defined within the int range.
int pageNumberFromText(const std::string& text) {
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    bool negative = false;
    bool afterPoint = false;
    for (char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (afterPoint) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        }
    }
    const double value = std::clamp(negative ? -(whole + fraction) : whole + fraction,
                                    double{std::numeric_limits<std::int16_t>::min()},
                                    double{std::numeric_limits<std::int16_t>::max()});
    return roundHalfAwayFromZero(value);
}

void askPageNumber(ViewerState& state) {
    Console& console = state.console;
    moveCursor(console, kPromptRow, kPageNumberPromptColumn);
    setColour(console, kBrightWhite);
    writeText(console, "PAGE: ");
    editField(state, FieldMode{true, 4});
    setColour(console, kLightGrey);
    // Four characters hold -999 to 9999 at most, so the number always fits 16 bits.
    state.gotoPage = static_cast<std::int16_t>(pageNumberFromText(state.fieldText));
    moveCursor(console, kPromptRow, kPageNumberPromptColumn);
    writeBlanks(console, 10);
}

// The main loop once a subject is open; returns on F10. The halt (page 1 missing at F2 or F3) and
// faults end the run from inside it.
void runResponseLoop(ViewerState& state) {
    for (;;) {
        state.browsing = true;
        readResponse(state);
        switch (state.functionKey) {
            case FunctionKeyCode::F1: previousPage(state); break;
            case FunctionKeyCode::F2: previousMenu(state); break;
            case FunctionKeyCode::F3: mainMenu(state); break;
            case FunctionKeyCode::F4: goToPageByNumber(state); break;
            case FunctionKeyCode::F10: return;
            case FunctionKeyCode::Enter: respond(state); break;
            default: break;  // F5 to F9 and the vertical cursor keys only ask again
        }
    }
}

}  // namespace quorin
