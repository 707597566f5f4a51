// sjt preview on a headless console: the page it starts on, its place kept across builds, the errors
// of a source that does not build. The real terminal, with edits while it runs, is in
// preview_tmux_test.cpp.
#include "authoring/preview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/viewer_state.h"
#include "console/keys.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;
using test::writeFile;

std::string pagesSource(const std::string& pageFiveText) {
    return "title Preview test\n"
           "page 1\nchoice 5 -> 5\n|the menu\n"
           "page 2\n|two\n"
           "page 5\n|" + pageFiveText + "\n";
}

// A preview on a headless console, with the screen at each wait for a key kept (the end of a run
// moves the cursor on, and may scroll).
struct PreviewRun {
    PreviewSource preview;
    std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
    std::vector<Screen> frames;  // the screen at each wait for a key
    RunResult result;

    PreviewRun(const std::string& source, const std::vector<std::string>& keys) {
        const Status begun = beginPreview(preview, source);
        EXPECT_TRUE(begun.ok) << begun.error;
        EXPECT_TRUE(openConsole(state->console, false));
        state->console.keys.assign(keys.begin(), keys.end());
        state->console.frames = &frames;
    }
    ~PreviewRun() { endPreview(preview); }
    void run(std::int16_t startPage) { result = runPreview(preview, state, startPage); }
    // The screen as the last wait for a key showed it: the last frame of all is the one the console
    // was closed on.
    const Screen& atLastWait() const { return frames.at(frames.size() - 2); }
    std::string row(int r) const { return rowText(atLastWait(), r); }
};

TEST(Preview, StartsOnTheGivenPageOrOnPageOneWhenItIsNotThere) {
    TempFolder folder;
    writeFile(folder.file("guide.sjs"), pagesSource("five"));
    struct Case {
        std::int16_t start;
        std::string header;
        std::string text;
    };
    for (const Case& c : {Case{5, "Page:   5", "five"}, Case{1, "Page:   1", "the menu"}, Case{7, "Page:   1", "the menu"}}) {
        SCOPED_TRACE("--page " + std::to_string(c.start));
        PreviewRun run(folder.file("guide.sjs"), {});
        run.run(c.start);
        EXPECT_EQ(run.result.end, RunEnd::ScriptEnded);
        EXPECT_NE(run.row(1).find(c.header), std::string::npos) << run.row(1);
        EXPECT_EQ(run.row(1).substr(0, 6), " guide");
        EXPECT_EQ(run.row(3).substr(0, c.text.size()), c.text);
        EXPECT_TRUE(std::filesystem::exists(run.preview.folder + "/guide.SJT"));
    }
}

TEST(Preview, ABuildAfterAChangeShowsThePageAgainInItsOwnHistorySlot) {
    TempFolder folder;
    writeFile(folder.file("guide.sjs"), pagesSource("five"));
    PreviewRun run(folder.file("guide.sjs"), {"5", kEnter});
    // Saved once the watch is on: the wait after the keys wakes, the subject is built again.
    writeFile(folder.file("guide.sjs"), pagesSource("five, saved again"));
    run.run(1);
    EXPECT_EQ(run.result.end, RunEnd::ScriptEnded);
    EXPECT_EQ(run.row(3).substr(0, 17), "five, saved again");
    const HistoryRing& history = run.state->history;
    EXPECT_EQ(history.position, 2);
    EXPECT_EQ(history.slots[0], 1);
    EXPECT_EQ(history.slots[1], 5);
    EXPECT_EQ(history.slots[2], 0);
}

TEST(Preview, ASourceWithErrorsShowsTheFirstAndTheirCountUntilF10) {
    TempFolder folder;
    const std::string source = folder.file("bad.sjs");
    writeFile(source, "page 1\nchoice 1 -> 4\n|€ has no code page 437 form\n");
    PreviewRun run(source, {"x"});
    const std::vector<std::string> errors = buildPreview(run.preview);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], source + ":2:13: error: this choice leads to page 4, which is not defined");

    // The screen at the wait: nothing built yet above, the errors below, bright white on red.
    run.run(1);
    EXPECT_EQ(run.result.end, RunEnd::ScriptEnded);
    ASSERT_GE(run.frames.size(), 2u);
    const Screen& shown = run.atLastWait();
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(rowText(shown, r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(rowText(shown, 24).substr(0, 79), errors[0].substr(0, 79));
    EXPECT_EQ(rowText(shown, 25).rfind("sjt preview: 2 errors; save the mended source to see the page. F10 quits.", 0), 0u);
    for (int column = 1; column <= 79; ++column) EXPECT_EQ(cellAt(shown, 25, column).attribute, 0x4F);
    EXPECT_EQ(cellAt(shown, 25, 80).attribute, 0x07) << "column 80 of the bottom rows is never written";

    PreviewRun quit(source, {"x", functionKey(10)});
    quit.run(1);
    EXPECT_EQ(quit.result.end, RunEnd::Normal);
}

TEST(Preview, AnErrorThatQuotesTheSourceShowsItsGlyphsOnTheScreen) {
    Console console;
    ASSERT_TRUE(openConsole(console, false));
    showBuildErrors(console, {"a.sjs:1:2: error: '€' (U+20AC) has no code page 437 form; '☺' has", "second"});
    EXPECT_EQ(rowText(console.screen, 24).rfind("a.sjs:1:2: error: '?' (U+20AC) has no code page 437 form; '☺' has ", 0),
              0u);
    // A long one is cut at column 79.
    showBuildErrors(console, {std::string(100, 'e')});
    EXPECT_EQ(rowText(console.screen, 24), std::string(79, 'e') + " ");
    EXPECT_EQ(rowText(console.screen, 25).rfind("sjt preview: 1 error;", 0), 0u);
}

TEST(Preview, TheHeaderNamesTheSourceWhenThePromptCouldTakeIt) {
    struct Case {
        std::string source;
        std::string name;
    };
    for (const Case& c : {Case{"guide.sjs", "guide"}, Case{"notes/Kitchen.sjs", "Kitchen"},
                          Case{"a-much-longer-name.sjs", "PREVIEW"}, Case{"v1.2.sjs", "PREVIEW"},
                          Case{"☺.sjs", "PREVIEW"}, Case{"plain", "plain"}}) {
        EXPECT_EQ(previewSubjectName(c.source), c.name) << c.source;
    }
}

TEST(Preview, AMissingSourceIsAnErrorAtOnceAndLeavesNoFolder) {
    PreviewSource preview;
    const Status begun = beginPreview(preview, "/nonexistent/guide.sjs");
    EXPECT_FALSE(begun.ok);
    const std::string error = begun.error;
    EXPECT_EQ(error.rfind("cannot read /nonexistent/guide.sjs: ", 0), 0u) << error;
    EXPECT_EQ(preview.folder, "");
}

}  // namespace
}  // namespace quorin
