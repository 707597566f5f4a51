// The title screen and subject prompt run headless on a fixture folder, from the cleared screen that
// start-up leaves when AUTO does not open. The run stops where the keys run out, and the screen and
// state stay exactly as they stood then (a whole journey would end with the console's own line end).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/title_screen.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "authoring/subject_writer.h"

namespace quorin::test {

struct PromptRun {
    ViewerState state;
    std::optional<bool> answer;  // askSubjectName's result; nullopt while it still waited for a key

    PromptRun(const std::string& folder, const std::vector<std::string>& keys) {
        state.workingFolder = folder;
        EXPECT_TRUE(openConsole(state.console, false));
        state.console.toneMilliseconds = 0;
        state.console.keys.assign(keys.begin(), keys.end());
        try {
            setCursor(state.console, false, 2, 10);
            clearScreen(state.console);
            showTitleScreen(state);
            answer = askSubjectName(state);
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.kind, StopKind::ScriptEnded) << stop.notice;
        }
    }
    ~PromptRun() { closeSubjectFile(state); }
    PromptRun(const PromptRun&) = delete;
    PromptRun& operator=(const PromptRun&) = delete;

    const Screen& screen() const { return state.console.screen; }
    std::string row(int r) const { return rowText(screen(), r); }
    std::string attributes(int r) const { return attributeRow(screen(), r); }
};

// `n` copies of a glyph (UTF-8 as the screen dumps give it).
inline std::string times(int n, std::string_view glyph) {
    std::string text;
    for (int i = 0; i < n; ++i) text += glyph;
    return text;
}
inline std::string blanks(int n) { return std::string(n, ' '); }

// A well-formed one-page subject whose title tells which file was opened.
inline std::string subjectTitled(const std::string& title) {
    return subjectBytes(SubjectOutline{title, {PageOutline{.number = 1, .rows = {{"first page of " + title}}}}});
}

}  // namespace quorin::test
