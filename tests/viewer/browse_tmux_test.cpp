// The real viewer browsing a small AUTO subject in a real terminal emulator (tmux, 80x25).
#include <gtest/gtest.h>

#include <string>

#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "support/tmux.h"
#include "viewer/browse_support.h"

namespace quorin::test {
namespace {

// Both rows are the same on each page but for the number, so the first row alone tells a test
// which page is showing. Each choice pairs the key typed with the page it leads to.
PageOutline page(std::int16_t number, std::vector<PageChoice> choices) {
    PageOutline outline;
    outline.number = number;
    outline.rows = {{"This is page " + std::to_string(number)}, {"Press 2 or 3"}};
    outline.choices = std::move(choices);
    return outline;
}

// One session runs through all the steps, and each starts on the page the last one left: 1, then 2
// by choice, 2 again after the notice, 1 by F1, 3 by F4.
TEST(BrowseTmux, ChoiceNoticeBackGoToAndQuit) {
    TempFolder folder;
    const SubjectOutline outline{"Browsing in a terminal",
                           {page(1, {{'2', 2}, {'3', 3}}), page(2, {{'3', 3}}), page(3, {{'2', 2}})}};
    ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(outline)));

    TmuxSession session;
    ASSERT_TRUE(startViewer(session, folder.path)) << session.error;
    // The viewer draws in its own time, so the rows are read only once the page text has arrived.
    ASSERT_TRUE(waitForText(session, "This is page 1")) << paneText(session);
    EXPECT_EQ(paneRow(session, 1).substr(0, 5), " AUTO");
    EXPECT_NE(paneRow(session, 1).find("Browsing in a terminal"), std::string::npos);
    EXPECT_NE(paneRow(session, 1).find("Page:   1"), std::string::npos) << paneRow(session, 1);
    EXPECT_NE(paneRow(session, 24).find("[F1]-Prev page  [F2]-Prev menu"), std::string::npos);
    EXPECT_NE(paneRow(session, 24).find(test::responsePromptText()), std::string::npos) << paneRow(session, 24);
    EXPECT_EQ(paneRow(session, 25), "[F3]-Main menu  [F4]-Goto page               [F10]-Quit");

    sendText(session, "2");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "This is page 2")) << paneText(session);

    // Page 2 offers only the choice 3, so q is refused.
    sendText(session, "q");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "INVALID RESPONSE  ...Press [Esc]")) << paneText(session);
    sendKeys(session, {"Escape"});
    ASSERT_TRUE(waitForText(session, "[F3]-Main menu  [F4]-Goto page")) << paneText(session);
    EXPECT_NE(paneText(session).find("This is page 2"), std::string::npos);

    // F1 must lead to page 1, which also shows that the refused q added no step to the way back.
    sendKeys(session, {"F1"});
    ASSERT_TRUE(waitForText(session, "This is page 1")) << paneText(session);

    sendKeys(session, {"F4"});
    // Page 1 also has a choice 3 leading to page 3, so the 3 must wait for this prompt; typed
    // earlier, it could reach the same page without testing F4.
    ASSERT_TRUE(waitForText(session, "PAGE: ....")) << paneText(session);
    sendText(session, "3");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForText(session, "This is page 3")) << paneText(session);
    EXPECT_NE(paneRow(session, 1).find("Page:   3"), std::string::npos) << paneRow(session, 1);

    sendKeys(session, {"F10"});
    EXPECT_EQ(waitForExit(session), 0) << paneText(session);
    EXPECT_EQ(terminalRestoreProblems(session), "");
    EXPECT_EQ(paneText(session).find("This is page 3"), std::string::npos);  // the screen was cleared
}

}  // namespace
}  // namespace quorin::test
