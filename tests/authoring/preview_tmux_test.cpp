// sjt preview in a real terminal (tmux) while its source is edited: the page redrawn after a save,
// an error shown, the page back once mended (page 1 when the page is gone), and the terminal given
// back by F10 and by signals, with the temporary folder removed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "authoring/starter.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// As editors that keep a backup save: a new file renamed over the old one.
void saveByRename(const std::string& path, const std::string& text) {
    writeFile(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

bool isEmptyFolder(const std::string& path) { return std::filesystem::is_empty(path); }

struct PreviewPane {
    TempFolder folder;     // the author's folder
    TempFolder temporary;  // TMPDIR for sjt: its own folder goes there, and must be gone at the end
    TmuxSession session;
    std::string source = folder.file("guide.sjs");

    bool start(const std::string& arguments) {
        writeFile(source, starterSource(source));
        return startCommand(session, folder.path,
                            "TMPDIR=" + shellQuote(temporary.path) + " " + shellQuote(SJT_BINARY) + " preview " +
                                arguments);
    }
};

TEST(PreviewInTmux, ASaveRedrawsThePageAnErrorShowsAndF10GivesTheTerminalBack) {
    PreviewPane pane;
    ASSERT_TRUE(pane.start("guide.sjs --page 2")) << pane.session.error;
    TmuxSession& session = pane.session;
    ASSERT_TRUE(waitForText(session, "A PAGE OF TEXT")) << paneText(session);
    EXPECT_NE(paneRow(session, 1).find("Page:   2"), std::string::npos) << paneRow(session, 1);
    EXPECT_FALSE(isEmptyFolder(pane.temporary.path));

    std::string text = replaced(readFile(pane.source), "Write your text here, twenty rows at most.", "Edited while shown.");
    saveByRename(pane.source, text);
    ASSERT_TRUE(waitForText(session, "Edited while shown.")) << paneText(session);
    EXPECT_NE(paneRow(session, 1).find("Page:   2"), std::string::npos) << paneRow(session, 1);

    // Written in place, with a mistake: the error below the last good screen.
    writeFile(pane.source, replaced(text, "default 3\n", "default 9\n"));
    ASSERT_TRUE(waitForText(session, "guide.sjs:33:9: error: the default page 9 is not defined")) << paneText(session);
    EXPECT_NE(paneRow(session, 25).find("sjt preview: 1 error"), std::string::npos) << paneText(session);
    EXPECT_NE(paneText(session).find("Edited while shown."), std::string::npos) << paneText(session);

    // Mended, but page 2 is now page 7: page 1 is shown, without the error.
    text = replaced(replaced(replaced(text, "\npage 2\n", "\npage 7\n"), "default 2\n", "default 7\n"), "choice 1 -> 2\n",
                    "choice 1 -> 7\n");
    saveByRename(pane.source, text);
    ASSERT_TRUE(waitForText(session, "Your new subject")) << paneText(session);
    EXPECT_NE(paneRow(session, 1).find("Page:   1"), std::string::npos) << paneRow(session, 1);
    EXPECT_EQ(paneText(session).find("error"), std::string::npos) << paneText(session);

    // The keys are the viewer's.
    sendKeys(session, {"1", "Enter"});
    ASSERT_TRUE(waitForText(session, "Page:   7")) << paneText(session);
    sendKeys(session, {"F10"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
    EXPECT_TRUE(isEmptyFolder(pane.temporary.path));
}

TEST(PreviewInTmux, SignalsGiveTheTerminalBackAndRemoveTheTemporaryFolder) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        PreviewPane pane;
        ASSERT_TRUE(pane.start("guide.sjs")) << pane.session.error;
        ASSERT_TRUE(waitForText(pane.session, "Your new subject")) << paneText(pane.session);
        const int pid = viewerPid(pane.session);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, signalNumber), 0);
        EXPECT_EQ(waitForExit(pane.session), 128 + signalNumber);
        EXPECT_EQ(terminalRestoreProblems(pane.session), "");
        EXPECT_TRUE(isEmptyFolder(pane.temporary.path));
    }
}

TEST(PreviewInTmux, WithoutATerminalItSaysSoAndLeavesNothing) {
    TempFolder folder;
    TempFolder temporary;
    writeFile(folder.file("guide.sjs"), starterSource("guide.sjs"));
    const CapturedRun run = runCapturing({"env", "TMPDIR=" + temporary.path, SJT_BINARY, "preview", folder.file("guide.sjs")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sjt preview: needs a terminal on standard input and output\n");
    EXPECT_TRUE(isEmptyFolder(temporary.path));
}

}  // namespace
}  // namespace quorin::test
