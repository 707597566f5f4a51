// The real viewer in tmux, started in a folder without AUTO: the title screen, the subject list of
// the current drive, and a subject picked from it and opened.
#include <gtest/gtest.h>

#include <string>

#include "prompt_run.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

TEST(TitleTmux, FromTheTitleScreenThroughTheListToAnOpenedSubject) {
    TempFolder folder;
    // One name is in upper case and one in lower case, to show that the list keeps each as it is
    // on the disk and that both extensions count as subjects.
    writeFile(folder.file("GEOLOGY.SJT"), subjectTitled("Rocks and minerals"));
    writeFile(folder.file("history.sjt"), subjectTitled("Dates and kings"));
    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;

    // The viewer draws in its own process, so each step waits for a text of the new screen before
    // any row is read.
    ASSERT_TRUE(waitForText(session, "Enter subject name or")) << paneText(session);
    EXPECT_EQ(paneRow(session, 2), "║" + blanks(36) + "KAVRO" + blanks(37) + "║");
    EXPECT_EQ(paneRow(session, 12), "╚" + times(34, "═") + " DELVORA " + times(35, "═") + "╝");
    EXPECT_NE(paneRow(session, 4).find("▌▌▌▌▌"), std::string::npos) << paneRow(session, 4);
    // Rows of the pane end at their last character, unlike the in-memory rows, which are padded to
    // 80 columns.
    EXPECT_EQ(paneRow(session, 23), blanks(23) + "press F1 for a list of subjects: ..........");

    sendKeys(session, {"F1"});
    ASSERT_TRUE(waitForText(session, "Enter DRIVE letter or")) << paneText(session);
    EXPECT_EQ(paneRow(session, 23), blanks(29) + "press RETURN for default drive: .");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "Subjects on drive *:")) << paneText(session);
    // The heading alone does not show that drawing is over. Waiting for the empty name field too
    // makes sure the list and the prompt are both there.
    ASSERT_TRUE(waitForText(session, "subjects: ..........")) << paneText(session);
    const std::string listed = paneRow(session, 16);
    // Names are padded to eight characters before the extension, hence the blank after these
    // seven-letter names.
    EXPECT_NE(listed.find("GEOLOGY .SJT"), std::string::npos) << listed;
    EXPECT_NE(listed.find("history .sjt"), std::string::npos) << listed;
    EXPECT_EQ(paneRow(session, 13), times(80, "═"));
    EXPECT_EQ(paneRow(session, 17), times(80, "═"));
    EXPECT_EQ(paneRow(session, 22), blanks(20) + "»  Enter subject name or");

    sendText(session, "history");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "first page of Dates and kings")) << paneText(session);
    EXPECT_EQ(paneText(session).find("Subjects on drive"), std::string::npos) << paneText(session);

    sendKeys(session, {"F10"});
    // The exit is awaited first, because the terminal can be judged only once the viewer has given
    // it back.
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(terminalRestoreProblems(session), "");
}

}  // namespace
}  // namespace quorin::test
