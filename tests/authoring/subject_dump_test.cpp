#include "authoring/subject_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"
#include "subject/page_walk.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::Journey;
using test::TempFolder;
using test::operator+;

std::string diagnosticsOf(const CompiledSource& compiled) {
    std::string out;
    for (const SourceDiagnostic& d : compiled.diagnostics) out += formatDiagnostic("dump", d) + "\n";
    return out;
}

// What the viewer shows of a subject: the page shown at opening, then each listed page reached with
// F4, as screen text, attributes and how the run ended.
std::vector<std::string> viewsOf(const std::string& bytes, const std::vector<int>& pages) {
    TempFolder folder;
    test::writeFile(folder.file("AUTO.SJT"), bytes);
    auto view = [](const Journey& j) {
        return j.text() + attributeView(j.screen) + "end " + std::to_string(static_cast<int>(j.result.end)) +
               " beeps " + std::to_string(j.beeps);
    };
    std::vector<std::string> views{view(test::runJourney(folder.path, {}))};
    for (int page : pages)
        views.push_back(view(test::runJourney(folder.path, std::vector<std::string>{functionKey(4)} +
                                                               test::typed(std::to_string(page)) +
                                                               std::vector<std::string>{kEnter})));
    return views;
}

TEST(SubjectDump, DemoBuildDumpBuildGivesTheSameFile) {
    CompiledSource first = buildSubject(test::readFile(test::demoSourcePath()));
    ASSERT_TRUE(first.bytes.has_value()) << diagnosticsOf(first);
    SubjectDump dump = dumpSubject(*first.bytes);
    EXPECT_TRUE(dump.warnings.empty());
    EXPECT_EQ(dump.text.find("faithful"), std::string::npos);
    CompiledSource second = buildSubject(dump.text);
    ASSERT_TRUE(second.bytes.has_value()) << diagnosticsOf(second) << dump.text;
    EXPECT_EQ(*second.bytes, *first.bytes);
    EXPECT_EQ(dumpSubject(*second.bytes).text, dump.text);
}

// Rows of zero bytes that an author writes at the end of a page draw nothing, but those that begin a
// record keep that record in the page's chain: the dump must say them for the file to build again.
TEST(SubjectDump, ZeroRowsAnAuthorWroteBuildTheSameFileAgain) {
    const std::string zeros = "\\|\\x00*80\n";
    const std::string cases[] = {
        "|text\n" + zeros + zeros,                  // the third row opens record 11
        "|text\n" + zeros,                          // both rows in record 10
        zeros + zeros + zeros + zeros + zeros + zeros,  // records 10 and 11 full, one row in record 12
        "|a\n|b\n|c\n" + zeros + zeros + zeros,     // record 11 ends in zeros, record 12 all zeros
    };
    for (const std::string& rows : cases) {
        const std::string source = "title Zero rows\npage 1\n" + rows;
        SCOPED_TRACE(source);
        const CompiledSource first = buildSubject(source);
        ASSERT_TRUE(first.bytes.has_value()) << diagnosticsOf(first);
        const SubjectDump dump = dumpSubject(*first.bytes);
        const CompiledSource second = buildSubject(dump.text);
        ASSERT_TRUE(second.bytes.has_value()) << diagnosticsOf(second) << dump.text;
        EXPECT_EQ(*second.bytes, *first.bytes) << dump.text;
        EXPECT_EQ(dumpSubject(*second.bytes).text, dump.text);
    }
}

// Odd files made with the writer's low level. The dump of each builds, shows the same on every page,
// and building its own dump again changes nothing.
TEST(SubjectDump, OddFilesRoundTripAndShowTheSame) {
    auto sound = [](const std::function<void(SubjectImage&)>& edit) {
        SubjectOutline outline{"Odd", {}};
        outline.pages.push_back(
            {.number = 1, .rows = {{"menu row"}, {"second"}, {"third"}}, .choices = {{'a', 2}, {'b', 3}}});
        outline.pages.push_back({.number = 2, .rows = {{"page two"}}, .defaultPage = 1, .previousMenuPage = 1});
        outline.pages.push_back({.number = 3, .rows = {{"page three"}, {"more"}, {"and more"}, {"last"}}});
        SubjectImage image = layOutSubject(outline);
        edit(image);
        return imageBytes(image);
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> pages;
        const char* warning;  // "" when the dump should say nothing
    };
    const Case cases[] = {
        {"sound", sound([](SubjectImage&) {}), {1, 2, 3}, ""},
        {"empty file", "", {1}, ""},
        {"short file", truncatedTo(sound([](SubjectImage&) {}), 10 * kRecordSize + 100), {1, 2, 3}, ""},
        {"negative skips and zero-padded rows",
         sound([](SubjectImage& i) {
             putTextSlot(i, 10, 2, "AAAAAAAA", -1);  // the next row is drawn over this one
             putTextSlot(i, 10, 3, "BB");
             putBytes(i, 10, 166, std::string(78, '\0'));
         }),
         {1},
         ""},
        // Page 1 is records 10 and 11, page 2 record 12, page 3 records 13 and 14.
        {"link into the directory records",
         sound([](SubjectImage& i) {
             putLink(i, 13, 4);
             putTextSlot(i, 4, 2, "dir");
         }),
         {3},
         ""},
        {"odd directory",
         sound([](SubjectImage& i) {
             putDirectoryEntry(i, 1, 1, 1, 12);   // page 1 is page two's record; record 10 is shown only at opening
             putDirectoryEntry(i, 1, 4, -2, 11);  // a negative page number, at a continuation record
             putDirectoryEntry(i, 1, 5, 2, 10);   // a second entry for page 2, never used
             putDirectoryEntry(i, 1, 6, 7, 0);    // both fault when shown
             putDirectoryEntry(i, 1, 7, 8, -9);
             putDirectoryEntry(i, 2, 64, 4, 10);  // an alias of record 10, in the last entry of a later record
         }),
         {1, 2, 3, -2, 4, 7, 8},
         ""},
        {"page that never ends",
         sound([](SubjectImage& i) {
             putLink(i, 12, 15);
             putTextSlot(i, 15, 1, "round", -1);
             putTextSlot(i, 15, 2, "and", -1);
             putTextSlot(i, 15, 3, "round", -1);
             putLink(i, 15, 15);
         }),
         {2},
         "never ends"},
        {"skip count that wraps the row counter",
         sound([](SubjectImage& i) { putTextSlot(i, 10, 3, "second", 32767); }),
         {1},
         ""},
        {"response position off the screen",
         sound([](SubjectImage& i) { putPageHeader(i, 12, 30, 5, 1, 1); }),
         {2},
         ""},
        {"title, keys and bytes an author would not write",
         sound([](SubjectImage& i) {
             putBytes(i, 1, 0, std::string("\0\0Ti\x07tle\0", 9));
             putHeaderIntegers(i, 513, -1);
             putChoice(i, 10, 3, 'a', 3);  // a second a: never taken
             putChoice(i, 10, 4, 200, 3);  // cannot be typed
             putChoice(i, 10, 5, ' ', 0);  // a blank leading nowhere
             putTextSlot(i, 12, 2, "tab\there\rand a beep\x07");
         }),
         {1, 2},
         ""},
        // Zero rows at the end of a page still matter once text can land on their rows: page 3 gets
        // a last record of zeros (rows 8 to 10), which a dump must not leave out.
        {"line ends that carry text onto zero rows",
         sound([](SubjectImage& i) {
             putTextSlot(i, 13, 2, "A\n\n\n\n\nSPILL");  // row 3, then five line ends: row 8
             putLink(i, 14, 15);
             recordAt(i, 15);
         }),
         {3},
         ""},
        {"a title that clears the screen",
         sound([](SubjectImage& i) {
             putBytes(i, 1, 0, "Hi\x0c");  // the header's colours fill the screen
             putLink(i, 14, 15);           // and zero rows paint theirs back
             recordAt(i, 15);
         }),
         {3},
         ""},
        {"page that begins among the directory records",
         sound([](SubjectImage& i) { putDirectoryEntry(i, 1, 3, 3, 6); }),
         {3},
         "begins at record 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubjectDump dump = dumpSubject(c.bytes);
        std::string warnings;
        for (const std::string& w : dump.warnings) warnings += w + "\n";
        if (*c.warning)
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        else
            EXPECT_EQ(warnings, "");
        CompiledSource rebuilt = buildSubject(dump.text);
        ASSERT_TRUE(rebuilt.bytes.has_value()) << diagnosticsOf(rebuilt) << dump.text;
        EXPECT_EQ(viewsOf(*rebuilt.bytes, c.pages), viewsOf(c.bytes, c.pages)) << dump.text;
        CompiledSource again = buildSubject(dumpSubject(*rebuilt.bytes).text);
        ASSERT_TRUE(again.bytes.has_value()) << diagnosticsOf(again);
        EXPECT_EQ(*again.bytes, *rebuilt.bytes);
    }
}

// The dump follows the chain the way the display does: a link into record 1 keeps drawing record 1,
// since records 1 to 9 leave the next record alone, until the rows are full. Slot 1 of record 1 is the
// title and the header integers; slots 2 and 3 are bytes the header leaves unused.
TEST(SubjectDump, WritesTheRowsTheDisplayDraws) {
    SubjectOutline outline{"Rows", {}};
    outline.pages.push_back({.number = 1, .rows = {{"top"}, {"gap", 5}, {"after the gap"}, {"x"}, {"y"}}});
    SubjectImage image = layOutSubject(outline);
    putLink(image, 11, 1);
    putTextSlot(image, 1, 2, "two", 1);
    putTextSlot(image, 1, 3, "three");
    std::string text = dumpSubject(imageBytes(image)).text;
    // Text rows 11 to 20 are record 1 again and again, until "two" lands on row 20.
    const std::string titleRow = "\\|Rows" + std::string(36, ' ') + "\\x00*40\n";
    std::string expected = "\npage 1\n|top\n|gap\nskip 5\n|after the gap\n|x\n|y\n" + titleRow +
                           "|two\nskip 1\n|three\n" + titleRow + "|two\nskip 1\n|three\n" + titleRow + "|two\nskip 1\n";
    EXPECT_EQ(text.substr(text.find("\npage 1\n")), expected) << text;
    EXPECT_EQ(text.find("faithful"), std::string::npos) << text;
}

// A chain through every record a file can address, from record 10 on: each row keeps the counter, and
// the last record ends the chain or goes back to record 11 climbing a row a lap.
std::string chainThroughEveryRecord(int lastLink, std::int16_t lastSkip) {
    SubjectImage image;
    putTitle(image, "Every record");
    putDirectoryEntry(image, 1, 1, 1, kFirstPageRecord);
    for (int r = kFirstPageRecord; r <= kHighestRecord; ++r) {
        for (int slot = r == kFirstPageRecord ? 2 : 1; slot <= kSlotsPerRecord; ++slot)
            putTextSlot(image, r, slot, "r" + std::to_string(r), r == kHighestRecord && slot == 3 ? lastSkip : -1);
        putLink(image, r, static_cast<std::int16_t>(r < kHighestRecord ? r + 1 : lastLink));
    }
    return imageBytes(image);
}

// A dump is a source that builds again, so it holds no more rows than the records a file can address
// take: a file whose pages draw more is refused, naming the page that goes over, and nothing is written.
TEST(SubjectDump, PagesThatDrawMoreRowsThanAFileHoldsAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // "" when the dump is made
    };
    const std::string longest = chainThroughEveryRecord(0, -1);
    // Page 1 alone in record 10, page 2 the chain from record 11 on, filling every record left; a
    // page 3 inside that chain leaves page 2 one record short.
    SubjectImage split;
    for (int r = 1; r <= kHighestRecord; ++r) recordAt(split, r) = recordOfBytes(longest, r);
    putLink(split, kFirstPageRecord, 0);
    putDirectoryEntry(split, 1, 2, 2, kFirstPageRecord + 1);
    const std::string twoPages = imageBytes(split);
    putDirectoryEntry(split, 1, 3, 3, 20);
    const Case cases[] = {
        {"every record once, the most rows a file holds", longest, ""},
        {"every record 22 times, climbing a row a lap", chainThroughEveryRecord(11, 0), "page 1 draws more than 98273 rows"},
        {"a second page filling the records the first leaves", twoPages, ""},
        {"a third page that leaves the second no room", imageBytes(split), "page 2 draws more than 98267 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubjectDump dump = dumpSubject(c.bytes);
        if (*c.error == 0) {
            EXPECT_EQ(dump.error, "");
            const CompiledSource rebuilt = buildSubject(dump.text);
            EXPECT_TRUE(rebuilt.bytes.has_value()) << diagnosticsOf(rebuilt);
            continue;
        }
        EXPECT_NE(dump.error.find(c.error), std::string::npos) << dump.error;
        EXPECT_EQ(dump.text, "");
        EXPECT_TRUE(dump.warnings.empty());

        TempFolder folder;
        test::writeFile(folder.file("MANY.SJT"), c.bytes);
        for (const std::vector<std::string>& output : {std::vector<std::string>{}, {"-o", folder.file("many.sjs")}}) {
            const test::CapturedRun run = test::runSjtBinary(std::vector<std::string>{"dump", folder.file("MANY.SJT")} + output);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "sjt: cannot dump " + folder.file("MANY.SJT") + ": " + dump.error + "\n");
            EXPECT_EQ(run.out, "");
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file("many.sjs")));
    }
}

}  // namespace
}  // namespace quorin
