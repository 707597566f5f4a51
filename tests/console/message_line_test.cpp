#include "console/message_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "console/keys.h"

namespace quorin {
namespace {

const std::string kLegendRow24 = "[F1]-Prev page  [F2]-Prev menu";
const std::string kLegendRow25 = "[F3]-Main menu  [F4]-Goto page               [F10]-Quit";

void openHeadless(ViewerState& state) {
    ASSERT_TRUE(openConsole(state.console, false));
    state.console.toneMilliseconds = 0;
}

// Fills rows 23 to 25 with x, so a test can see what the notice blanks and what it leaves. Column 80
// of rows 24 and 25 is set in the model directly: writing there would scroll.
void paintBottom(ViewerState& state) {
    for (int row = 23; row <= 25; ++row) {
        moveCursor(state.console, row, 1);
        writeText(state.console, std::string(row == 23 ? 80 : 79, 'x'));
    }
    cellAt(state.console.screen, 24, 80).code = 'x';
    cellAt(state.console.screen, 25, 80).code = 'x';
}

// Shows the message and lets the keys run out while the notice waits: the screen as the user sees it.
void showWaiting(ViewerState& state, const std::string& message) {
    state.message = message;
    try {
        showMessage(state);
        ADD_FAILURE() << "the notice ended without Esc";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::ScriptEnded);
    }
}

// A message too long for the row is cut to its first 63 bytes, so the notice still ends by column 79.
TEST(MessageLine, NoticeColumnsAndBlink) {
    struct Case {
        std::string message;
        std::string shown;  // the message as the notice shows it
        int firstColumn;
        int lastColumn;
    };
    const Case cases[] = {
        {"INVALID RESPONSE", "INVALID RESPONSE", 24, 55},
        {"INVALID LETTER - (A to G)", "INVALID LETTER - (A to G)", 20, 60},
        {"DESTINATION PAGE NUMBER NOT SPECIFIED OR INVALID", "DESTINATION PAGE NUMBER NOT SPECIFIED OR INVALID", 8, 71},
        {"PAGE #-7 NOT FOUND", "PAGE #-7 NOT FOUND", 23, 56},
        {"", "", 32, 47},
        {std::string(63, 'm'), std::string(63, 'm'), 1, 79},
        {std::string(63, 'a') + "TAIL", std::string(63, 'a'), 1, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message \"" + c.message + "\"");
        ViewerState state;
        openHeadless(state);
        paintBottom(state);
        showWaiting(state, c.message);
        const std::string notice = c.shown + "  ...Press [Esc]";
        const std::string row = rowText(state.console.screen, 25);
        const std::string expected = std::string(c.firstColumn - 1, ' ') + notice +
                                     std::string(79 - c.lastColumn, ' ') + "x";
        EXPECT_EQ(row, expected);
        const std::string attributes = attributeRow(state.console.screen, 25);
        EXPECT_EQ(attributes.substr(c.firstColumn - 1, notice.size()), std::string(notice.size(), 'B'));
        EXPECT_EQ(rowText(state.console.screen, 24), std::string(79, ' ') + "x");
        EXPECT_EQ(rowText(state.console.screen, 23), std::string(80, 'x'));
        EXPECT_EQ(state.console.beepCount, 1);
        EXPECT_FALSE(state.console.screen.cursorVisible);
    }
}

// Only Esc ends the notice; the keys after it stay queued. Then both bottom rows are blank over
// columns 1 to 79 in the normal colour, or, while a page is shown, hold the legend again.
TEST(MessageLine, EscEndsItAndTheBottomRowsComeBack) {
    struct Case {
        const char* name;
        bool browsing;
        std::string row24;
        std::string row25;
        int cursorColumn;
    };
    const Case cases[] = {
        {"not browsing", false, std::string(79, ' ') + "x", std::string(79, ' ') + "x", 80},
        {"browsing", true, kLegendRow24 + std::string(49, ' ') + "x", kLegendRow25 + std::string(24, ' ') + "x", 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerState state;
        openHeadless(state);
        paintBottom(state);
        state.browsing = c.browsing;
        state.console.keys = {"a", functionKey(1), kCursorUp, kBreak, kEnter, kEsc, "z", functionKey(10)};
        state.message = "INVALID RESPONSE";
        showMessage(state);
        EXPECT_EQ(std::vector<std::string>(state.console.keys.begin(), state.console.keys.end()),
                  (std::vector<std::string>{"z", functionKey(10)}));
        EXPECT_EQ(rowText(state.console.screen, 24), c.row24);
        EXPECT_EQ(rowText(state.console.screen, 25), c.row25);
        EXPECT_EQ(attributeRow(state.console.screen, 25).substr(0, 79), std::string(79, '.'));
        EXPECT_EQ(rowText(state.console.screen, 23), std::string(80, 'x'));
        EXPECT_EQ(attributeByte(state.console.attribute), 7);
        EXPECT_TRUE(state.console.screen.cursorVisible);
        EXPECT_EQ(cursorRow(state.console), 25);
        EXPECT_EQ(cursorColumn(state.console), c.cursorColumn);
        EXPECT_EQ(state.console.beepCount, 1);
    }
}

TEST(MessageLine, ClearBottomRowsLeavesColumn80) {
    ViewerState state;
    openHeadless(state);
    paintBottom(state);
    setColour(state.console, 0, 7);
    clearBottomRows(state);
    EXPECT_EQ(rowText(state.console.screen, 24), std::string(79, ' ') + "x");
    EXPECT_EQ(rowText(state.console.screen, 25), std::string(79, ' ') + "x");
    EXPECT_EQ(attributeRow(state.console.screen, 24), std::string(79, 'R') + ".");
    EXPECT_EQ(rowText(state.console.screen, 23), std::string(80, 'x'));
    EXPECT_EQ(cursorRow(state.console), 25);
    EXPECT_EQ(cursorColumn(state.console), 80);
}

}  // namespace
}  // namespace quorin
