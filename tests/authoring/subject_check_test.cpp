/*
 * Spoils a sound two-page subject in one way at a time and expects the checker to report that one
 * trouble, with the right page, severity and words. A subject starts as an outline, is laid out
 * into an image, may have its records edited, and reaches the checker as plain bytes. Another test
 * holds the verdict on response positions against what the viewer and the source compiler do with
 * the same positions. The remaining tests expect silence on sound subjects and pin the printed
 * form of findings on a title and an empty file.
 */
#include "authoring/subject_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "authoring/subject_writer.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

// Puts each finding on a line of its own and gives "" for none, so comparing the result with ""
// prints the unwanted findings when it fails.
std::string listed(const std::vector<CheckFinding>& findings) {
    std::string out;
    for (const CheckFinding& f : findings) out += formatFinding("F.SJT", f) + "\n";
    return out;
}

// Page 1 leads to page 2 and page 2 back to page 1: nothing to report. Each case below spoils it in
// one way, after the layout, through the writer's low level.
SubjectImage soundImage(const std::function<void(SubjectOutline&)>& change = {}) {
    // Each page has a single row, so page 1 takes record 10 and page 2 record 11. The edits in the
    // tests below address the pages by those record numbers, so a longer page here would shift
    // them.
    SubjectOutline outline{"Check", {}};
    outline.pages.push_back({.number = 1, .rows = {{"menu"}}, .choices = {{'a', 2}}});
    outline.pages.push_back({.number = 2, .rows = {{"two"}}, .defaultPage = 1});
    if (change) change(outline);
    return layOutSubject(outline);
}

TEST(SubjectCheck, ReportsEachTroubleWithItsPage) {
    struct Case {
        const char* name;
        SubjectImage image;
        // The number of the page at fault, or kTitleFinding when the trouble is in the title.
        int page;
        Severity severity;
        // A part of the expected message, which may stand anywhere in it.
        const char* message;
    };
    // Works at two levels: change alters the outline before the layout, so records and directory
    // follow from it, while edit overwrites the finished records and can make states the layout
    // would not.
    auto edited = [](const std::function<void(SubjectImage&)>& edit,
                     const std::function<void(SubjectOutline&)>& change = {}) {
        SubjectImage image = soundImage(change);
        edit(image);
        return image;
    };
    // In the putPageHeader calls the numbers after the record are the response row and column, the
    // default page and the previous-menu page. They are all written together, so a case that
    // spoils one must repeat the sound values of the others.
    const Case cases[] = {
        {"choice to a page not in the directory", edited([](SubjectImage& i) { putChoice(i, 10, 2, 'b', 9); }), 1,
         Severity::Error, "choice b leads to page 9, which is not in the directory"},
        {"choice without a destination", edited([](SubjectImage& i) { putChoice(i, 10, 2, 'b', -1); }), 1,
         Severity::Error, "choice b leads to no page (-1)"},
        {"default page not in the directory", edited([](SubjectImage& i) { putPageHeader(i, 11, 0, 0, 4, 0); }), 2,
         Severity::Error, "the default page leads to page 4"},
        {"page 1 missing from the directory",
         edited([](SubjectImage&) {},
                [](SubjectOutline& s) {
                    s.pages[0].listed = false;
                    // Page 2 defaults to page 1, which would be a second finding once page 1 has
                    // left the directory, so the default is cleared too.
                    s.pages[1].defaultPage = 0;
                }),
         1, Severity::Error, "page 1 is not in the directory"},
        {"page 1 not at record 10",
         edited(
             [](SubjectImage& i) {
                 // The layout puts the added page, also numbered 1, in record 12 as directory
                 // entry 3. These two entries turn record 10 into page 3 and leave record 12 as
                 // the only page 1. Choice b then leads to page 3, which would otherwise be
                 // reported as a page no choice reaches.
                 putDirectoryEntry(i, 1, 1, 3, 10);
                 putDirectoryEntry(i, 1, 3, 1, 12);
                 putChoice(i, 12, 2, 'b', 3);
             },
             [](SubjectOutline& s) {
                 s.pages.push_back({.number = 1, .rows = {{"other"}}, .choices = {{'a', 2}}});
             }),
         1, Severity::Warning, "page 1 is at record 12, while the page shown first is record 10"},
        {"page no choice reaches",
         edited([](SubjectImage&) {}, [](SubjectOutline& s) { s.pages.push_back({.number = 3, .rows = {{"alone"}}}); }), 3,
         Severity::Warning, "only F4 reaches it"},
        {"directory entry at record 0", edited([](SubjectImage& i) { putDirectoryEntry(i, 1, 3, 5, 0); }), 5,
         Severity::Error, "points at record 0"},
        {"directory entry at a negative record", edited([](SubjectImage& i) { putDirectoryEntry(i, 8, 64, 6, -3); }), 6,
         Severity::Error, "points at record -3"},
        {"response row off the screen", edited([](SubjectImage& i) { putPageHeader(i, 11, 26, 10, 1, 0); }), 2,
         Severity::Error, "(row 26, column 10) is off the screen"},
        {"response column 0", edited([](SubjectImage& i) { putPageHeader(i, 11, 5, 0, 1, 0); }), 2, Severity::Error,
         "is off the screen"},
        {"page that never ends", edited([](SubjectImage& i) {
             // A skip of -1 cancels the usual step to the next row. The three rows of record 12
             // therefore leave the row counter where it was, and the record's link to itself
             // repeats without the screen ever filling up.
             putLink(i, 11, 12);
             for (int slot = 1; slot <= 3; ++slot) putTextSlot(i, 12, slot, "again", -1);
             putLink(i, 12, 12);
         }),
         2, Severity::Error, "never ends"},
        {"row above the screen", edited([](SubjectImage& i) {
             // The skip of -4 outweighs the usual step of one, so "up" lands three rows higher
             // than "menu", the first row of the page.
             putTextSlot(i, 10, 2, "menu", -4);
             putTextSlot(i, 10, 3, "up");
         }),
         1, Severity::Error, "lands above the screen"},
        {"page that begins among the directory records",
         edited([](SubjectImage& i) { putDirectoryEntry(i, 1, 2, 2, 5); }), 2, Severity::Error, "begins at record 5"},
        {"duplicate page number", edited([](SubjectImage& i) { putDirectoryEntry(i, 1, 3, 2, 10); }), 2,
         Severity::Warning, "directory entry 3 lists the page again"},
        {"duplicate key", edited([](SubjectImage& i) { putChoice(i, 10, 2, 'a', 1); }), 1, Severity::Warning,
         "key a is a choice twice; choice 2 is never taken"},
        {"key that cannot be typed", edited([](SubjectImage& i) { putChoice(i, 10, 2, 200, 1); }), 1, Severity::Warning,
         "key byte 200, which cannot be typed"},
        {"previous-menu page not in the directory", edited([](SubjectImage& i) { putPageHeader(i, 11, 0, 0, 1, 8); }),
         2, Severity::Warning, "F2 shows page 1 instead"},
        {"link into the directory records", edited([](SubjectImage& i) { putLink(i, 11, 3); }), 2, Severity::Warning,
         "a link leads into record 3"},
        {"byte the screen acts on", edited([](SubjectImage& i) { putTextSlot(i, 11, 2, "a\x0c"); }), 2,
         Severity::Warning, "column 2 holds byte 12"},
        {"byte the screen acts on in the title", edited([](SubjectImage& i) { putBytes(i, 1, 0, "Hi\x0c"); }),
         kTitleFinding, Severity::Warning, "column 3 holds byte 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CheckFinding> findings = checkSubject(imageBytes(c.image));
        // Exactly one finding is allowed: a trouble reported twice, or an edit that upsets
        // something else as well, fails the case.
        ASSERT_EQ(findings.size(), 1u) << listed(findings);
        EXPECT_EQ(findings[0].page, c.page);
        EXPECT_EQ(findings[0].severity, c.severity);
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

// What check flags and build refuses about a response position is what the viewer does with it: an
// error exactly where the viewer faults on reaching the page (column 80 it draws in column 79).
TEST(SubjectCheck, ResponsePositionsAreJudgedAsTheViewerPlacesThem) {
    // The pairs lie on both sides of the limits, such as row 25 and row 26, or column 80 and
    // column 81. No expected result is listed, because the viewer's own run supplies it.
    const std::pair<std::int16_t, std::int16_t> positions[] = {{5, 80}, {25, 80}, {1, 1}, {25, 79}, {26, 1},
                                                               {5, 0},  {5, 81},  {-1, 5}, {0, 999}};
    for (const auto& [row, column] : positions) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        SubjectImage image = soundImage();
        putPageHeader(image, 11, row, column, 1, 0);
        test::TempFolder folder;
        test::writeFile(folder.file("AUTO.SJT"), imageBytes(image));
        // Typing a and Enter on page 1 leads to page 2, whose record 11 holds the position under
        // test.
        const bool viewerFaults = test::runJourney(folder.path, {"a", kEnter}).result.end == RunEnd::Fault;

        const std::string findings = listed(checkSubject(imageBytes(image)));
        // Comparing the two truth values catches both mistakes: an error where the viewer carries
        // on, and silence where it faults.
        EXPECT_EQ(findings.find("page 2: error: the response position") != std::string::npos, viewerFaults)
            << findings;
        if (row == 0) continue;  // the source says the standard prompt by leaving the line out
        // The same two pages as source text, so that the compiler judges the position too. It must
        // give no bytes exactly where the viewer faulted.
        const std::string source = "page 1\nchoice a -> 2\n|menu\npage 2\ndefault 1\nresponse " +
                                   std::to_string(row) + " " + std::to_string(column) + "\n|two\n";
        EXPECT_EQ(buildSubject(source).bytes.has_value(), !viewerFaults);
    }
}

TEST(SubjectCheck, FindsNothingInASoundSubject) {
    EXPECT_EQ(listed(checkSubject(imageBytes(soundImage()))), "");

    std::ifstream source(test::demoSourcePath(), std::ios::binary);
    ASSERT_TRUE(source) << "examples/demo.sjs is missing";
    std::stringstream text;
    text << source.rdbuf();
    CompiledSource demo = buildSubject(text.str());
    ASSERT_TRUE(demo.bytes.has_value());
    EXPECT_EQ(listed(checkSubject(*demo.bytes)), "");
}

TEST(SubjectCheck, TitleFindingsNameTheTitle) {
    SubjectImage image = soundImage();
    // Offset 0 of record 1 is the first character of the title, which the finding counts as column
    // 1.
    putBytes(image, 1, 0, "\x07");
    std::vector<CheckFinding> findings = checkSubject(imageBytes(image));
    ASSERT_EQ(findings.size(), 1u) << listed(findings);
    EXPECT_EQ(formatFinding("T.SJT", findings[0]),
              "T.SJT: title: warning: column 1 holds byte 7, which the screen acts on instead of showing a glyph");
}

TEST(SubjectCheck, AnEmptyFileLacksPageOne) {
    // With no bytes there is no directory to read, and the checker must still answer with this one
    // finding.
    std::vector<CheckFinding> findings = checkSubject("");
    ASSERT_EQ(findings.size(), 1u) << listed(findings);
    EXPECT_EQ(formatFinding("E.SJT", findings[0]),
              "E.SJT: page 1: error: page 1 is not in the directory: F3 and F2 halt the viewer");
}

}  // namespace
}  // namespace quorin
