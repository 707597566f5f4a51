/*
 * Checks that the pages drawn by pageScreen and screenAfterKeys are the ones the viewer itself
 * shows for the same subject file. Where the viewer has to run, the bytes are written as AUTO.SJT
 * in a temporary folder, openPublished fills a PublishedSubject from them, and the drawn pages are
 * compared in text, attributes and cursor with a viewer run given the keys that lead there. Pages
 * of one subject are drawn through the same PublishedSubject, so anything one page leaves behind
 * for the next is tested as well. The remaining tests pin directory order, fault notices, notices
 * after keys and the refusal of unusable files.
 */
#include "publish/page_screens.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "publish/publish_fixtures.h"
#include "support/journey.h"
#include "support/shared_chains.h"
#include "viewer/navigator.h"

namespace quorin {
namespace {

using test::Journey;
using test::TempFolder;

// Two references, each the viewer's own code run on the file as AUTO.SJT and taken from the opening to
// the page with F4 and its number: the response loop left waiting for the next key (the page as the
// user sees it), and the whole program, whose screen at the end is the page followed by the program's
// ending (and a fault's notice).
void expectSameAsViewer(const std::string& bytes, const std::string& label) {
    TempFolder folder;
    test::writeFile(folder.file("AUTO.SJT"), bytes);
    PublishedSubject subject;
    // A failed ASSERT leaves only this helper, not the test that called it, so a loop over several
    // subjects still goes on to the next one.
    ASSERT_EQ(openPublished(folder.file("AUTO.SJT"), {}, subject).error, "");
    ASSERT_GT(subject.pages.size(), 1u);
    // When the opening faults the viewer ends there and reaches no other page: only the opening can
    // be compared (the others are drawn from where it stopped; see OpeningThatFaults).
    const bool openingStops = pageScreen(subject, 0).stopped;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        const PageRef& ref = subject.pages[i];
        // Both bounds are four characters long, "-999" and "9999". Page 10000 of the first odd
        // subject is therefore skipped here, although it is in the directory.
        if (ref.number < -999 || ref.number > 9999) continue;  // beyond what F4 can type
        if (openingStops && !ref.opening) continue;
        SCOPED_TRACE(label + ", page " + std::to_string(ref.number) + (ref.opening ? " (opening)" : ""));
        // The viewer starts on the opening, so that page needs no keys; another page is reached by
        // typing its number.
        const std::vector<std::string> keys =
            ref.opening ? std::vector<std::string>{} : test::keysToPage(ref.number);
        const PageScreen page = pageScreen(subject, i);

        Journey program = test::runJourney(folder.path, keys);
        EXPECT_EQ(page.stopped, program.result.end == RunEnd::Fault);
        // The whole program writes its ending below the page before its screen is taken. The same
        // ending is put on a copy of the drawn page, with the page's attribute carried over, so
        // that the two can be equal cell for cell.
        Console ended;
        ended.screen = page.screen;
        ended.attribute = page.attribute;
        closeConsole(ended);
        EXPECT_EQ(screenText(ended.screen), program.text());
        EXPECT_EQ(attributeView(ended.screen), attributeView(program.screen));
        // Text and attributes are compared first because their failures are readable; if both
        // agree and this one fails, what is left is the cursor.
        EXPECT_TRUE(ended.screen == program.screen) << "the cursor differs";

        // The response loop is still waiting for a key, so the page is compared as drawn, without
        // closeConsole. Only this reference gives the notice by itself.
        test::ViewerRun loop = test::runViewer(folder.path, keys);
        EXPECT_EQ(page.stopped, loop.stopped);
        EXPECT_EQ(page.stopNotice, loop.notice);
        EXPECT_EQ(screenText(page.screen), screenText(loop.screen));
        EXPECT_EQ(attributeView(page.screen), attributeView(loop.screen));
        EXPECT_TRUE(page.screen == loop.screen) << "the cursor differs";
    }
}

TEST(PageScreens, DemoPagesAreTheViewersScreens) {
    PublishedSubject subject;
    ASSERT_EQ(openPublished(test::demoSubjectPath(), {}, subject).error, "");
    EXPECT_EQ(subject.subjectName, "AUTO");
    std::string bytes;
    {
        // The demo is read as raw bytes because expectSameAsViewer writes its own copy. "rb" keeps
        // them unchanged, and the loop ends when fread returns 0.
        std::FILE* file = std::fopen(test::demoSubjectPath().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
        std::fclose(file);
    }
    expectSameAsViewer(bytes, "demo");
}

TEST(PageScreens, OddPagesAreTheViewersScreens) {
    for (const test::OddSubject& odd : test::oddSubjects()) expectSameAsViewer(odd.bytes, odd.name);
}

// The pages are drawn one after another on copies of one viewer state that share what each page's walk
// learnt: a page entering a chain that pages before it walked takes their walk up, which must change
// no cell and no bell, and neither must going on from such a page to another.
TEST(PageScreens, PagesSharingALongChainAreTheViewersScreens) {
    for (const test::SharedChainSubject& shared : test::sharedChainSubjects()) {
        expectSameAsViewer(shared.bytes, shared.name);
        TempFolder folder;
        test::writeFile(folder.file("AUTO.SJT"), shared.bytes);
        PublishedSubject subject;
        ASSERT_EQ(openPublished(folder.file("AUTO.SJT"), {}, subject).error, "");
        const PageScreen opening = pageScreen(subject, 0);
        for (std::size_t i = 0; i < subject.pages.size() && !opening.stopped; ++i) {
            SCOPED_TRACE(shared.name + ", bells of page " + std::to_string(subject.pages[i].number));
            const bool first = subject.pages[i].opening;
            const Journey program =
                test::runJourney(folder.path, first ? std::vector<std::string>{} : test::keysToPage(subject.pages[i].number));
            // The journey passes through the opening before F4, so its count holds the opening's
            // bells and the page's own. If the opening rang once and the page twice, the program
            // would have rung 3 times. For the opening itself nothing is added, or its bells would
            // count double.
            EXPECT_EQ(program.beeps, opening.beeps + (first ? 0 : pageScreen(subject, i).beeps));
        }
        for (std::int16_t from : {5, 12}) {
            SCOPED_TRACE(shared.name + ", page " + std::to_string(from) + " then page 3");
            // This starts on the page already drawn, so it gets only the keys to page 3. Pages 5
            // and 12 must be in every shared chain subject, since pageIndex gives -1 for a number
            // it does not find.
            const PageScreen after =
                screenAfterKeys(subject, static_cast<std::size_t>(pageIndex(subject, from)), test::keysToPage(3));
            // The viewer starts at the opening and needs both key lists in turn. The operator is
            // named in full because both operands are std types, so argument-dependent lookup
            // would not search the test namespace.
            const test::ViewerRun loop = test::runViewer(folder.path, test::operator+(test::keysToPage(from), test::keysToPage(3)));
            EXPECT_EQ(screenText(after.screen), screenText(loop.screen));
            EXPECT_TRUE(after.screen == loop.screen);
        }
    }
}

TEST(PageScreens, PagesInDirectoryOrderFirstEntryWinsAndFaultsReported) {
    TempFolder folder;
    test::writeFile(folder.file("odd.sjt"), test::oddSubjects()[0].bytes);
    PublishedSubject subject;
    ASSERT_EQ(openPublished(folder.file("odd.sjt"), {}, subject).error, "");
    EXPECT_EQ(subject.subjectName, "odd");
    EXPECT_EQ(subject.title.size(), 40u);

    std::vector<int> numbers;
    for (const PageRef& ref : subject.pages) numbers.push_back(ref.number);
    // Page 1 comes twice: index 0 is the opening, and index 1 is the directory's entry for the
    // same page. The rest keep the directory's order, which is not sorted: 21 follows 10000.
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, -5, 7, 8, 9, 11, 20, 22, 10000, 21, 12}));
    EXPECT_TRUE(subject.pages[0].opening);
    EXPECT_TRUE(isOpeningAgain(subject, 1));
    EXPECT_TRUE(pageScreen(subject, 0).screen == pageScreen(subject, 1).screen);  // so it can be left out
    EXPECT_FALSE(isOpeningAgain(subject, 2));

    struct Expect {
        std::int16_t number;
        const char* notice;  // "" when the page draws
    };
    for (const Expect& e : {Expect{7, ""}, Expect{9, ""}, Expect{20, "Illegal function call"},
                            Expect{21, "Bad record number"}, Expect{22, "Illegal function call"}}) {
        SCOPED_TRACE(e.number);
        long index = pageIndex(subject, e.number);
        // Checked before the cast, because -1 as a std::size_t would be an enormous index.
        ASSERT_GE(index, 0);
        PageScreen page = pageScreen(subject, static_cast<std::size_t>(index));
        // The first character of "" is 0, so page 7 must not have stopped, while page 20, with a
        // notice, must have.
        EXPECT_EQ(page.stopped, *e.notice != 0);
        EXPECT_EQ(page.stopNotice, e.notice);
    }
    EXPECT_EQ(pageIndex(subject, 99), -1);

    PageScreen seven = pageScreen(subject, static_cast<std::size_t>(pageIndex(subject, 7)));
    EXPECT_EQ(seven.menu.responseRow, 12);
    EXPECT_EQ(seven.menu.responseColumn, 40);
    // Screen columns count from 1 and substr from 0, so column 40 is index 39. The index is in
    // bytes, which fits as long as the cells before it are one byte each in the text.
    EXPECT_EQ(rowText(seven.screen, 12).substr(39, 1), ".");
    EXPECT_EQ(firstTextRow(seven.screen), "Answer here:");
}

TEST(PageScreens, OpeningThatFaultsStillGivesTheOtherPages) {
    TempFolder folder;
    test::writeFile(folder.file("broken.sjt"), test::oddSubjects()[1].bytes);
    PublishedSubject subject;
    ASSERT_EQ(openPublished(folder.file("broken.sjt"), {}, subject).error, "");
    PageScreen opening = pageScreen(subject, 0);
    EXPECT_TRUE(opening.stopped);
    EXPECT_EQ(opening.stopNotice, "Illegal function call");
    long two = pageIndex(subject, 2);
    ASSERT_GE(two, 0);
    PageScreen page = pageScreen(subject, static_cast<std::size_t>(two));
    EXPECT_FALSE(page.stopped);
    EXPECT_EQ(firstTextRow(page.screen), "a good page");
    // The choice read here is the one page 2 sets, key 1 to page 1, so its menu was filled in even
    // though the opening stopped.
    EXPECT_EQ(page.menu.choices[0], (ChoiceEntry{'1', 1}));
}

TEST(PageScreens, KeysOnAPageGiveTheViewersNotices) {
    TempFolder folder;
    test::writeFile(folder.file("AUTO.SJT"), test::oddSubjects()[0].bytes);
    PublishedSubject subject;
    ASSERT_EQ(openPublished(folder.file("AUTO.SJT"), {}, subject).error, "");
    const std::vector<std::vector<std::string>> scripts = {
        {"q", kEnter}, {"x", kEnter}, {"z", kEnter}, {functionKey(4), "4", "4", kEnter}, {"n", kEnter},
    };
    for (const auto& keys : scripts) {
        // Index 0 is the opening, where the viewer run below also begins, so both take the same
        // keys with none added to get there.
        PageScreen after = screenAfterKeys(subject, 0, keys);
        test::ViewerRun loop = test::runViewer(folder.path, keys);
        EXPECT_EQ(screenText(after.screen), screenText(loop.screen));
        EXPECT_TRUE(after.screen == loop.screen);
    }
    // Two screens could agree while neither shows a notice, so the invalid response and page 44,
    // typed as two 4s after F4, are also looked for by their text.
    EXPECT_NE(screenText(screenAfterKeys(subject, 0, {"q", kEnter}).screen).find(kInvalidResponseNotice),
              std::string::npos);
    EXPECT_NE(screenText(screenAfterKeys(subject, 0, {functionKey(4), "4", "4", kEnter}).screen)
                  .find(pageNotFoundNotice(44)),
              std::string::npos);
}

TEST(PageScreens, FilesThatAreNoSubjectAreRefusedByName) {
    TempFolder folder;
    test::writeFile(folder.file("short.sjt"), std::string(2304, 'x'));
    struct Case {
        std::string path;
        std::string error;
    };
    for (const Case& c : {Case{folder.file("missing.sjt"), "cannot read " + folder.file("missing.sjt") + ": No such file or directory"},
                          Case{folder.path, "cannot read " + folder.path + ": it is a folder"},
                          Case{folder.file("short.sjt"), folder.file("short.sjt") + " is not a subject file"}}) {
        PublishedSubject subject;
        // Only the beginning is compared, so a message may say more after the expected words, but
        // it must start with them, file name included.
        EXPECT_EQ(openPublished(c.path, {}, subject).error.substr(0, c.error.size()), c.error);
    }
}

}  // namespace
}  // namespace quorin
