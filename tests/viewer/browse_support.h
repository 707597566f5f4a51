// Test support for page display and navigation: a subject written into a fresh folder as AUTO.SJT and
// opened on a headless console the way the driver opens it (its first page is on screen), then keys
// fed to the response loop until they run out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "console/cp437.h"
#include "app/viewer_state.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "viewer/navigator.h"

namespace quorin::test {

struct Browse {
    TempFolder folder;
    ViewerState state;
    const Screen& screen() const { return state.console.screen; }
    std::string row(int r) const { return rowText(state.console.screen, r); }
    // The row's text with trailing blanks trimmed, in UTF-8 like screenText.
    std::string line(int r) const {
        std::string all = screenText(state.console.screen);
        std::size_t start = 0;
        for (int i = 1; i < r; ++i) start = all.find('\n', start) + 1;
        return all.substr(start, all.find('\n', start) - start);
    }
};

// Opens the subject held in `bytes` on a fresh headless console; the first page is drawn.
inline std::unique_ptr<Browse> openBytes(const std::string& bytes) {
    auto browse = std::make_unique<Browse>();
    ViewerState& state = browse->state;
    state.workingFolder = browse->folder.path;
    EXPECT_TRUE(writeSubjectFile(browse->folder.file("AUTO.SJT"), bytes));
    EXPECT_TRUE(openConsole(state.console, false));
    state.console.toneMilliseconds = 0;
    setCursor(state.console, false, 2, 10);
    clearScreen(state.console);
    state.subjectName = "AUTO";
    EXPECT_TRUE(openSubject(state));
    return browse;
}

inline std::unique_ptr<Browse> openOutline(const SubjectOutline& outline) { return openBytes(subjectBytes(outline)); }

// How a run of keys through the response loop ended.
enum class LoopEnd { KeysRanOut, Returned, Fault, Halt };

struct LoopResult {
    LoopEnd end = LoopEnd::KeysRanOut;
    std::string notice;
};

// Feeds the keys to the response loop on the page already shown and runs it until they run out (the
// usual end: the screen is left as the user sees it while the field waits), F10 or a stop.
inline LoopResult press(Browse& browse, const std::vector<std::string>& keys) {
    Console& console = browse.state.console;
    console.keys.insert(console.keys.end(), keys.begin(), keys.end());
    try {
        runResponseLoop(browse.state);
        return {LoopEnd::Returned, ""};
    } catch (const ProgramStop& stop) {
        switch (stop.kind) {
            case StopKind::ScriptEnded: return {LoopEnd::KeysRanOut, ""};
            case StopKind::Fault: return {LoopEnd::Fault, stop.notice};
            case StopKind::Halt: return {LoopEnd::Halt, stop.notice};
            default: ADD_FAILURE() << "unexpected stop"; return {LoopEnd::Fault, stop.notice};
        }
    }
}

// Code page 437 bytes as the UTF-8 text a screen dump shows them in.
inline std::string glyphText(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) text += cp437Glyph(byte);
    return text;
}

// The standard response prompt as a screen dump shows it, the empty one-column field included.
inline std::string responsePromptText() { return glyphText(kResponsePromptMark) + "."; }

// A page with the given number whose first row names it, e.g. "This is page 7".
inline PageOutline namedPage(std::int16_t number) {
    PageOutline page;
    page.number = number;
    page.rows = {{"This is page " + std::to_string(number)}};
    return page;
}

}  // namespace quorin::test
