/*
 * Drives the 25 by 80 text console without a real screen and checks its cells, cursor, colours,
 * keys and beeps. Tests start from freshConsole, call the console functions and read the state
 * back from the Console they changed. Writing, scrolling and clearing use the console's current
 * attribute, so the order of setColour and the writing calls matters. Faults, breaks and the end
 * of scripted keys arrive as a ProgramStop exception, whose kind tells them apart.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>

#include "console/keys.h"

namespace quorin {
namespace {

// Sets the tone length to 0 so that beeps don't slow the tests; the one test about waiting sets
// its own. The check is an EXPECT because a gtest ASSERT can't be used in a function that returns
// a value.
Console freshConsole() {
    Console console;
    EXPECT_TRUE(openConsole(console, false));
    console.toneMilliseconds = 0;
    return console;
}

// Rows and columns count from 1, so the top left corner is {1, 1}.
struct Position {
    int row;
    int column;
};

// A failure is reported at these lines, so callers that loop over cases add a SCOPED_TRACE to say
// which one it was.
void expectCursor(const Console& console, Position expected) {
    EXPECT_EQ(cursorRow(console), expected.row);
    EXPECT_EQ(cursorColumn(console), expected.column);
}

TEST(ConsoleOpen, StartsBlankGreyOnBlackWithHiddenCursorHome) {
    Console console = freshConsole();
    // Code 32 is a blank and attribute 7 is grey on black.
    for (const Cell& cell : console.screen.cells) EXPECT_EQ(cell, (Cell{32, 7}));
    expectCursor(console, {1, 1});
    EXPECT_FALSE(console.screen.cursorVisible);
    EXPECT_EQ(attributeByte(console.attribute), 7);
}

TEST(ConsoleAttribute, ByteFormulaForTheColoursInUse) {
    struct Case {
        int foreground;
        // kKeep leaves the background as it was, which is black on a fresh console.
        std::optional<int> background;
        int expected;
    };
    // The byte is the low four bits of the foreground, plus 16 times the low three bits of the
    // background, plus 128 when the foreground is 16 or more. Foreground 31 gives 15 + 128 = 143,
    // and {20, 9} gives 4 + 16 + 128 = 148.
    const Case cases[] = {
        {15, 0, 15}, {7, 0, 7}, {0, 7, 112}, {15, kKeep, 15}, {31, kKeep, 143},
        {4, 1, 20},  {20, 9, 148},  // background 9 acts as 1; foreground 20 is red blinking
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("foreground " + std::to_string(c.foreground));
        Console console = freshConsole();
        setColour(console, c.foreground, c.background);
        EXPECT_EQ(attributeByte(console.attribute), c.expected);
    }
}

TEST(ConsoleAttribute, BlinkEndsWithForegroundSevenAndBackgroundStays) {
    Console console = freshConsole();
    // The byte goes from 0x70 to 0xFF with foreground 31, which blinks, and then to 0x77:
    // foreground 7 drops the blink bit, while background 7 stays because these later calls don't
    // name it.
    setColour(console, 0, 7);
    setColour(console, 31);
    setColour(console, 7);
    EXPECT_EQ(attributeByte(console.attribute), 0x77);
    clearScreen(console);
    // The last cell shows that clearing reaches row 25 and fills with the current attribute, not
    // with the grey on black of the start.
    EXPECT_EQ(cellAt(console.screen, 25, 80), (Cell{32, 0x77}));
}

// Each case starts from a fresh console with the cursor placed, runs one action, and checks where the
// cursor ended up; the screen effects that matter are checked by the tests below.
TEST(ConsoleWriting, CursorAfterEachRule) {
    // The action is a stored function, so one loop can run writes, tabs and cursor moves alike.
    struct Case {
        const char* name;
        Position start;
        std::function<void(Console&)> action;
        Position end;
    };
    // Declared before the table because several actions capture it by reference and run later, in
    // the loop.
    const std::string eighty(80, 'x');
    // Filling column 80 ends the line at once, so writeLine of 80 characters goes down two rows.
    // Text that doesn't fit the rest of its row moves down first: 10 characters from column 75
    // would end at 84, so they start on row 6 and leave the cursor at column 11, while 6
    // characters end exactly at 80 and stay. Tab stops lie 8 apart at 1, 9, 17 and so on; from
    // column 75 the next would be 81, which ends the line instead. writeBlanks takes 85 as 85 - 80
    // = 5.
    const Case cases[] = {
        {"80 characters from row 1", {1, 1}, [&](Console& c) { writeText(c, eighty); }, {2, 1}},
        {"writeLine of 80 from row 1", {1, 1}, [&](Console& c) { writeLine(c, eighty); }, {3, 1}},
        {"80 characters from row 23", {23, 1}, [&](Console& c) { writeText(c, eighty); }, {24, 1}},
        {"one character in column 80 of row 24", {24, 80}, [](Console& c) { writeText(c, "a"); }, {24, 1}},
        {"one character in column 80 of row 25", {25, 80}, [](Console& c) { writeText(c, "a"); }, {24, 1}},
        {"fit rule moves 10 characters from column 75", {5, 75}, [](Console& c) { writeText(c, "0123456789"); }, {6, 11}},
        {"6 characters from column 75 fit", {5, 75}, [](Console& c) { writeText(c, "012345"); }, {6, 1}},
        {"fit rule never applies in column 1", {5, 1}, [&](Console& c) { writeText(c, eighty + "ab"); }, {6, 3}},
        {"byte 29 in column 1 of row 5", {5, 1}, [](Console& c) { writeText(c, "\x1d"); }, {4, 80}},
        {"byte 29 at row 1, column 1", {1, 1}, [](Console& c) { writeText(c, "\x1d"); }, {1, 1}},
        {"byte 28 moves right", {3, 10}, [](Console& c) { writeText(c, "\x1c"); }, {3, 11}},
        {"byte 28 in column 80 ends the line", {3, 80}, [](Console& c) { writeText(c, "\x1c"); }, {4, 1}},
        {"tab from column 12", {3, 12}, [](Console& c) { writeText(c, "\t"); }, {3, 17}},
        {"tab from column 9 goes to the next stop", {3, 9}, [](Console& c) { writeText(c, "\t"); }, {3, 17}},
        {"tab from column 75", {3, 75}, [](Console& c) { writeText(c, "\t"); }, {4, 1}},
        {"byte 10 ends the line", {3, 40}, [](Console& c) { writeText(c, "\n"); }, {4, 1}},
        {"byte 13 ends the line", {3, 40}, [](Console& c) { writeText(c, "\r"); }, {4, 1}},
        {"byte 12 clears", {9, 40}, [](Console& c) { writeText(c, "\x0c"); }, {1, 1}},
        {"tabTo forward", {3, 12}, [](Console& c) { tabTo(c, 20); }, {3, 20}},
        {"tabTo backward", {3, 12}, [](Console& c) { tabTo(c, 5); }, {4, 5}},
        {"tabTo where it stands", {3, 12}, [](Console& c) { tabTo(c, 12); }, {3, 12}},
        {"writeBlanks 79 on row 25", {25, 1}, [](Console& c) { writeBlanks(c, 79); }, {25, 80}},
        {"writeBlanks modulo 80", {3, 1}, [](Console& c) { writeBlanks(c, 85); }, {3, 6}},
        {"writeBlanks negative", {3, 7}, [](Console& c) { writeBlanks(c, -3); }, {3, 7}},
        {"writeBlanks has no fit rule", {3, 75}, [](Console& c) { writeBlanks(c, 10); }, {4, 5}},
        {"moveCursor column only", {7, 3}, [](Console& c) { moveCursor(c, kKeep, 50); }, {7, 50}},
        {"moveCursor row only", {7, 3}, [](Console& c) { moveCursor(c, 20, kKeep); }, {20, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console = freshConsole();
        moveCursor(console, c.start.row, c.start.column);
        c.action(console);
        expectCursor(console, c.end);
    }
}

TEST(ConsoleWriting, ScrollFromBottomRowsKeepsRow25) {
    // Both rows scroll when column 80 is written, but the Z ends up in different places: one on
    // row 24 rises to row 23 with its row, one on row 25 stays.
    for (int row : {24, 25}) {
        SCOPED_TRACE("written on row " + std::to_string(row));
        Console console = freshConsole();
        moveCursor(console, 1, 1);
        writeText(console, "top");
        moveCursor(console, 2, 1);
        writeText(console, "second");
        moveCursor(console, 25, 1);
        writeText(console, "bottom");
        // Must come before the Z, which triggers the scroll, and after the three words, which keep
        // their own colours.
        setColour(console, 0, 7);  // the new row 24 is blanked in the current attribute
        moveCursor(console, row, 80);
        writeText(console, "Z");

        // Row 2 has moved up into row 1, and "top" has gone off the screen.
        EXPECT_EQ(rowText(console.screen, 1).substr(0, 6), "second");
        EXPECT_EQ(rowText(console.screen, 25).substr(0, 6), "bottom");
        if (row == 24) {
            EXPECT_EQ(cellAt(console.screen, 23, 80).code, 'Z');  // moved up with its row
        } else {
            EXPECT_EQ(cellAt(console.screen, 25, 80).code, 'Z');  // row 25 never moves
        }
        EXPECT_EQ(cellAt(console.screen, 24, 1), (Cell{32, 0x70}));
        expectCursor(console, {24, 1});
    }
}

TEST(ConsoleWriting, ControlBytesOtherThanTheRulesAreGlyphs) {
    Console console = freshConsole();
    // The length is given because the second byte is zero and would end the literal.
    writeText(console, std::string("\x08\x00\x1b\x7f\xff", 5));
    EXPECT_EQ(cellAt(console.screen, 1, 1).code, 8);  // backspace is a visible glyph, erases nothing
    EXPECT_EQ(cellAt(console.screen, 1, 2).code, 0);
    EXPECT_EQ(cellAt(console.screen, 1, 3).code, 27);
    EXPECT_EQ(cellAt(console.screen, 1, 4).code, 127);
    EXPECT_EQ(cellAt(console.screen, 1, 5).code, 255);
    // Five bytes moved the cursor five columns, so the backspace took no step back either.
    expectCursor(console, {1, 6});
}

TEST(ConsoleWriting, TabWritesBlanksInTheCurrentAttribute) {
    Console console = freshConsole();
    moveCursor(console, 2, 75);
    // Attribute 15 differs from the starting 7, so the check below can tell blanks the tab wrote
    // from cells it just passed over.
    setColour(console, 15);
    writeText(console, "\t");
    // From column 75 the tab fills the six columns up to 80.
    for (int column = 75; column <= 80; ++column) EXPECT_EQ(cellAt(console.screen, 2, column), (Cell{32, 15}));
}

TEST(ConsoleWriting, TextTakesTheCurrentAttribute) {
    Console console = freshConsole();
    setColour(console, 31);
    writeText(console, "hi");
    // The two cells written in colour 31 show as B, and the untouched cell after them as a dot.
    EXPECT_EQ(attributeRow(console.screen, 1).substr(0, 3), "BB.");
    // The line break comes right after "hi", so the blanks that fill the row are left out of the
    // screen text.
    EXPECT_EQ(screenText(console.screen).substr(0, 3), "hi\n");
}

TEST(ConsoleFaults, OutOfRangeArgumentsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Console&)> action;
    };
    // The limits are rows 1 to 25, columns 1 to 80, cursor lines and foregrounds 0 to 31 and
    // backgrounds 0 to 15. The case with a bad row and a good column shows that arguments are
    // checked before one of them takes effect.
    const Case cases[] = {
        {"row 0", [](Console& c) { moveCursor(c, 0, 1); }},
        {"row 26", [](Console& c) { moveCursor(c, 26, 1); }},
        {"column 0", [](Console& c) { moveCursor(c, 5, 0); }},
        {"column 81", [](Console& c) { moveCursor(c, kKeep, 81); }},
        {"row bad, column good", [](Console& c) { moveCursor(c, -1, 3); }},
        {"cursor line 32", [](Console& c) { setCursor(c, true, 2, 32); }},
        {"cursor line negative", [](Console& c) { setCursor(c, true, -1); }},
        {"foreground 32", [](Console& c) { setColour(c, 32); }},
        {"foreground negative", [](Console& c) { setColour(c, -1, 0); }},
        {"background 16", [](Console& c) { setColour(c, 7, 16); }},
        {"tabTo 81", [](Console& c) { tabTo(c, 81); }},
        {"tabTo 0", [](Console& c) { tabTo(c, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console = freshConsole();
        // Moves away from the corner so that a fault that sends the cursor home would show.
        moveCursor(console, 4, 4);
        const Screen before = console.screen;
        // Kept apart because the current attribute belongs to the console, not to the screen
        // compared with it.
        const int attributeBefore = attributeByte(console.attribute);
        try {
            c.action(console);
            // Reached only when the action returns normally; the exception skips it.
            ADD_FAILURE() << "no fault raised";
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.kind, StopKind::Fault);
            EXPECT_EQ(stop.notice, "Illegal function call");
        }
        EXPECT_EQ(console.screen, before);
        EXPECT_EQ(attributeByte(console.attribute), attributeBefore);
    }
}

TEST(ConsoleCursor, ShapeOnlyChangesWhenGiven) {
    Console console = freshConsole();
    setCursor(console, false, 2, 10);
    // Names no lines, so the shape 2 to 10 set while the cursor was hidden stays.
    setCursor(console, true);
    EXPECT_TRUE(console.screen.cursorVisible);
    EXPECT_EQ(console.screen.cursorStartLine, 2);
    EXPECT_EQ(console.screen.cursorEndLine, 10);
    setCursor(console, true, 5);
    // A start line given alone also becomes the end line, so the earlier 10 doesn't survive.
    EXPECT_EQ(console.screen.cursorEndLine, 5);
}

TEST(ConsoleKeys, PollKeyDeliversInOrderThenEndsTheScript) {
    Console console = freshConsole();
    // A key is a string of one or more bytes: function key 10 is a zero byte followed by 0x44,
    // hence the explicit length in its check.
    console.keys = {"a", functionKey(10), kEsc};
    EXPECT_EQ(pollKey(console), "a");
    EXPECT_EQ(pollKey(console), std::string("\0\x44", 2));
    EXPECT_EQ(pollKey(console), "\x1b");
    try {
        pollKey(console);
        ADD_FAILURE() << "an exhausted script must end the run";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::ScriptEnded);
    }
    // With this off, an empty script means that no key is waiting, and the poll returns an empty
    // string instead of throwing.
    console.keysRunOutEndsRun = false;
    EXPECT_EQ(pollKey(console), "");
}

// sjt preview's watch, headless: once the scripted keys are used up, a readable watch ends the run
// on this build (a pipe plays the watch).
TEST(ConsoleKeys, AReadableWatchEndsTheWaitOnceTheKeysAreUsedUp) {
    int watch[2];
    ASSERT_EQ(pipe(watch), 0);
    Console console = freshConsole();
    console.terminal.watchFd = watch[0];
    // Polls once and returns the kind of stop. If nothing is thrown it records a failure and
    // returns Fault, which matches none of the kinds expected below.
    auto stopOfNextPoll = [&console] {
        try {
            pollKey(console);
        } catch (const ProgramStop& stop) {
            return stop.kind;
        }
        ADD_FAILURE() << "the poll did not stop the run";
        return StopKind::Fault;
    };
    console.keys = {"a"};
    // The watch is readable before the first poll, yet the scripted key is still delivered first.
    ASSERT_EQ(write(watch[1], "w", 1), 1);
    EXPECT_EQ(pollKey(console), "a");
    EXPECT_EQ(stopOfNextPoll(), StopKind::Watched);
    EXPECT_EQ(stopOfNextPoll(), StopKind::Watched) << "the watch is read by its owner, not the console";
    char byte = 0;
    // Takes the byte out of the pipe. The watch is then no longer readable, so the next poll falls
    // back to the ordinary end of the script.
    ASSERT_EQ(read(watch[0], &byte, 1), 1);
    EXPECT_EQ(stopOfNextPoll(), StopKind::ScriptEnded);
    close(watch[0]);
    close(watch[1]);
}

TEST(ConsoleKeys, PendingBreakIsDeliveredAsByte3Once) {
    Console console = freshConsole();
    console.keysRunOutEndsRun = false;
    console.keys = {"x"};
    // A pending break goes ahead of the queued x, and delivering it clears the flag, so the second
    // poll gets the x.
    console.breakPending = true;
    EXPECT_EQ(pollKey(console), "\x03");
    EXPECT_FALSE(console.breakPending);
    EXPECT_EQ(pollKey(console), "x");
}

TEST(ConsoleBeep, CountsAndBreakStopsInstead) {
    Console console = freshConsole();
    beep(console);
    // Each byte 7 in written text counts as a beep, so these two and the call above make 3.
    writeText(console, "\a\a");
    EXPECT_EQ(console.beepCount, 3);
    expectCursor(console, {1, 1});  // byte 7 writes nothing

    moveCursor(console, 10, 30);
    // The break is still in the key queue, not yet flagged as pending; beep has to find it there.
    // It takes the break out and leaves the y for the program.
    console.keys = {kBreak, "y"};  // a break typed while the program was busy
    try {
        beep(console);
        ADD_FAILURE() << "beep with a break pending must stop";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::Break);
    }
    EXPECT_EQ(console.beepCount, 3);
    // The cursor stood in row 10 at column 30, so the notice starts on a new line, row 11.
    EXPECT_EQ(rowText(console.screen, 11).substr(0, 7), "*Break*");
    EXPECT_FALSE(console.breakPending);
    EXPECT_EQ(console.keys.front(), "y");
}

TEST(ConsoleBeep, SecondToneWaitsForTheFirst) {
    Console console = freshConsole();
    // The first beep may return while its tone lasts, but the second has to wait for it to end, so
    // the pair takes about 60 ms. The check asks for 55 to leave room for timer rounding and sets
    // no upper limit, so a slow machine doesn't fail it.
    console.toneMilliseconds = 60;
    const auto start = std::chrono::steady_clock::now();
    beep(console);
    beep(console);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(55));
}

TEST(ConsoleClose, LineEndAndCursorShown) {
    Console console = freshConsole();
    // Puts the cursor at row 1, column 1; the line end written on closing then takes it to row 2.
    clearScreen(console);
    closeConsole(console);
    expectCursor(console, {2, 1});
    EXPECT_TRUE(console.screen.cursorVisible);
}

}  // namespace
}  // namespace quorin
