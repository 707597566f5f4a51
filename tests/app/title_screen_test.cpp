/*
 * Checks the title screen, the subject name prompt under it and the clearing of the prompt area by
 * comparing the text, attributes and cursor of an in-memory screen of 25 rows and 80 columns with
 * expected values. Some tests call a drawing function on a console they open themselves, some run
 * the prompt through PromptRun with a scripted list of keys, and some run the program through
 * runJourney. When a script runs out while the prompt still waits, the run stops there and the
 * screen can be inspected as it stood, with PromptRun's answer left empty. Subject files go into a
 * temporary folder before the run starts, because names are looked up there.
 */
#include "app/title_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "prompt_run.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::blanks;
using test::operator+;
using test::PromptRun;
using test::runJourney;
using test::subjectTitled;
using test::TempFolder;
using test::times;
using test::typed;
using test::writeFile;

// Raw cell codes, compared with what cellAt gives. The text helpers turn the same cells into
// characters, so there the side bar is matched as ║.
constexpr std::uint8_t kHalfBlock = 221;
constexpr std::uint8_t kVertical = 186;

// Each prompt row adds up to the full 80 columns: 20 + 25 + 35 here, and 23 + 33 + 10 + 14 in row
// 23. The ten dots of row 23 are the empty name field, so the field covers columns 57 to 66.
const std::string kPromptRow22 = blanks(20) + "»  Enter subject name or " + blanks(35);
const std::string kPromptRow23 = blanks(23) + "press F1 for a list of subjects: " + times(10, ".") + blanks(14);
// The two R cells are columns 30 and 31, which hold the "F1" of row 23: 23 blanks and the six
// characters of "press " come before it.
const std::string kPromptAttributes23 = std::string(29, '.') + "RR" + std::string(49, '.');

// Rows 1 to 3 and 11 to 13 of the title screen, exactly.
void expectBoxEdges(const Screen& screen) {
    EXPECT_EQ(rowText(screen, 1), "╔" + times(78, "═") + "╗");
    EXPECT_EQ(rowText(screen, 2), "║" + blanks(36) + "KAVRO" + blanks(37) + "║");
    EXPECT_EQ(rowText(screen, 3), "║" + blanks(62) + "tm" + blanks(14) + "║");
    EXPECT_EQ(rowText(screen, 11), "║" + blanks(78) + "║");
    EXPECT_EQ(rowText(screen, 12), "╚" + times(34, "═") + " DELVORA " + times(35, "═") + "╝");
    EXPECT_EQ(rowText(screen, 13), blanks(80));
    // This range takes in rows 4 to 10, so the block letters and the blanks around them must have
    // the same attribute as the box.
    for (int row = 1; row <= 12; ++row) EXPECT_EQ(attributeRow(screen, row), std::string(80, 'W')) << row;
    // Row 14 holds the notice. Only its attributes are checked here; DrawnAlone looks at its text.
    for (int row = 13; row <= 14; ++row) EXPECT_EQ(attributeRow(screen, row), std::string(80, '.')) << row;
}

// Rows 4 to 10: the side bars, and the letters drawn only with the half block inside columns 17 to 64.
// The columns holding any half block must fall into six runs, one per letter of the word.
void expectBlockLetters(const Screen& screen) {
    // Collected over all seven rows, because a letter may leave gaps in any single row. Only the
    // union of the columns shows where one letter ends and the next begins.
    std::set<int> inked;
    for (int row = 4; row <= 10; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(cellAt(screen, row, 1).code, kVertical);
        EXPECT_EQ(cellAt(screen, row, 80).code, kVertical);
        int blocks = 0;
        for (int column = 2; column <= 79; ++column) {
            const std::uint8_t code = cellAt(screen, row, column).code;
            const bool inside = column >= 17 && column <= 64;
            // The unary plus prints the code as a number; a std::uint8_t would be streamed as a
            // character.
            EXPECT_TRUE(code == 32 || (inside && code == kHalfBlock)) << "column " << column << " code " << +code;
            if (code == kHalfBlock) {
                ++blocks;
                inked.insert(column);
            }
        }
        EXPECT_GT(blocks, 0);
    }
    EXPECT_EQ(rowText(screen, 10), rowText(screen, 9)) << "row 10 repeats row 9";
    int letters = 0;
    // A run starts at an inked column whose left neighbour is not inked. Columns 17, 18 and 20
    // would count as two runs, starting at 17 and 20.
    for (int column : inked)
        if (!inked.count(column - 1)) ++letters;
    EXPECT_EQ(letters, 6);
}

TEST(TitleScreen, DrawnAlone) {
    ViewerState state;
    ASSERT_TRUE(openConsole(state.console, false));
    clearScreen(state.console);
    showTitleScreen(state);
    const Screen& screen = state.console.screen;

    expectBoxEdges(screen);
    expectBlockLetters(screen);
    const std::string notice = rowText(screen, 14);
    EXPECT_EQ(notice[0], ' ') << "the notice is indented";
    EXPECT_NE(notice.find("KAVRO"), std::string::npos) << notice;
    for (int row = 15; row <= 25; ++row) {
        EXPECT_EQ(rowText(screen, row), blanks(80)) << row;
        EXPECT_EQ(attributeRow(screen, row), std::string(80, '.')) << row;
    }
    // What is written next depends on this state: the drawing must leave the cursor at the start
    // of row 15 and the current attribute at 7, whatever colours it used for the box.
    EXPECT_EQ(screen.cursorRow, 15);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(attributeByte(state.console.attribute), 7);
}

TEST(TitleScreen, ShownWithThePromptWhenAutoDoesNotOpen) {
    TempFolder folder;
    // The folder has a subject, but not one called AUTO, so the program must reach the title and
    // the prompt instead of opening a file.
    writeFile(folder.file("OTHER.SJT"), subjectTitled("other"));
    test::Journey journey = runJourney(folder.path, {});  // the keys run out in the name field
    EXPECT_EQ(journey.result.end, RunEnd::ScriptEnded);
    const Screen& screen = journey.screen;

    expectBoxEdges(screen);
    expectBlockLetters(screen);
    // Row 14 is left out because it holds the notice, and rows 22 and 23 because they hold the
    // prompt.
    for (int row : {13, 15, 16, 17, 18, 19, 20, 21, 24, 25}) EXPECT_EQ(rowText(screen, row), blanks(80)) << row;
    EXPECT_EQ(rowText(screen, 22), kPromptRow22);
    EXPECT_EQ(rowText(screen, 23), kPromptRow23);
    EXPECT_EQ(attributeRow(screen, 22), std::string(80, '.'));
    EXPECT_EQ(attributeRow(screen, 23), kPromptAttributes23);
}

TEST(SubjectPrompt, WaitsInTheNameFieldWithTheCursorOnItsFirstPosition) {
    TempFolder folder;
    // No Enter follows, so the prompt is still reading the field when the keys run out.
    PromptRun run(folder.path, typed("AB"));
    EXPECT_FALSE(run.answer.has_value());
    // Offset 56 is column 57, the first of the field. Byte offsets equal columns only because row
    // 23 is plain ASCII; row 22 starts its text with a character of more than one byte.
    EXPECT_EQ(run.row(23).substr(56, 10), "AB........");
    EXPECT_EQ(run.screen().cursorRow, 23);
    // Two characters typed from column 57 leave the cursor on column 59.
    EXPECT_EQ(run.screen().cursorColumn, 59);
    EXPECT_TRUE(run.screen().cursorVisible);
    EXPECT_EQ(run.screen().cursorStartLine, 2);
    EXPECT_EQ(run.screen().cursorEndLine, 10);
}

// Every name of the wrong form has a subject file that would open under it, so a check that lets
// it through shows up as an opened subject instead of a notice.
TEST(SubjectPrompt, ChecksTheNameBeforeOpening) {
    TempFolder folder;
    // The folder A stands for drive A: in the names typed below, so A:SUBJECT1 is looked up as
    // A/SUBJECT1.SJT.
    fs::create_directory(folder.file("A"));
    // The extension is added to whatever was typed: AUTO.SJT would open AUTO.SJT.SJT if the dot
    // were let through, and SUBJECT12 has nine characters, one more than the longest name
    // accepted.
    for (const char* name : {"AUTO.SJT.SJT", "SUBJECT12.SJT", "AB:C.SJT", ":ABC.SJT", "DEMO.SJT", "12345678.SJT"})
        writeFile(folder.file(name), subjectTitled(std::string("file ") + name));
    for (const char* name : {"X..SJT", "SUBJECT1.SJT", "B:C.SJT"})
        writeFile(folder.file(std::string("A/") + name), subjectTitled(std::string("file A/") + name));

    struct Case {
        std::vector<std::string> keys;
        std::string notice;  // "" when the subject opens
        std::string openedFile;
        std::string subjectName;
    };
    // The limit of eight characters applies after the drive, so A:SUBJECT1 passes. Only a colon in
    // the second position marks a drive: AB:C and :ABC are refused, while A:B:C is the name B:C on
    // drive A. H:DEMO must not fall back to the DEMO.SJT of the current folder. F1 after a typed X
    // adds nothing to the name and opens no list. The name demo finds DEMO.SJT, yet subjectName
    // keeps the case that was typed.
    const std::vector<Case> cases = {
        {typed("AUTO.SJT"), "DON'T ENTER FILESPEC EXTENTION", "", ""},
        {typed("A:X."), "DON'T ENTER FILESPEC EXTENTION", "", ""},
        {typed("."), "DON'T ENTER FILESPEC EXTENTION", "", ""},
        {typed("SUBJECT12"), "INVALID FILESPEC", "", ""},
        {typed("AB:C"), "INVALID FILESPEC", "", ""},
        {typed(":ABC"), "INVALID FILESPEC", "", ""},
        {typed("ABCDEFGHI:"), "INVALID FILESPEC", "", ""},
        {typed("A:"), "SUBJECT FILE: A: NOT FOUND", "", ""},
        {typed("nosuch"), "SUBJECT FILE: nosuch NOT FOUND", "", ""},
        {typed("H:DEMO"), "SUBJECT FILE: H:DEMO NOT FOUND", "", ""},
        {typed("X") + std::vector<std::string>{functionKey(1)} + typed("Y"), "SUBJECT FILE: XY NOT FOUND", "", ""},
        {typed("A:SUBJECT1"), "", "file A/SUBJECT1.SJT", "A:SUBJECT1"},
        {typed("A:B:C"), "", "file A/B:C.SJT", "A:B:C"},
        {typed("12345678"), "", "file 12345678.SJT", "12345678"},
        {typed("demo"), "", "file DEMO.SJT", "demo"},
    };
    for (const Case& c : cases) {
        std::string keysShown;
        // Typed characters are strings of one byte and a function key is a string of two, and F1
        // is the only function key among these cases.
        for (const std::string& key : c.keys) keysShown += key.size() == 2 ? "<F1>" : key;
        SCOPED_TRACE("name typed: " + keysShown);
        PromptRun run(folder.path, c.keys + std::vector<std::string>{kEnter});
        if (c.notice.empty()) {
            ASSERT_EQ(run.answer, std::optional<bool>(true));
            EXPECT_EQ(run.state.subjectName, c.subjectName);
            // Each file's title holds its own path, so this shows which file was opened and not
            // merely that one was. Only the start is compared, so text after it does not matter.
            EXPECT_EQ(run.state.subjectTitle.substr(0, c.openedFile.size()), c.openedFile);
            EXPECT_EQ(run.state.console.beepCount, 0);
        } else {
            // The keys ran out while the notice waited for Esc.
            EXPECT_FALSE(run.answer.has_value());
            EXPECT_EQ(run.state.message, c.notice);
            EXPECT_NE(run.row(25).find(c.notice + "  ...Press [Esc]"), std::string::npos) << run.row(25);
            // A refused name must leave no subject file open, and each notice beeps once.
            EXPECT_EQ(run.state.subjectFile.fd, -1);
            EXPECT_EQ(run.state.console.beepCount, 1);
        }
    }
}

TEST(SubjectPrompt, AfterANoticeOnlyTheSecondRowComesBackWithAnEmptyField) {
    TempFolder folder;
    // The dot brings up the notice, and Esc dismisses it. The script then ends with the prompt
    // waiting in the field again.
    PromptRun run(folder.path, typed("A.B") + std::vector<std::string>{kEnter, kEsc});
    EXPECT_FALSE(run.answer.has_value());
    EXPECT_EQ(run.row(23), kPromptRow23);
    EXPECT_EQ(run.attributes(23), kPromptAttributes23);
    EXPECT_EQ(run.row(24), blanks(80));
    EXPECT_EQ(run.row(25), blanks(80));
    // Column 57 is the first position of the field, so nothing of the refused name is left before
    // the cursor.
    EXPECT_EQ(run.screen().cursorColumn, 57);
}

TEST(SubjectPrompt, TenFailedNamesLeaveThePromptAsAtTheStart) {
    TempFolder folder;
    PromptRun start(folder.path, {});
    // The folder is empty, so even the well-formed names fail. TOOLONGNAME has eleven characters
    // for a field of ten, and the count of ten beeps below shows that the extra key adds no beep
    // of its own.
    const std::vector<std::string> wrong = {"X.SJT", "TOOLONGNAME", "AB:C", "MISSING", "a:b", ".", "ABCDEFGHI",
                                            ":", "missing", "G:NONE"};
    std::vector<std::string> keys;
    for (const std::string& name : wrong) keys = keys + typed(name) + std::vector<std::string>{kEnter, kEsc};
    PromptRun after(folder.path, keys);

    EXPECT_FALSE(after.answer.has_value());
    EXPECT_EQ(after.state.console.beepCount, 10);
    // The two text comparisons give a readable difference when something is left behind; the
    // comparison of whole screens after them is the strict one.
    EXPECT_EQ(screenText(after.screen()), screenText(start.screen()));
    EXPECT_EQ(attributeView(after.screen()), attributeView(start.screen()));
    EXPECT_EQ(after.screen(), start.screen());  // cursor and cell bytes too
}

TEST(SubjectPrompt, AnEmptyNameEndsTheProgramWithAClearedScreen) {
    TempFolder folder;
    writeFile(folder.file("OTHER.SJT"), subjectTitled("other"));
    struct Case {
        const char* name;
        std::vector<std::string> keys;
    };
    // Enter, F2, F10, Up and Down each finish the field, and finishing it empty ends the program.
    // In the last two cases Esc has to empty the field or dismiss the notice first; a leftover O
    // would bring up a notice instead of a normal end.
    const std::vector<Case> cases = {
        {"Enter", {kEnter}},
        {"F2", {functionKey(2)}},
        {"F10", {functionKey(10)}},
        {"Up", {kCursorUp}},
        {"Down", {kCursorDown}},
        {"'O', Esc, Enter", {"O", kEsc, kEnter}},
        {"notice, Esc, Enter", typed("X.") + std::vector<std::string>{kEnter, kEsc, kEnter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Journey journey = runJourney(folder.path, c.keys);
        EXPECT_EQ(journey.result.end, RunEnd::Normal);
        EXPECT_EQ(journey.result.exitStatus, 0);
        // Each of the 25 rows gives just its line end, so neither the title nor the prompt is left
        // on the screen.
        EXPECT_EQ(journey.text(), std::string(25, '\n'));
    }
}

TEST(SubjectPrompt, ATypedNameOpensAndItsFirstPageIsShown) {
    TempFolder folder;
    writeFile(folder.file("lesson.SJT"), subjectTitled("Lesson one"));
    PromptRun run(folder.path, typed("lesson") + std::vector<std::string>{kEnter});
    ASSERT_EQ(run.answer, std::optional<bool>(true));
    EXPECT_EQ(run.state.subjectName, "lesson");
    EXPECT_GE(run.state.subjectFile.fd, 0);
    EXPECT_EQ(run.state.currentPage, 1);
    std::string shown = screenText(run.screen());
    EXPECT_NE(shown.find("first page of Lesson one"), std::string::npos) << shown;
    // The first page must replace the prompt, not be drawn around it.
    EXPECT_EQ(shown.find("Enter subject name"), std::string::npos) << shown;
}

TEST(ClearPromptArea, BlanksColumns21To70OfRows22And23Only) {
    ViewerState state;
    ASSERT_TRUE(openConsole(state.console, false));
    // The fill uses another colour than the clearing does, so the attributes tell cleared cells
    // from untouched ones.
    setColour(state.console, 15, 1);
    clearScreen(state.console);
    for (int row = 21; row <= 24; ++row) {
        moveCursor(state.console, row, 1);
        writeText(state.console, std::string(row == 24 ? 79 : 80, 'x'));  // column 80 of row 24 would scroll
    }
    // A copy, not a reference, because clearPromptArea changes the console's screen and the
    // attributes outside the area are compared with their earlier values.
    Screen before = state.console.screen;
    setColour(state.console, 7, 0);
    clearPromptArea(state);

    const std::string x20(20, 'x');
    const std::string x10(10, 'x');
    EXPECT_EQ(rowText(state.console.screen, 21), std::string(80, 'x'));
    EXPECT_EQ(rowText(state.console.screen, 22), x20 + blanks(50) + x10);
    EXPECT_EQ(rowText(state.console.screen, 23), x20 + blanks(50) + x10);
    EXPECT_EQ(rowText(state.console.screen, 24), std::string(79, 'x') + " ");
    for (int row = 22; row <= 23; ++row) {
        // Offset 20 with length 50 is columns 21 to 70. The 20 columns before and the 10 after
        // must keep the attributes of the fill.
        EXPECT_EQ(attributeRow(state.console.screen, row).substr(20, 50), std::string(50, '.'));
        EXPECT_EQ(attributeRow(state.console.screen, row).substr(0, 20), attributeRow(before, row).substr(0, 20));
        EXPECT_EQ(attributeRow(state.console.screen, row).substr(70), attributeRow(before, row).substr(70));
    }
}

}  // namespace
}  // namespace quorin
