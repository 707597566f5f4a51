#include "app/title_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "app/program_driver.h"
#include "app/subject_list.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "console/field_editor.h"
#include "console/message_line.h"

namespace quorin {

namespace {

// Code page 437 bytes of the box.
constexpr char kTopLeft = '\xC9';      // ╔
constexpr char kTopRight = '\xBB';     // ╗
constexpr char kBottomLeft = '\xC8';   // ╚
constexpr char kBottomRight = '\xBC';  // ╝
constexpr char kVertical = '\xBA';     // ║
constexpr char kHorizontal = '\xCD';   // ═
constexpr char kLeftHalfBlock = '\xDD';  // ▌, the one glyph of the block letters
constexpr char kPromptMark = '\xAF';   // »

constexpr int kBoxInside = 78;   // columns 2 to 79
constexpr int kLetterColumn = 18;  // the word takes columns 18 to 63, centred in 17 to 64

constexpr int kBright = 15;
constexpr int kNormal = 7;
constexpr int kBlack = 0;

// The word in block letters, rows 4 to 9 ('#' stands for the half block); row 10 repeats row 9, which
// gives the letters a heavy foot.
constexpr std::array<std::string_view, 6> kBlockLetters = {
    " #####  ##   ##  #####  ######  ###### ##   ##",
    "##   ## ##   ## ##   ## ##   ##   ##   ###  ##",
    "##   ## ##   ## ##   ## ##   ##   ##   #### ##",
    "## # ## ##   ## ##   ## ######    ##   ## ####",
    "##  ##  ##   ## ##   ## ##  ##    ##   ##  ###",
    " ### ##  #####   #####  ##   ## ###### ##   ##",
};

const std::string kMakersNotice = "      Copyright (C) 1988 KAVRO Software Corporation.  All rights reserved.";

const FieldMode kNameField{false, 10};

// 78 blanks with `text` placed so that it starts at screen column `column`.
std::string insideWith(std::string_view text, int column) {
    std::string inside(kBoxInside, ' ');
    inside.replace(column - 2, text.size(), text);
    return inside;
}

std::string boxRow(const std::string& inside) { return kVertical + inside + kVertical; }

std::string letterRow(std::string_view pattern) {
    std::string glyphs(pattern);
    for (char& c : glyphs) c = (c == '#') ? kLeftHalfBlock : ' ';
    return boxRow(insideWith(glyphs, kLetterColumn));
}

// The product line sits in the middle of the bottom edge; the run on its right is the longer by one.
std::string bottomEdge() {
    const std::string productLine = " DELVORA ";
    const std::size_t left = (kBoxInside - productLine.size()) / 2;
    const std::size_t right = kBoxInside - productLine.size() - left;
    return kBottomLeft + std::string(left, kHorizontal) + productLine + std::string(right, kHorizontal) +
           kBottomRight;
}

void drawFullPrompt(Console& console) {
    moveCursor(console, 22, 21);
    writeText(console, std::string(1, kPromptMark) + "  Enter subject name or ");
}

// Row 23 with a fresh name field; leaves fieldText and functionKey set.
void readName(ViewerState& state) {
    Console& console = state.console;
    moveCursor(console, 23, 24);
    writeText(console, "press ");
    setColour(console, kBlack, kNormal);
    writeText(console, "F1");
    setColour(console, kNormal, kBlack);
    writeText(console, " for a list of subjects: ");
    editField(state, kNameField);
}

}  // namespace

std::string nameFormNotice(const std::string& name) {
    if (name.find('.') != std::string::npos) return "DON'T ENTER FILESPEC EXTENTION";
    const std::size_t colon = name.find(':');
    const bool driveGiven = colon == 1;
    if (name.size() > kLongestSubjectName && !driveGiven) return "INVALID FILESPEC";
    if (colon != std::string::npos && !driveGiven) return "INVALID FILESPEC";
    return "";
}

// For a name without a colon, nameFormNotice refuses exactly a full stop and a name too long.
PromptNameFaults promptNameFaults(std::string_view name) {
    PromptNameFaults faults;
    std::size_t characters = 0;
    for (unsigned char c : name) {
        characters += (c & 0xC0) != 0x80;
        if (!textFieldAccepts(c)) faults.untypable = true;
    }
    faults.empty = name.empty();
    faults.fullStop = name.find('.') != std::string_view::npos;
    faults.colon = name.find(':') != std::string_view::npos;
    faults.tooLong = characters > kLongestSubjectName;
    return faults;
}

// Rows 1 to 12 are written as one run of full rows, each wrapping the cursor to the next; the cursor
// ends at row 15, column 1, in 7 on 0.
void showTitleScreen(ViewerState& state) {
    Console& console = state.console;
    setColour(console, kBright, kBlack);
    writeText(console, kTopLeft + std::string(kBoxInside, kHorizontal) + kTopRight);
    writeText(console, boxRow(insideWith("KAVRO", 38)));
    writeText(console, boxRow(insideWith("tm", 64)));
    for (std::string_view pattern : kBlockLetters) writeText(console, letterRow(pattern));
    writeText(console, letterRow(kBlockLetters.back()));
    writeText(console, boxRow(std::string(kBoxInside, ' ')));
    writeText(console, bottomEdge());
    setColour(console, kNormal, kBlack);
    writeLine(console, " ");
    writeLine(console, kMakersNotice);
}

// Asks until a subject opens (true) or the name is left empty (false). After a notice only row 23
// comes back; after the subject list, which blanks both prompt rows, both do.
bool askSubjectName(ViewerState& state) {
    for (;;) {
        drawFullPrompt(state.console);
        for (;;) {
            readName(state);
            state.message = nameFormNotice(state.fieldText);
            if (!state.message.empty()) {
                showMessage(state);
                continue;
            }
            if (state.functionKey == FunctionKeyCode::F1) break;
            if (state.fieldText.empty()) return false;

            state.subjectName = state.fieldText;
            if (openSubject(state)) return true;
            state.message = "SUBJECT FILE: " + state.subjectName + " NOT FOUND";
            showMessage(state);
        }
        listSubjects(state);
    }
}

// Columns 21 to 70 of rows 22 and 23 in the attribute in force; nothing else changes.
void clearPromptArea(ViewerState& state) {
    Console& console = state.console;
    moveCursor(console, 22, 21);
    writeText(console, std::string(50, ' '));
    moveCursor(console, 23, 21);
    writeText(console, std::string(50, ' '));
}

}  // namespace quorin
