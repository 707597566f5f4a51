// The real viewer in tmux ending, stopping and resizing on a page: after every end the terminal works
// as before (echo and line editing, cursor shown, no colour left), after resume or enlarging the
// screen is whole again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "console/cp437.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

const std::string kHeaderStart = " AUTO ";

std::string pageSubject(bool listPageOne) {
    PageOutline first;
    first.number = 1;
    first.rows = {{"First text row"}, {"Second text row"}};
    first.listed = listPageOne;
    first.choices = {{'2', 2}};
    PageOutline second;
    second.number = 2;
    second.rows = {{"Page two"}};
    return subjectBytes(SubjectOutline{"Exit paths", {first, second}});
}

// The viewer under an interactive bash, so that Ctrl-Z really stops it and `fg` brings it back.
bool startUnderJobControl(TmuxSession& session, const std::string& folder) {
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(getpid()) + "-jobs-" + std::to_string(counter++);
    session.socket = "quorin-test-" + id;
    session.folder = folder;
    session.sttyFile = "/tmp/quorin-tmux-stty-" + id;
    session.exitFile = "/tmp/quorin-tmux-exit-" + id;
    int status = 0;
    runCommand("tmux -u -L " + session.socket + " -f /dev/null new-session -d -x 80 -y 25 -c " +
                   shellQuote(folder) + " " + shellQuote("env PS1='$ ' bash --norc --noprofile -i") + " 2>&1",
               &status);
    if (status != 0) return false;
    session.started = true;
    if (!waitForText(session, "$")) return false;
    // The viewer alone: in a list, bash would go on with the rest as soon as the viewer stopped.
    sendText(session, shellQuote(QUORIN_BINARY));
    sendKeys(session, {"Enter"});
    return true;
}

// What the pane's shell records once the job has ended, for waitForExit and terminalRestoreProblems.
// Typed only once the viewer has gone (it drops what was typed for it and not taken, and this would be
// that); the status file appears last, once the modes are recorded; the marker is printed in two halves
// so that the command line bash echoes does not show it before it has run.
void recordEnd(TmuxSession& session) {
    for (int tries = 0; tries < 250 && viewerPid(session) != 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string half = kAfterExitMarker.substr(0, kAfterExitMarker.size() / 2);
    const std::string rest = kAfterExitMarker.substr(half.size());
    sendText(session, "echo $? > " + session.exitFile + ".part; stty -a > " + session.sttyFile + "; mv " +
                          session.exitFile + ".part " + session.exitFile + "; printf '%s%s' " + shellQuote(half) +
                          " " + shellQuote(rest));
    sendKeys(session, {"Enter"});
}

TEST(ExitPathsTmux, HaltLeavesItsNoticeAndGivesTheTerminalBack) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), pageSubject(false));
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);
    sendKeys(session, {"F3"});
    EXPECT_EQ(waitForExit(session), 1) << paneText(session);
    EXPECT_NE(paneText(session).find("Halted: page 1 not found ([F3]-Main menu)\n"), std::string::npos)
        << paneText(session);
    EXPECT_NE(paneText(session).find("Second text row"), std::string::npos) << "the screen is not cleared";
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(ExitPathsTmux, BreakTypedWhileBusyStopsAtTheNextBeep) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), pageSubject(true));
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);
    // A break typed at the prompt is ignored like every other key a field refuses.
    sendKeys(session, {"C-c"});
    sendText(session, "2");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "Page two")) << paneText(session);

    // Frozen, the viewer is busy for as long as we like: a wrong answer, Enter and a break.
    const int pid = viewerPid(session);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    sendText(session, "q");
    sendKeys(session, {"Enter", "C-c"});
    EXPECT_TRUE(waitForUnreadInput(pid, 3)) << "q, Enter and the break wait in the terminal";
    ASSERT_EQ(kill(pid, SIGCONT), 0);

    EXPECT_EQ(waitForExit(session), 1) << paneText(session);
    const std::string screen = paneText(session);
    EXPECT_NE(screen.find("*Break*"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Page two"), std::string::npos) << "the screen is not cleared";
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(ExitPathsTmux, CtrlZStopsWithTheTerminalBackAndFgRedrawsThePage) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), pageSubject(true));
    TmuxSession session;
    ASSERT_TRUE(startUnderJobControl(session, folder.path)) << paneText(session);
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);

    sendKeys(session, {"C-z"});
    ASSERT_TRUE(waitForText(session, "Stopped")) << paneText(session);
    // The shell has the terminal in its own modes again: what we type is echoed.
    sendText(session, "echo typed-$((6*7))");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "typed-42")) << paneText(session);

    sendText(session, "fg");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1).substr(0, kHeaderStart.size()), kHeaderStart) << paneText(session);
    EXPECT_NE(paneRow(session, 25).find("[F10]-Quit"), std::string::npos) << paneText(session);
    EXPECT_EQ(paneText(session).find("typed-42"), std::string::npos) << "the whole screen is redrawn";

    sendKeys(session, {"F10"});
    recordEnd(session);
    EXPECT_EQ(waitForExit(session), 0) << paneText(session);
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(ExitPathsTmux, AnUnexpectedFailureGivesTheTerminalBackAndSaysWhatFailed) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), pageSubject(true));
    const std::string trigger = folder.file("fail-now");
    // Under the sanitizers the library is loaded ahead of their runtime: they are told that is wanted.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path, 80, 25,
                            {"LD_PRELOAD=" FAILING_NEW_LIBRARY, "QUORIN_FAILING_NEW_TRIGGER=" + trigger,
                             std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                                 ":verify_asan_link_order=0"}))
        << session.error;
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);

    // From now on every allocation fails: the next frame (the echo of a typed key) cannot be drawn.
    writeFile(trigger, "");
    sendText(session, "2");
    EXPECT_EQ(waitForExit(session), 1) << paneText(session);
    const std::string screen = paneText(session);
    EXPECT_NE(screen.find("quorin: stopped by an unexpected failure: std::bad_alloc\n"), std::string::npos)
        << screen;
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(ExitPathsTmux, ShrinkingAndEnlargingWhileAPageIsShown) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), pageSubject(true));
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);

    resizePane(session, 79, 25);
    ASSERT_TRUE(waitForText(session, "80 x 25")) << paneText(session);
    EXPECT_EQ(paneText(session).find("First text row"), std::string::npos) << paneText(session);
    resizePane(session, 80, 25);
    ASSERT_TRUE(waitForText(session, "First text row")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1).substr(0, kHeaderStart.size()), kHeaderStart);
    EXPECT_NE(paneRow(session, 23).find(cp437Glyph(247)), std::string::npos);
    EXPECT_NE(paneRow(session, 25).find("[F10]-Quit"), std::string::npos);

    sendKeys(session, {"F10"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(ExitPathsTmux, ControlBytesInATitleReachTheTerminalOnlyAsGlyphs) {
    TempFolder folder;
    const std::string title = test::glyphOnlyControlBytes() + "\x1b[2J\x1b]0;x\x1b\\";
    PageOutline page;
    page.number = 1;
    page.rows = {{"Below the title"}};
    writeFile(folder.file("AUTO.SJT"), subjectBytes(SubjectOutline{title, {page}}));

    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "Below the title")) << paneText(session);
    std::string expected;
    for (unsigned char code : title) expected += cp437Glyph(code);
    EXPECT_NE(paneRow(session, 1).find(expected), std::string::npos) << paneRow(session, 1);
    sendKeys(session, {"F10"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

}  // namespace
}  // namespace quorin::test
