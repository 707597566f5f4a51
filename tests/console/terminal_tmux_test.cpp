// The real viewer in a real terminal emulator (tmux, 80x25): glyphs and colours as drawn, keys as a
// terminal sends them, and the terminal given back after every kind of end.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "console/cp437.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

std::string glyphs(const std::string& codes) {
    std::string text;
    for (unsigned char code : codes) text += cp437Glyph(code);
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string repeated(std::string_view glyph, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += glyph;
    return text;
}

// The line of a colour capture (capture-pane -e) that holds `text`.
std::string colourLineWith(TmuxSession& session, const std::string& text) {
    const std::string colours = paneColours(session);
    const std::size_t at = colours.find(text);
    if (at == std::string::npos) return "";
    const std::size_t start = colours.rfind('\n', at) + 1;
    return colours.substr(start, colours.find('\n', at) - start);
}

TEST(TerminalTmux, TitleScreenGlyphsColoursKeysAndCleanExit) {
    TempFolder folder;
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "Enter subject name")) << paneText(session);

    // The title box: double-line glyphs in bright white.
    const std::string top = paneRow(session, 1);
    EXPECT_EQ(top, "\u2554" + repeated("\u2550", 78) + "\u2557");
    EXPECT_NE(colourLineWith(session, "\u2554\u2550").find("\x1b[97m"), std::string::npos)
        << colourLineWith(session, "\u2554\u2550");

    // Typed keys, Backspace as the terminal sends it (127), then Enter.
    sendText(session, "NOPX");
    sendKeys(session, {"BSpace"});
    sendText(session, "E");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "SUBJECT FILE: NOPE NOT FOUND")) << paneText(session);
    const std::string notice = colourLineWith(session, "SUBJECT FILE");
    EXPECT_NE(notice.find("\x1b[5m"), std::string::npos) << "the notice blinks: " << notice;

    sendKeys(session, {"Escape"});
    ASSERT_TRUE(waitForText(session, "subjects: ..........")) << paneText(session);
    sendKeys(session, {"Enter"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
    EXPECT_EQ(paneText(session).find("Enter subject name"), std::string::npos) << "the screen is cleared";
}

TEST(TerminalTmux, PageShowsEveryGlyphOfTheCodePage) {
    // Every code that writeText shows as a glyph (7, 9, 10, 12, 13, 28 and 29 act instead).
    std::string controls, high1, high2, ascii;
    for (int code = 0; code < 32; ++code)
        if (code != 7 && code != 9 && code != 10 && code != 12 && code != 13 && code != 28 && code != 29)
            controls += static_cast<char>(code);
    controls += '\x7f';
    for (int code = 128; code < 208; ++code) high1 += static_cast<char>(code);
    for (int code = 208; code < 256; ++code) high2 += static_cast<char>(code);
    for (int code = 33; code < 113; ++code) ascii += static_cast<char>(code);

    TempFolder folder;
    SubjectOutline outline{"Glyphs", {}};
    outline.pages.push_back({.number = 1, .rows = {{controls}, {high1}, {high2}, {ascii}}});
    ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(outline)));

    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "[F10]-Quit")) << paneText(session);
    const struct {
        int row;
        const std::string* codes;
        const char* name;
    } rows[] = {{3, &controls, "codes 0 to 31 and 127"},
                {4, &high1, "codes 128 to 207"},
                {5, &high2, "codes 208 to 255"},
                {6, &ascii, "codes 33 to 112"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(paneRow(session, r.row), trimmed(glyphs(*r.codes)));
    }
    // The header in black on light grey, the separator of code 247.
    EXPECT_NE(colourLineWith(session, "Glyphs").find("\x1b[30m\x1b[47m"), std::string::npos)
        << colourLineWith(session, "Glyphs");
    EXPECT_EQ(paneRow(session, 23), repeated(cp437Glyph(247), 80));

    sendKeys(session, {"F10"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(TerminalTmux, FaultLeavesTheLastScreenAndItsNoticeVisible) {
    // A response field placed off the screen by the subject file: the fault ends the run.
    TempFolder folder;
    SubjectOutline outline{"Broken", {}};
    outline.pages.push_back({.number = 1,
                          .rows = {{"one"}, {"two"}, {"three"}, {"four"}, {"five"}, {"Last text row"}},
                          .responseRow = 40,
                          .responseColumn = 5});
    ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(outline)));

    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    EXPECT_EQ(waitForExit(session), 1) << paneText(session);
    const std::string screen = paneText(session);
    // The notice's line ends scroll the top rows away; the rest of the page stays, the notice under it.
    EXPECT_NE(screen.find("Last text row"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[F1]-Prev page  [F2]-Prev menu\nIllegal function call\n"), std::string::npos)
        << screen;
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

TEST(TerminalTmux, SignalsGiveTheTerminalBack) {
    const struct {
        int signalNumber;
        const char* name;
        bool crash;
    } cases[] = {
        {SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false},   {SIGINT, "SIGINT", false},
        {SIGQUIT, "SIGQUIT", false}, {SIGPIPE, "SIGPIPE", false}, {SIGTRAP, "SIGTRAP", false},
        {SIGSYS, "SIGSYS", false},   {SIGXCPU, "SIGXCPU", false}, {SIGXFSZ, "SIGXFSZ", false},
        {SIGUSR1, "SIGUSR1", false}, {SIGUSR2, "SIGUSR2", false}, {SIGALRM, "SIGALRM", false},
        {SIGRTMIN + 1, "SIGRTMIN+1", false},
        {SIGSEGV, "SIGSEGV", true},  {SIGABRT, "SIGABRT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TmuxSession session;
        ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
        ASSERT_TRUE(waitForText(session, "Enter subject name")) << paneText(session);
        const int pid = viewerPid(session);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signalNumber), 0);
        const int status = waitForExit(session);
        EXPECT_EQ(terminalRestoreProblems(session), "");
        // The shell reports death by a signal as 128 + its number. Under the sanitizers a crash signal
        // ends in their report instead, with status 1, and the report scrolls the screen away.
        if (c.crash && status == 1) continue;
        EXPECT_EQ(status, 128 + c.signalNumber);
        EXPECT_NE(paneText(session).find("Enter subject name"), std::string::npos)
            << "the last screen stays on the normal screen";
    }
}

TEST(TerminalTmux, SmallTerminalShowsANoticeAndTheScreenComesBackWhole) {
    TempFolder folder;
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "Enter subject name")) << paneText(session);

    resizePane(session, 60, 20);
    ASSERT_TRUE(waitForText(session, "of at least 80 x 25")) << paneText(session);
    EXPECT_NE(paneText(session).find("This one is 60 x 20"), std::string::npos) << paneText(session);
    EXPECT_EQ(paneText(session).find("Enter subject name"), std::string::npos);

    // Typing still reaches the prompt while the notice shows: taken before the terminal grows again.
    const int pid = viewerPid(session);
    ASSERT_GT(pid, 0);
    const long long before = bytesRead(pid);
    ASSERT_GE(before, 0);
    sendText(session, "AB");
    EXPECT_TRUE(waitForBytesRead(pid, before + 2)) << "the viewer reads what is typed";
    EXPECT_NE(paneText(session).find("of at least 80 x 25"), std::string::npos) << paneText(session);
    resizePane(session, 100, 30);
    ASSERT_TRUE(waitForText(session, "subjects: AB........")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1), "\u2554" + repeated("\u2550", 78) + "\u2557");
    EXPECT_EQ(paneRow(session, 26), "") << "nothing is drawn below row 25";
}

TEST(TerminalTmux, CtrlZGivesTheTerminalBackAndResumesWithAWholeScreen) {
    TempFolder folder;
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    ASSERT_TRUE(waitForText(session, "Enter subject name")) << paneText(session);
    sendText(session, "X");
    ASSERT_TRUE(waitForText(session, "subjects: X")) << paneText(session);
    // The pane's shell has no job control, so the stop is refused at once and the viewer resumes
    // straight away: what this shows is that the terminal is taken back and the screen redrawn whole.
    sendKeys(session, {"C-z"});
    sendText(session, "Y");
    ASSERT_TRUE(waitForText(session, "subjects: XY")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1), "\u2554" + repeated("\u2550", 78) + "\u2557");
    EXPECT_NE(paneText(session).find("Copyright"), std::string::npos) << paneText(session);
}

TEST(TerminalTmux, LinuxConsoleSequencesLeaveNoStrayCharacters) {
    // With TERM=linux the bell tone and the cursor shape go out in the Linux console's own forms; a
    // terminal that does not know them must not show any of their bytes.
    TempFolder folder;
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path, 80, 25, {"TERM=linux"})) << session.error;
    ASSERT_TRUE(waitForText(session, "Enter subject name")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1), "\u2554" + repeated("\u2550", 78) + "\u2557");
    EXPECT_EQ(paneRow(session, 21), "") << paneText(session);
    sendKeys(session, {"Enter"});
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
    EXPECT_EQ(paneRow(session, 1), "") << paneText(session);
}

}  // namespace
}  // namespace quorin::test
