/*
 * Replays scripted keys at the subject prompt and compares the listing that F1 gives, cell for
 * cell, with a screen built here from a separate run that got no keys. The fixture folder's own
 * directory order feeds the expected entries, so nothing depends on how a file system sorts names.
 * The later tests cover drive answers, refused letters, opening a listed file and listing a second
 * time. The last two call writeFileList directly, without the prompts, to check its result, what
 * it leaves on the screen and where the cursor ends.
 */
#include "app/subject_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "prompt_run.h"
#include "support/journey.h"
#include "support/screen_compare.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::blanks;
using test::operator+;
using test::PromptRun;
using test::subjectTitled;
using test::TempFolder;
using test::times;
using test::typed;
using test::writeFile;

using Keys = std::vector<std::string>;

// The glyph takes several bytes in UTF-8, so the 80 cells are built with times; a count-and-char
// string could not hold it.
const std::string kRule = times(80, "═");
// The widths before the answer fields fix the cursor columns tested below: 23 blanks and 33
// characters of text put the subject name field at column 57, while 29 and 32 put the drive field
// at column 62.
const std::string kNamePromptRow22 = blanks(20) + "»  Enter subject name or " + blanks(35);
const std::string kNamePromptRow23 = blanks(23) + "press F1 for a list of subjects: " + times(10, ".") + blanks(14);
const std::string kDrivePromptRow22 = blanks(26) + "»  Enter DRIVE letter or" + blanks(30);
const std::string kDrivePromptRow23 = blanks(29) + "press RETURN for default drive: " + "." + blanks(18);

// Counts bytes as cells, so the text must be ASCII and at most 80 long; a longer one would give
// blanks a negative count.
std::string padded(const std::string& text) { return text + blanks(80 - static_cast<int>(text.size())); }

// The folder's entries in the order the directory gives them, each as the listing shows it, for the
// file names in `shown` (file name -> entry); every other file is expected to be left out.
std::vector<std::string> inDirectoryOrder(const std::string& folder, const std::map<std::string, std::string>& shown) {
    std::vector<std::string> entries;
    // The iteration order is unspecified, so it is read from the folder itself instead of being
    // sorted. This relies on the folder staying unchanged between this pass and the listing under
    // test.
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        auto found = shown.find(file.path().filename().string());
        if (found != shown.end()) entries.push_back(found->second);
    }
    return entries;
}

// The whole screen after F1, a drive answer and the return to the subject prompt: the title box, the
// listing between its two rules, six entries to a row from columns 1, 14, 27, 40, 53 and 66, and the
// prompt drawn again. A closing rule that would stand below row 22 has scrolled rows 1 to 24 up.
std::vector<std::string> expectedListingScreen(const Screen& titleScreen, const std::string& drive,
                                               const std::vector<std::string>& entries) {
    std::vector<std::string> canvas(1);  // canvas[r] is row r before any scroll
    for (int row = 1; row <= 12; ++row) canvas.push_back(rowText(titleScreen, row));
    canvas.push_back(kRule);
    canvas.push_back(padded("Subjects on drive " + drive + ":"));
    canvas.push_back(blanks(80));
    // An entry is 12 cells wide and a single blank separates neighbours, hence a step of 13
    // columns. Six entries take 77 cells, and padded fills the row to 80. With no entries the loop
    // adds nothing and the closing rule follows the blank row directly.
    for (std::size_t first = 0; first < entries.size(); first += 6) {
        std::string row;
        for (std::size_t i = first; i < entries.size() && i < first + 6; ++i) row += (i == first ? "" : " ") + entries[i];
        canvas.push_back(padded(row));
    }
    // Entries start on row 16, so the rule stands on row 16 plus the number of entry rows: 16 for
    // no files, 22 for 36 files, 23 for 37. The size is taken before the push because canvas has
    // an unused element 0.
    const int ruleRow = static_cast<int>(canvas.size());
    canvas.push_back(kRule);
    while (canvas.size() <= 24 + static_cast<std::size_t>(std::max(0, ruleRow - 22))) canvas.push_back(blanks(80));

    // 55 files fill ten rows and put the rule on row 26, so the scroll is 4: the top four rows of
    // the title box are lost and the rule ends on row 22. The blank rows added above keep
    // canvas[24 + scroll] within range.
    const int scroll = std::max(0, ruleRow - 22);
    std::vector<std::string> screen(26, blanks(80));
    for (int row = 1; row <= 24; ++row) screen[row] = canvas[row + scroll];
    // When the rule ends on row 22, the prompt overwrites just the 25 cells of its own text, and
    // the rule still shows for 20 cells before it and 35 after. That happens from 31 files upward;
    // with fewer, the row is otherwise blank.
    screen[22] = ruleRow - scroll == 22 ? times(20, "═") + "»  Enter subject name or " + times(35, "═") : kNamePromptRow22;
    screen[23] = kNamePromptRow23;
    return screen;
}

void expectScreen(const PromptRun& run, const std::vector<std::string>& expected) {
    // Element 0 is dropped because expected is indexed by screen row, while screenIs takes its
    // list from row 1.
    EXPECT_TRUE(test::screenIs(run.screen(), std::vector<std::string>(expected.begin() + 1, expected.end())));
    // The two marked cells, columns 30 and 31, are the "F1" in the row 23 prompt, which follows 23
    // blanks and "press ". Rows 1 to 12 belong to the title screen, and their attributes are not
    // checked here.
    for (int row = 13; row <= 25; ++row) EXPECT_EQ(run.attributes(row), row == 23 ? std::string(29, '.') + "RR" + std::string(49, '.') : std::string(80, '.')) << "row " << row;
}

// Enter on the empty drive field picks the current drive, which the state records as "*".
Keys listCurrentDrive() { return {functionKey(1), kEnter}; }

TEST(SubjectList, EntriesSixToARowAndTheClosingRuleScrollingWhenPastRow22) {
    // The counts sit on both sides of each change: none, a part row, a full row and one more, then
    // 36 files with the rule just fitting on row 22 and 37 with the first scroll.
    for (int count : {0, 1, 6, 7, 35, 36, 37, 55}) {
        SCOPED_TRACE(std::to_string(count) + " subject files");
        TempFolder folder;
        std::map<std::string, std::string> shown;
        for (int i = 1; i <= count; ++i) {
            const std::string base = "SUBJ" + std::to_string(i);
            writeFile(folder.file(base + ".SJT"), "");
            shown[base + ".SJT"] = base + blanks(8 - static_cast<int>(base.size())) + ".SJT";
        }
        // Without keys the run stops at its first wait, which leaves the untouched title screen to
        // copy rows 1 to 12 from.
        PromptRun title(folder.path, {});
        PromptRun run(folder.path, listCurrentDrive());
        // No answer means the prompt was waiting for a key again after the listing, so F1 did not
        // count as a reply to it.
        EXPECT_FALSE(run.answer.has_value());
        EXPECT_EQ(run.state.drive, "*");
        expectScreen(run, expectedListingScreen(title.screen(), "*", inDirectoryOrder(folder.path, shown)));
        EXPECT_EQ(run.screen().cursorRow, 23);
        EXPECT_EQ(run.screen().cursorColumn, 57);
    }
}

TEST(SubjectList, ListsOnlyNamesThatCanBeTypedAtThePrompt) {
    TempFolder folder;
    const std::map<std::string, std::string> shown = {
        {"AUTO.SJT", "AUTO    .SJT"},   {"lower.sjt", "lower   .sjt"}, {"Mixed.Sjt", "Mixed   .Sjt"},
        {"EIGHTCHR.SJT", "EIGHTCHR.SJT"}, {"A B.SJT", "A B     .SJT"},  {"~!#$%&.SJT", "~!#$%&  .SJT"},
        {"LINK.SJT", "LINK    .SJT"},
    };
    for (const auto& [name, entry] : shown)
        if (name != "LINK.SJT") writeFile(folder.file(name), "");
    // Links are judged by their target: this one leads to a regular file and is listed, while
    // DANGLING.SJT below leads nowhere and is left out, as is the directory FOLDER.SJT.
    fs::create_symlink("AUTO.SJT", folder.file("LINK.SJT"));
    for (const char* name : {"NINECHARS.SJT", "A.B.SJT", "X:Y.SJT", ".SJT", "NOTSJT.TXT", "SJT", "AUTO.SJTX",
                             "AUTOSJT", "TAB\tX.SJT", "\xC3\xA9T\xC3\xA9.SJT", "DEL\x7F.SJT", "AUTO.SJT~"})
        writeFile(folder.file(name), "");
    fs::create_directory(folder.file("FOLDER.SJT"));
    fs::create_symlink("NOWHERE.SJT", folder.file("DANGLING.SJT"));

    PromptRun title(folder.path, {});
    PromptRun run(folder.path, listCurrentDrive());
    expectScreen(run, expectedListingScreen(title.screen(), "*", inDirectoryOrder(folder.path, shown)));
}

TEST(SubjectList, DriveLettersNameFoldersInTheWorkingFolder) {
    TempFolder folder;
    writeFile(folder.file("OUTSIDE.SJT"), "");
    fs::create_directory(folder.file("c"));
    writeFile(folder.file("c/INSIDE.SJT"), "");
    fs::create_directory(folder.file("D"));
    writeFile(folder.file("D/UPPER.SJT"), "");
    writeFile(folder.file("D/OTHER.TXT"), "");
    fs::create_directory(folder.file("B"));  // a drive without subject files
    writeFile(folder.file("F"), "");         // a file, not a drive
    struct Case {
        std::string answer;
        std::vector<std::string> entries;
    };
    // The answer's case does not matter for finding the folder, but the heading and state.drive
    // keep it as typed. An empty drive, a missing one and a plain file in its place all give the
    // same empty listing, with no notice.
    const std::vector<Case> cases = {
        {"c", {"INSIDE  .SJT"}}, {"C", {"INSIDE  .SJT"}}, {"d", {"UPPER   .SJT"}}, {"D", {"UPPER   .SJT"}},
        {"B", {}},               {"e", {}},               {"F", {}},               {"G", {}},
        {"", {"OUTSIDE .SJT"}},
    };
    PromptRun title(folder.path, {});
    for (const Case& c : cases) {
        SCOPED_TRACE("drive answer '" + c.answer + "'");
        PromptRun run(folder.path, Keys{functionKey(1)} + typed(c.answer) + Keys{kEnter});
        const std::string drive = c.answer.empty() ? "*" : c.answer;
        EXPECT_EQ(run.state.drive, drive);
        expectScreen(run, expectedListingScreen(title.screen(), drive, c.entries));
    }
}

TEST(SubjectList, AFunctionKeyOnTheDriveFieldMeansTheCurrentDrive) {
    TempFolder folder;
    writeFile(folder.file("HERE.SJT"), "");
    // A real drive A with a file of its own shows that these keys do not fall through to the first
    // drive letter.
    fs::create_directory(folder.file("A"));
    writeFile(folder.file("A/THERE.SJT"), "");
    PromptRun title(folder.path, {});
    for (const auto& [name, key] : std::map<std::string, std::string>{{"F1", functionKey(1)},
                                                                     {"F2", functionKey(2)},
                                                                     {"F10", functionKey(10)},
                                                                     {"Up", kCursorUp},
                                                                     {"Down", kCursorDown}}) {
        SCOPED_TRACE(name);
        // No Enter follows the key, so the key itself has to end the drive field.
        PromptRun run(folder.path, Keys{functionKey(1), key});
        EXPECT_EQ(run.state.drive, "*");
        expectScreen(run, expectedListingScreen(title.screen(), "*", {"HERE    .SJT"}));
    }
}

TEST(SubjectList, AnAnswerOutsideAToGIsRefusedAndAskedAgain) {
    TempFolder folder;
    writeFile(folder.file("HERE.SJT"), "");
    PromptRun title(folder.path, {});
    // H is the first letter past the range, and a typed "*" is refused although the state uses
    // that same mark for the current drive.
    for (const std::string answer : {"H", "h", "1", " ", "*", ":", "Z"}) {
        SCOPED_TRACE("drive answer '" + answer + "'");
        PromptRun notice(folder.path, Keys{functionKey(1), answer, kEnter});
        EXPECT_EQ(notice.state.message, "INVALID LETTER - (A to G)");
        EXPECT_EQ(notice.row(25), blanks(19) + "INVALID LETTER - (A to G)  ...Press [Esc]" + blanks(20));
        EXPECT_EQ(notice.state.console.beepCount, 1);

        // After Esc: both rows of the drive prompt with an empty field, nothing listed yet.
        PromptRun again(folder.path, Keys{functionKey(1), answer, kEnter, kEsc});
        for (int row = 13; row <= 21; ++row) EXPECT_EQ(again.row(row), blanks(80)) << row;
        EXPECT_EQ(again.row(22), kDrivePromptRow22);
        EXPECT_EQ(again.row(23), kDrivePromptRow23);
        EXPECT_EQ(again.row(25), blanks(80));
        EXPECT_EQ(again.screen().cursorColumn, 62);

        PromptRun listed(folder.path, Keys{functionKey(1), answer, kEnter, kEsc, kEnter});
        expectScreen(listed, expectedListingScreen(title.screen(), "*", {"HERE    .SJT"}));
    }
}

TEST(SubjectList, ALowerCaseFileIsListedAndOpensAsTyped) {
    TempFolder folder;
    writeFile(folder.file("lesson.sjt"), subjectTitled("Lesson in lower case"));
    PromptRun title(folder.path, {});
    PromptRun listed(folder.path, listCurrentDrive());
    expectScreen(listed, expectedListingScreen(title.screen(), "*", {"lesson  .sjt"}));

    PromptRun opened(folder.path, listCurrentDrive() + typed("lesson") + Keys{kEnter});
    ASSERT_EQ(opened.answer, std::optional<bool>(true));
    EXPECT_EQ(opened.state.subjectName, "lesson");
    // The title is compared over its first 20 characters, the length of the text given, because
    // the stored title is padded with blanks.
    EXPECT_EQ(opened.state.subjectTitle.substr(0, 20), "Lesson in lower case");
}

TEST(SubjectList, TheListStaysAcrossANoticeAndASecondListing) {
    TempFolder folder;
    writeFile(folder.file("ONE.SJT"), "");
    fs::create_directory(folder.file("B"));
    writeFile(folder.file("B/TWO.SJT"), "");
    PromptRun title(folder.path, {});
    // NONE matches no file, so a notice appears and Esc clears it; the listing above must come
    // through both.
    PromptRun run(folder.path, listCurrentDrive() + typed("NONE") + Keys{kEnter, kEsc});
    expectScreen(run, expectedListingScreen(title.screen(), "*", {"ONE     .SJT"}));

    PromptRun twice(folder.path, listCurrentDrive() + Keys{functionKey(1), "b", kEnter});
    EXPECT_EQ(twice.state.drive, "b");
    // The expected screen is built from the bare title screen, so it also fails if ONE from the
    // first listing is still showing.
    expectScreen(twice, expectedListingScreen(title.screen(), "b", {"TWO     .SJT"}));
}

TEST(WriteFileList, ReportsAFailureBeforeWritingAnything) {
    TempFolder folder;
    writeFile(folder.file("NOTES.TXT"), "");
    writeFile(folder.file("F"), "");
    fs::create_directory(folder.file("E"));
    // In order: no match in the working folder, an empty drive folder, a file where the folder
    // should be, a missing folder, and a drive that is not a letter.
    for (const char* pattern : {"*.SJT", "E:*.SJT", "F:*.SJT", "Q:*.SJT", "1:*.SJT"}) {
        SCOPED_TRACE(pattern);
        ViewerState state;
        state.workingFolder = folder.path;
        ASSERT_TRUE(openConsole(state.console, false));
        moveCursor(state.console, 16, 1);
        const Screen before = state.console.screen;
        EXPECT_FALSE(writeFileList(state, pattern));
        EXPECT_EQ(state.console.screen, before);
    }
}

TEST(WriteFileList, EndsAPartRowWithALineEndAndAFullRowWithOne) {
    for (int count : {1, 5, 6}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        TempFolder folder;
        for (int i = 0; i < count; ++i) writeFile(folder.file("N" + std::to_string(i) + ".SJT"), "");
        ViewerState state;
        state.workingFolder = folder.path;
        ASSERT_TRUE(openConsole(state.console, false));
        moveCursor(state.console, 16, 1);
        EXPECT_TRUE(writeFileList(state, "*.SJT"));
        // Six files fill the row, yet the cursor must be on row 17 and not 18: a full row gets no
        // second line end.
        EXPECT_EQ(state.console.screen.cursorRow, 17);
        EXPECT_EQ(state.console.screen.cursorColumn, 1);
        const std::string row = rowText(state.console.screen, 16);
        // With n entries the last character has index 13n - 2, as there is no blank after the last
        // entry: 11 for one file, 63 for five, 76 for six.
        EXPECT_EQ(row.find_last_not_of(' '), static_cast<std::size_t>(13 * count - 2)) << row;
        EXPECT_EQ(rowText(state.console.screen, 17), blanks(80));
    }
}

}  // namespace
}  // namespace quorin
