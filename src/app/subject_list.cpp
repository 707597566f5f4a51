#include "app/subject_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/title_screen.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "console/field_editor.h"
#include "console/message_line.h"
#include "subject/host_files.h"

namespace quorin {

namespace {

constexpr char kPromptMark = '\xAF';  // »
constexpr char kRuleGlyph = '\xCD';   // ═
constexpr int kEntryStep = 13;  // 12 characters and a blank: entries start at columns 1, 14, ..., 66

const FieldMode kDriveField{false, 1};

std::string rule() { return std::string(80, kRuleGlyph); }

bool isDriveAnswer(const std::string& answer) {
    if (answer.empty()) return true;
    if (answer.size() != 1) return false;
    const char c = answer[0];
    return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g');
}

// The 12-character entry for `fileName` when it is "<base>.<extension>" with the extension matching
// ignoring case and a base that could be typed at the prompt; nullopt for any other file.
std::optional<std::string> listEntry(const std::string& fileName, std::string_view extension) {
    if (fileName.size() < extension.size() + 2) return std::nullopt;
    const std::size_t dot = fileName.size() - extension.size() - 1;
    if (fileName[dot] != '.' || !equalIgnoringCase(std::string_view(fileName).substr(dot + 1), extension))
        return std::nullopt;
    const std::string_view base = std::string_view(fileName).substr(0, dot);
    if (promptNameFaults(base).any()) return std::nullopt;
    std::string entry(base);
    entry.resize(kLongestSubjectName, ' ');
    return entry + "." + fileName.substr(dot + 1);
}

}  // namespace

// The pattern is "[X:]*.EXT". Every failure (an unknown drive, a folder that cannot be read, no file
// matching) is reported before anything is written.
bool writeFileList(ViewerState& state, const std::string& pattern) {
    std::string_view drive;
    std::string_view wildcard = pattern;
    if (wildcard.size() >= 2 && wildcard[1] == ':') {
        drive = wildcard.substr(0, 1);
        wildcard.remove_prefix(2);
    }
    if (wildcard.substr(0, 2) != "*.") return false;
    const std::string_view extension = wildcard.substr(2);

    const std::optional<std::string> folder = driveFolder(state, drive);
    if (!folder) return false;
    const std::optional<std::vector<std::string>> names = regularFileNames(*folder);
    if (!names) return false;
    std::vector<std::string> entries;
    for (const std::string& name : *names)
        if (std::optional<std::string> entry = listEntry(name, extension)) entries.push_back(*entry);
    if (entries.empty()) return false;

    Console& console = state.console;
    for (const std::string& entry : entries) {
        writeText(console, entry);
        const int column = cursorColumn(console) - 1;  // counted from 0
        if (column + kEntryStep < 80)
            writeText(console, " ");
        else
            lineEnd(console);
    }
    if (cursorColumn(console) != 1) lineEnd(console);
    return true;
}

// Asks for a drive, then lists its subject files between two rules below the title box. More than 36
// entries push the closing rule past row 22, and the line ends scroll rows 1 to 24.
void listSubjects(ViewerState& state) {
    Console& console = state.console;
    for (int row = 13; row <= 23; ++row) {
        moveCursor(console, row, 1);
        writeText(console, std::string(80, ' '));
    }
    for (;;) {
        moveCursor(console, 22, 27);
        writeText(console, std::string(1, kPromptMark) + "  Enter DRIVE letter or");
        moveCursor(console, 23, 30);
        writeText(console, "press RETURN for default drive: ");
        editField(state, kDriveField);
        if (isDriveAnswer(state.fieldText)) break;
        state.message = "INVALID LETTER - (A to G)";
        showMessage(state);
    }
    clearPromptArea(state);
    state.drive = state.fieldText.empty() ? "*" : state.fieldText;

    moveCursor(console, 13, 1);
    writeText(console, rule());
    moveCursor(console, 14, 1);
    writeLine(console, "Subjects on drive " + state.drive + ":");
    moveCursor(console, 16, 1);
    const std::string pattern = state.drive == "*" ? "*.SJT" : state.drive + ":*.SJT";
    // Nothing listed (no such drive, an unreadable one, no subject files): the rule follows at once.
    static_cast<void>(writeFileList(state, pattern));
    writeLine(console, rule());
}

}  // namespace quorin
