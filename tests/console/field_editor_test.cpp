/*
 * Drives the field editor with scripted keys on a headless console and checks both its result and
 * what it leaves on the screen. A run ends in one of two ways: an ending key makes editField
 * return, or the script runs dry and a ProgramStop of kind ScriptEnded unwinds it, which freezes
 * the field in mid-edit for inspection. The field has no position of its own; it starts wherever
 * the cursor stands, so the cursor must be placed before the call. The remaining tests cover keys
 * queued behind the ending one, the colour of the field and the refusal of fields that do not fit.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "console/keys.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::operator+;
using test::typed;

// The first value turns on numeric filtering: digits, one leading sign and one point. The second
// is the width in cells, which is also the most characters the field takes.
const FieldMode kNumeric4{true, 4};
const FieldMode kText1{false, 1};
const FieldMode kText4{false, 4};
const FieldMode kText10{false, 10};

// The text and function key are copied from the viewer state even when the editor was stopped, so
// they are a result only if `ended` is true.
struct FieldRun {
    bool ended = false;  // false: the editor was still waiting when the keys ran out
    std::string fieldText;
    FunctionKeyCode functionKey = FunctionKeyCode::Enter;
    std::string keysLeft;  // the keys the editor did not take, joined
};

// Runs editField at (row, column) on a fresh headless console with the given keys.
FieldRun runField(ViewerState& state, FieldMode mode, int row, int column, const std::vector<std::string>& keys) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(openConsole(state.console, false));
    state.console.keys.assign(keys.begin(), keys.end());
    moveCursor(state.console, row, column);
    FieldRun run;
    // Running out of keys is a normal outcome here. A stop of another kind fails the check but
    // still returns a run with `ended` false.
    try {
        editField(state, mode);
        run.ended = true;
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::ScriptEnded);
    }
    run.fieldText = state.fieldText;
    run.functionKey = state.functionKey;
    // Joined into one string, so a test can compare the remaining queue in a single step.
    for (const std::string& key : state.console.keys) run.keysLeft += key;
    return run;
}

// The field's cells as they show, plus one cell after it.
std::string shown(const ViewerState& state, int row, int column, int width) {
    // Columns count from 1 and string positions from 0. A field of width 4 at column 76 reads
    // positions 75 to 79, which are columns 76 to 80.
    return rowText(state.console.screen, row).substr(column - 1, width + 1);
}

struct Case {
    const char* name;
    FieldMode mode;
    int row;
    int column;
    std::vector<std::string> keys;
    // When false, `fieldText` and `functionKey` are fillers that the loop does not compare.
    bool ends;
    std::string fieldText;
    FunctionKeyCode functionKey;
    // Dots stand for cells not yet filled while the editor waits, and turn into blanks once the
    // field ends: "12.. " is still open, "12   " is finished.
    std::string cells;  // the field's width cells and the one after, as shown
    // While waiting, the cursor is on the next free cell, or just past a full field; after the end
    // it is just past the field whatever was typed. With "12" typed at column 76 that is 78, then
    // 80 after Enter.
    int cursorColumn;
};

TEST(FieldEditor, KeyScripts) {
    const std::string ten = "abcdefghij";
    // Refused keys leave no trace and do not end the field. In "1-+2" the 1 is taken, both signs
    // are dropped because they are not first, and the 2 follows, giving "12". The limits follow
    // the current text, not the key history: erasing the point of "1." lets ".5" through and gives
    // "1.5". Function and vertical cursor keys end a text field only while it is empty; after "3",
    // F1 is ignored and Enter is still needed.
    const Case cases[] = {
        // Numeric field of width 4 at the page-number position.
        {"drawn", kNumeric4, 24, 76, {}, false, "", FunctionKeyCode::Enter, ".... ", 76},
        {"1 2", kNumeric4, 24, 76, typed("12"), false, "", FunctionKeyCode::Enter, "12.. ", 78},
        {"1 2 Backspace", kNumeric4, 24, 76, typed("12") + std::vector<std::string>{kBackspace}, false, "",
         FunctionKeyCode::Enter, "1... ", 77},
        {"1 2 Backspace Enter", kNumeric4, 24, 76, typed("12") + std::vector<std::string>{kBackspace, kEnter},
         true, "1", FunctionKeyCode::Enter, "1    ", 80},
        {"- 1 . 5", kNumeric4, 24, 76, typed("-1.5") + std::vector<std::string>{kEnter}, true, "-1.5",
         FunctionKeyCode::Enter, "-1.5 ", 80},
        {"second point refused", kNumeric4, 24, 76, typed("..5") + std::vector<std::string>{kEnter}, true, ".5",
         FunctionKeyCode::Enter, ".5   ", 80},
        {"sign only first", kNumeric4, 24, 76, typed("1-+2") + std::vector<std::string>{kEnter}, true, "12",
         FunctionKeyCode::Enter, "12   ", 80},
        {"one sign", kNumeric4, 24, 76, typed("--+") + std::vector<std::string>{kEnter}, true, "-",
         FunctionKeyCode::Enter, "-    ", 80},
        {"letters and blank refused", kNumeric4, 24, 76, typed("aZ 7") + std::vector<std::string>{kEnter}, true,
         "7", FunctionKeyCode::Enter, "7    ", 80},
        {"erased point allows a new one", kNumeric4, 24, 76,
         typed("1.") + std::vector<std::string>{kBackspace} + typed(".5") + std::vector<std::string>{kEnter}, true,
         "1.5", FunctionKeyCode::Enter, "1.5  ", 80},
        {"erased sign allows a new one", kNumeric4, 24, 76,
         typed("-") + std::vector<std::string>{kCursorLeft} + typed("+2") + std::vector<std::string>{kEnter}, true,
         "+2", FunctionKeyCode::Enter, "+2   ", 80},
        // Text field of width 1 at the response position.
        {"F1 on empty", kText1, 24, 78, {functionKey(1)}, true, "", FunctionKeyCode::F1, "  ", 79},
        {"F1 ignored after 3", kText1, 24, 78, {"3", functionKey(1), kEnter}, true, "3", FunctionKeyCode::Enter,
         "3 ", 79},
        {"F10 on empty", kText1, 24, 78, {functionKey(10)}, true, "", FunctionKeyCode::F10, "  ", 79},
        {"cursor up on empty", kText1, 24, 78, {kCursorUp}, true, "", FunctionKeyCode::CursorUp, "  ", 79},
        {"cursor down on empty", kText1, 24, 78, {kCursorDown}, true, "", FunctionKeyCode::CursorDown, "  ", 79},
        {"full width 1 takes nothing more", kText1, 24, 78, typed("ab"), false, "", FunctionKeyCode::Enter, "a ",
         79},
        // Text fields.
        {"Enter on empty", kText10, 23, 57, {kEnter}, true, "", FunctionKeyCode::Enter, std::string(11, ' '), 67},
        {"point plus minus are ordinary", kText4, 5, 10, typed("..+-") + std::vector<std::string>{kEnter}, true,
         "..+-", FunctionKeyCode::Enter, "..+- ", 14},
        {"eleventh ignored", kText10, 23, 57, typed(ten + "k"), false, "", FunctionKeyCode::Enter, ten + " ", 67},
        {"full then Backspace", kText10, 23, 57, typed(ten) + std::vector<std::string>{kBackspace, kEnter}, true,
         "abcdefghi", FunctionKeyCode::Enter, "abcdefghi  ", 67},
        {"full then cursor left", kText10, 23, 57, typed(ten) + std::vector<std::string>{kCursorLeft}, false, "",
         FunctionKeyCode::Enter, "abcdefghi. ", 66},
        {"full then Esc", kText10, 23, 57, typed(ten) + std::vector<std::string>{kEsc}, false, "",
         FunctionKeyCode::Enter, ".......... ", 57},
        {"full then F1 ignored, Enter", kText10, 23, 57, typed(ten) + std::vector<std::string>{functionKey(1), kEnter},
         true, ten, FunctionKeyCode::Enter, ten + " ", 67},
        {"Backspace and cursor left on empty", kText10, 23, 57, {kBackspace, kCursorLeft}, false, "",
         FunctionKeyCode::Enter, ".......... ", 57},
        {"Esc on empty", kText10, 23, 57, {kEsc}, false, "", FunctionKeyCode::Enter, ".......... ", 57},
        {"Esc after two letters", kText10, 23, 57, typed("ab") + std::vector<std::string>{kEsc}, false, "",
         FunctionKeyCode::Enter, ".......... ", 57},
        {"Esc forgets what was typed", kText10, 23, 57,
         typed("ab") + std::vector<std::string>{kEsc} + typed("c") + std::vector<std::string>{kEnter}, true, "c",
         FunctionKeyCode::Enter, "c          ", 67},
        {"function and cursor keys ignored while holding", kText10, 23, 57,
         typed("a") + std::vector<std::string>{kCursorUp, kCursorDown, functionKey(1), functionKey(10), kEnter},
         true, "a", FunctionKeyCode::Enter, "a          ", 67},
        {"always ignored keys", kText10, 23, 57,
         {kCursorRight, extendedKey(scan::Home), extendedKey(scan::Delete), kTab, kBreak, "\x7f", "\xc8", "\x01",
          kEnter},
         true, "", FunctionKeyCode::Enter, std::string(11, ' '), 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so no text, key or screen content carries over from the one
        // before.
        ViewerState state;
        FieldRun run = runField(state, c.mode, c.row, c.column, c.keys);
        EXPECT_EQ(run.ended, c.ends);
        if (c.ends) {
            EXPECT_EQ(run.fieldText, c.fieldText);
            EXPECT_EQ(run.functionKey, c.functionKey);
        }
        // Screen and cursor are checked for unfinished fields too, since that is the only evidence
        // such a case leaves.
        EXPECT_EQ(shown(state, c.row, c.column, c.mode.width), c.cells);
        EXPECT_EQ(cursorRow(state.console), c.row);
        EXPECT_EQ(cursorColumn(state.console), c.cursorColumn);
        // The cursor shows while the editor waits for a key and is hidden once the field has
        // ended.
        EXPECT_EQ(state.console.screen.cursorVisible, !c.ends);
    }
}

// The editor takes keys one at a time and stops at Enter, so keys typed ahead remain for whatever
// reads next.
TEST(FieldEditor, KeysAfterTheEndingOneStayQueued) {
    ViewerState state;
    FieldRun run = runField(state, kText1, 24, 78, {"x", kEnter, "y", functionKey(2)});
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.fieldText, "x");
    EXPECT_EQ(run.keysLeft, "y" + functionKey(2));
}

TEST(FieldEditor, FieldTakesTheAttributeInForce) {
    ViewerState state;
    ASSERT_TRUE(openConsole(state.console, false));
    setColour(state.console, 15);
    // With no ending key the editor stops while the field is still drawn, so the row holds a typed
    // cell and three dots to examine.
    state.console.keys = {"7"};
    moveCursor(state.console, 24, 76);
    EXPECT_THROW(editField(state, kNumeric4), ProgramStop);
    // The typed 7 and the dots all carry the colour set above; column 80, just past the field,
    // keeps its own.
    EXPECT_EQ(attributeRow(state.console.screen, 24).substr(75, 5), "WWWW.");
    EXPECT_EQ(rowText(state.console.screen, 24).substr(75, 4), "7...");
    EXPECT_EQ(attributeByte(state.console.attribute), 15);
}

// A field must end by column 79; one that would not is refused before anything is drawn or scrolled.
TEST(FieldEditor, FieldPastColumn79IsRefused) {
    struct Refused {
        const char* name;
        FieldMode mode;
        int row;
        int column;
    };
    // The last column is column + width - 1: width 10 from 71 would end at 80, one too far, while
    // the width 4 fields at 76 elsewhere in these tests end at 79 and are accepted. Width 0 is
    // refused wherever it stands.
    const Refused cases[] = {
        {"width 1 in column 80 of row 5", kText1, 5, 80},
        {"width 1 in column 80 of row 25", kText1, 25, 80},
        {"width 10 from column 71", kText10, 24, 71},
        {"width 0", FieldMode{false, 0}, 5, 10},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerState state;
        ASSERT_TRUE(openConsole(state.console, false));
        // Gives the screen something to lose: a scroll of an empty screen would leave it looking
        // the same.
        writeText(state.console, "top row");
        moveCursor(state.console, c.row, c.column);
        // An accepted field would end on this key and reach the failure below, instead of stopping
        // for want of keys.
        state.console.keys = {kEnter};
        // Copied after the text and the cursor move, so any difference found later comes from
        // editField.
        const Screen before = state.console.screen;
        try {
            editField(state, c.mode);
            ADD_FAILURE() << "the field was accepted";
        } catch (const ProgramStop& stop) {
            // The kind separates a refusal from a script that merely ran out, which also arrives
            // as a ProgramStop.
            EXPECT_EQ(stop.kind, StopKind::Fault);
            EXPECT_EQ(stop.notice, "Illegal function call");
        }
        EXPECT_EQ(state.console.screen, before);
    }
}

}  // namespace
}  // namespace quorin
