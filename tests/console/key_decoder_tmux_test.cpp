// The real viewer in tmux with the function keys of terminals tmux does not speak itself (the FreeBSD
// console, Sun, 8-bit controls), sent in as raw bytes: F1-F4 and F10 act on a page as they do anywhere.
#include <gtest/gtest.h>

#include <string>

#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {
namespace {

PageOutline page(std::int16_t number, std::vector<PageChoice> choices, std::int16_t previousMenu = 0) {
    PageOutline outline;
    outline.number = number;
    outline.rows = {{"This is page " + std::to_string(number)}};
    outline.choices = std::move(choices);
    outline.previousMenuPage = previousMenu;
    return outline;
}

struct Family {
    const char* term;
    std::string f1, f2, f3, f4, f10;
};

TEST(KeyDecoderTmux, FunctionKeysOfOtherTerminalsActOnAPage) {
    const Family families[] = {
        {"cons25", "\x1b[M", "\x1b[N", "\x1b[O", "\x1b[P", "\x1b[V"},
        {"xterm-sun", "\x1b[224z", "\x1b[225z", "\x1b[226z", "\x1b[227z", "\x1b[233z"},
        {"xterm-8bit",
         "\x9b"
         "11~",
         "\x9b"
         "12~",
         "\x9b"
         "13~",
         "\x9b"
         "14~",
         "\x9b"
         "21~"},
        {"vt220-8bit", "\x8fP", "\x8fQ", "\x8fR", "\x8fS",
         "\x9b"
         "21~"},
    };
    TempFolder folder;
    // Page 3's previous menu is page 4, which nothing else leads to: F2 alone can show it.
    const SubjectOutline outline{"Keys of other terminals",
                                 {page(1, {{'2', 2}}), page(2, {{'3', 3}}), page(3, {}, 4), page(4, {})}};
    ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(outline)));

    for (const Family& family : families) {
        SCOPED_TRACE(family.term);
        TmuxSession session;
        ASSERT_TRUE(startViewer(session, folder.path, 80, 25, {std::string("TERM=") + family.term}))
            << session.error;
        ASSERT_TRUE(waitForText(session, "This is page 1")) << paneText(session);
        const auto choose = [&](const char* choice, const char* shows) {
            sendText(session, choice);
            sendKeys(session, {"Enter"});
            return waitForText(session, shows);
        };
        ASSERT_TRUE(choose("2", "This is page 2")) << paneText(session);
        ASSERT_TRUE(choose("3", "This is page 3")) << paneText(session);

        sendBytes(session, family.f1);  // previous page
        ASSERT_TRUE(waitForText(session, "This is page 2")) << paneText(session);
        ASSERT_TRUE(choose("3", "This is page 3")) << paneText(session);
        sendBytes(session, family.f2);  // previous menu
        ASSERT_TRUE(waitForText(session, "This is page 4")) << paneText(session);
        sendBytes(session, family.f3);  // main menu
        ASSERT_TRUE(waitForText(session, "This is page 1")) << paneText(session);
        sendBytes(session, family.f4);  // go to a page
        ASSERT_TRUE(waitForText(session, "PAGE: ....")) << paneText(session);
        ASSERT_TRUE(choose("3", "This is page 3")) << paneText(session);
        EXPECT_NE(paneRow(session, 1).find("Page:   3"), std::string::npos) << paneRow(session, 1);

        sendBytes(session, family.f10);  // quit
        EXPECT_EQ(waitForExit(session), 0) << paneText(session);
        EXPECT_EQ(terminalRestoreProblems(session), "");
    }
}

}  // namespace
}  // namespace quorin::test
