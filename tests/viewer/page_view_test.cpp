#include "viewer/page_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/screen_compare.h"
#include "viewer/browse_support.h"

namespace quorin {
namespace {

using test::Browse;
using test::openBytes;
using test::openOutline;

const std::string kTitle = "Care of the Garden";  // padded to 40 by the writer
const std::string kSeparator = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u2248";
    return s;
}();

// Shows `number` from record 10, as the navigator would after a lookup.
void showAs(Browse& browse, std::int16_t number) {
    browse.state.currentPage = number;
    browse.state.currentRecord = 10;
    showPage(browse.state);
}

SubjectOutline onePage(std::vector<PageRow> rows) {
    PageOutline page;
    page.number = 1;
    page.rows = std::move(rows);
    return SubjectOutline{kTitle, {page}};
}

TEST(PageNumber, FieldOfFourOrGrown) {
    const std::map<std::int16_t, std::string> cases = {
        {5, "   5"},      {-5, "  -5"},     {0, "   0"},        {9999, "9999"},        {-999, "-999"},
        {10000, "%10000"}, {-1000, "%-1000"}, {-32768, "%-32768"}, {32767, "%32767"},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(formatPageNumber(number), text);
    }
}

// Row 1 is one reverse-video band; a grown number spills its last characters onto row 2.
TEST(PageHeader, PageNumberFormsAndSpill) {
    struct Case {
        std::int16_t number;
        std::string columns71to80;
        std::string row2Start;  // the spilled characters, reverse video; the rest of row 2 stays blank
    };
    const Case cases[] = {
        {7, "Page:   7 ", ""},       {-5, "Page:  -5 ", ""},    {9999, "Page:9999 ", ""},
        {-999, "Page:-999 ", ""},    {10000, "Page:%1000", "0 "}, {-32768, "Page:%-327", "68 "},
    };
    auto browse = openOutline(onePage({{"first row"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        showAs(*browse, c.number);
        const std::string row1 = browse->row(1);
        EXPECT_EQ(row1.substr(0, 19), " AUTO" + std::string(14, ' '));
        EXPECT_EQ(row1.substr(19, 40), kTitle + std::string(40 - kTitle.size(), ' '));
        EXPECT_EQ(row1.substr(59, 11), std::string(11, ' '));
        EXPECT_EQ(row1.substr(70), c.columns71to80);
        EXPECT_EQ(attributeRow(browse->screen(), 1), std::string(80, 'R'));
        const std::size_t spill = c.row2Start.size();
        EXPECT_EQ(browse->row(2), c.row2Start + std::string(80 - spill, ' '));
        EXPECT_EQ(attributeRow(browse->screen(), 2), std::string(spill, 'R') + std::string(80 - spill, '.'));
        EXPECT_EQ(browse->line(3), "first row");
        EXPECT_EQ(browse->line(23), kSeparator);
    }
}

TEST(PageHeader, NameAsTypedAndBlankTitleStillABand) {
    auto browse = openOutline(SubjectOutline{"", {test::namedPage(1)}});
    browse->state.subjectName = "b:demo";
    drawPageFrame(browse->state);
    EXPECT_EQ(browse->line(1), " b:demo" + std::string(63, ' ') + "Page:   1");
    EXPECT_EQ(attributeRow(browse->screen(), 1), std::string(80, 'R'));
    EXPECT_EQ(attributeByte(browse->state.console.attribute), 7);
}

TEST(PageView, FramePromptsAndMenuOfAPage) {
    PageOutline page = test::namedPage(1);
    page.choices = {{'a', 2}, {' ', -3}, {0, 4}, {200, 5}};
    page.responseRow = -7;
    page.responseColumn = 300;
    page.defaultPage = -1;
    page.previousMenuPage = 12;
    auto browse = openOutline(SubjectOutline{kTitle, {page}});
    const ViewerState& state = browse->state;
    EXPECT_EQ(state.choices[0], (ChoiceEntry{'a', 2}));
    EXPECT_EQ(state.choices[1], (ChoiceEntry{' ', -3}));
    EXPECT_EQ(state.choices[2], (ChoiceEntry{0, 4}));
    EXPECT_EQ(state.choices[3], (ChoiceEntry{200, 5}));
    EXPECT_EQ(state.choices[19], (ChoiceEntry{0, 0}));
    EXPECT_EQ(state.responseRow, -7);
    EXPECT_EQ(state.responseColumn, 300);
    EXPECT_EQ(state.defaultPage, -1);
    EXPECT_EQ(state.previousMenuPage, 12);

    EXPECT_EQ(browse->line(2), "");
    EXPECT_EQ(browse->line(3), "This is page 1");
    EXPECT_EQ(browse->line(23), kSeparator);
    EXPECT_EQ(browse->line(24), "[F1]-Prev page  [F2]-Prev menu");
    EXPECT_EQ(browse->line(25), "[F3]-Main menu  [F4]-Goto page               [F10]-Quit");
    EXPECT_EQ(attributeRow(browse->screen(), 24), std::string(80, '.'));
    EXPECT_EQ(attributeByte(state.console.attribute), 7);
    EXPECT_EQ(cursorRow(state.console), 25);
    EXPECT_EQ(cursorColumn(state.console), 56);
}

TEST(PageView, RecordPastTheEndShowsAnEmptyPageWithNoMenu) {
    SubjectImage image = layOutSubject(SubjectOutline{kTitle, {test::namedPage(1)}});
    putDirectoryEntry(image, 1, 2, 6, 400);  // page 6 lies far past the end of the file
    auto browse = openBytes(imageBytes(image));
    browse->state.currentPage = 6;
    browse->state.currentRecord = 400;
    showPage(browse->state);
    for (int row = 2; row <= 22; ++row) EXPECT_EQ(browse->line(row), "") << "row " << row;
    EXPECT_EQ(browse->line(1), " AUTO              Care of the Garden" + std::string(33, ' ') + "Page:   6");
    for (const ChoiceEntry& choice : browse->state.choices) EXPECT_EQ(choice, (ChoiceEntry{0, 0}));
    EXPECT_EQ(browse->state.responseRow, 0);
    EXPECT_EQ(browse->state.previousMenuPage, 0);
    EXPECT_EQ(browse->line(24), "[F1]-Prev page  [F2]-Prev menu");
}

std::vector<PageRow> numberedRows(int count) {
    std::vector<PageRow> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({"row " + std::to_string(i)});
    return rows;
}

// Rows 2 to 23 as they should read: the rows named (screen row -> text), every other row of the text
// area empty, and the separator on row 23.
std::vector<std::string> textArea(const std::map<int, std::string>& lines) {
    std::vector<std::string> rows;
    for (int row = 2; row <= 22; ++row) {
        auto it = lines.find(row);
        rows.push_back(it == lines.end() ? "" : it->second);
    }
    rows.push_back(kSeparator);
    return rows;
}

TEST(PageText, SkipCountsAndContinuationRecords) {
    struct Case {
        const char* name;
        std::vector<PageRow> rows;
        std::map<int, std::string> expectedLines;  // screen row -> text; rows 2 to 22 not named are empty
        int lastRecordRead;
    };
    std::map<int, std::string> twenty;
    for (int i = 1; i <= 20; ++i) twenty[i + 2] = "row " + std::to_string(i);
    const Case cases[] = {
        {"skip 0, six continuation records", numberedRows(20), twenty, 16},
        {"seventh record read, nothing of it drawn", numberedRows(23), twenty, 17},
        {"skip 19 in the first slot", {{"only", 19}, {"never"}, {"never"}}, {{3, "only"}}, 10},
        {"skip -1 writes the next slot on the same row", {{"first", -1}, {"second"}, {"third"}},
         {{3, "second"}, {4, "third"}}, 11},
        {"skip 1 leaves a row empty", {{"first", 1}, {"second"}}, {{3, "first"}, {5, "second"}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browse = openOutline(onePage(c.rows));
        EXPECT_TRUE(test::screenRowsAre(browse->screen(), 2, textArea(c.expectedLines)));
        EXPECT_EQ(browse->state.currentRecord, c.lastRecordRead);
    }
}

// Skip -2 moves up a row each slot: onto row 2, then over the header, then above row 1, which the
// console refuses; a skip count that wraps the 16-bit counter negative ends the same way.
TEST(PageText, CounterAboveRowOneIsAFault) {
    struct Case {
        const char* name;
        std::vector<PageRow> rows;
        std::string row1Start;
        std::string row2;
    };
    const Case cases[] = {
        {"skip -2", {{"a", -2}, {"b", -2}, {"c", -2}, {"d"}}, "c ", "b"},
        {"skip 32767 wraps", {{"a", 32767}, {"b"}}, " AUTO", ""},
        {"skip -32768 goes far above", {{"a", -32768}, {"b"}}, " AUTO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(onePage(c.rows))));
        test::Journey journey = test::runJourney(folder.path, {});
        EXPECT_EQ(journey.result.end, RunEnd::Fault);
        const std::string text = journey.text();
        EXPECT_NE(text.find("Illegal function call"), std::string::npos) << text;
        EXPECT_EQ(journey.row(1).substr(0, c.row1Start.size()), c.row1Start);
        EXPECT_EQ(journey.row(2).substr(0, c.row2.size()), c.row2);
    }
}

// Builds a page at record 10 whose chain is given record by record: each record's three slots (the
// first record's slot 1 is its page header and not used) and its link.
struct ChainRecord {
    int record;
    std::vector<PageRow> slots;  // slots from the record's first text slot
    std::int16_t link;
};

std::string chainSubject(const std::vector<ChainRecord>& chain) {
    SubjectImage image = layOutSubject(SubjectOutline{kTitle, {test::namedPage(1)}});
    for (const ChainRecord& r : chain) {
        int slot = r.record == 10 ? 2 : 1;
        for (const PageRow& row : r.slots) putTextSlot(image, r.record, slot++, row.text, row.skipCount);
        putLink(image, r.record, r.link);
    }
    return imageBytes(image);
}

TEST(PageText, ChainsThatComeBack) {
    struct Case {
        const char* name;
        std::vector<ChainRecord> chain;
        std::map<int, std::string> expectedLines;
    };
    std::map<int, std::string> cycleOfSix = {{3, "p1"}, {4, "p2"}};
    std::map<int, std::string> ninesRepeated = {{3, "p1"}, {4, "p2"}};
    for (int row = 5; row <= 22; ++row) {
        cycleOfSix[row] = std::string(1, static_cast<char>('a' + (row - 5) % 6));
        ninesRepeated[row] = "n" + std::to_string((row - 5) % 3 + 1);
    }
    const Case cases[] = {
        {"cycle with skip 0 ends past row 20",
         {{10, {{"p1"}, {"p2"}}, 11}, {11, {{"a"}, {"b"}, {"c"}}, 12}, {12, {{"d"}, {"e"}, {"f"}}, 11}},
         cycleOfSix},
        {"link to record 9 draws it again and again",
         {{10, {{"p1"}, {"p2"}}, 9}, {9, {{"n1"}, {"n2"}, {"n3"}}, 0}}, ninesRepeated},
        // The never-ending ones: the display stops when the chain comes back with the counter where it
        // was, keeping what it drew.
        {"self cycle with skip -1",
         {{10, {{"p1"}, {"p2"}}, 11}, {11, {{"a", -1}, {"b", -1}, {"c", -1}}, 11}},
         {{3, "p1"}, {4, "p2"}, {5, "c"}}},
        {"two records whose skips cancel",
         {{10, {{"p1"}, {"p2"}}, 11}, {11, {{"a", 1}, {"b", -2}, {"c", -1}}, 12},
          {12, {{"d", -2}, {"e", -2}, {"f"}}, 11}},
         {{3, "p1"}, {4, "f"}, {5, "e"}, {6, "d"}, {7, "b"}}},
        {"record 9 with skip -1",
         {{10, {{"p1"}, {"p2"}}, 9}, {9, {{"n1", -1}, {"n2", -1}, {"n3", -1}}, 0}},
         {{3, "p1"}, {4, "p2"}, {5, "n3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browse = openBytes(chainSubject(c.chain));
        std::vector<std::string> rows = textArea(c.expectedLines);
        rows.push_back("[F1]-Prev page  [F2]-Prev menu");
        EXPECT_TRUE(test::screenRowsAre(browse->screen(), 2, rows));
    }
}

// Page 1 (record 10) goes round record 11 with skip -1 until the chain comes back unchanged; page 2
// (record 20) comes to record 11 with the same counter. What one page's walk remembered must not cut
// the next page short, also when the walks' stamps run out and start again.
TEST(PageText, AWalkRemembersOnlyItsOwnPage) {
    SubjectImage image = layOutSubject(SubjectOutline{kTitle, {test::namedPage(1)}});
    putDirectoryEntry(image, 1, 2, 2, 20);
    putTextSlot(image, 10, 2, "p1");
    putTextSlot(image, 10, 3, "p2");
    putLink(image, 10, 11);
    putTextSlot(image, 11, 1, "a", -1);
    putTextSlot(image, 11, 2, "b", -1);
    putTextSlot(image, 11, 3, "c", -1);
    putLink(image, 11, 11);
    putTextSlot(image, 20, 2, "q1");
    putTextSlot(image, 20, 3, "q2");
    putLink(image, 20, 11);
    const std::string bytes = imageBytes(image);
    auto showPageTwo = [](Browse& browse) {
        browse.state.currentPage = 2;
        browse.state.currentRecord = 20;
        showPage(browse.state);
    };

    auto fresh = openBytes(bytes);
    showPageTwo(*fresh);
    EXPECT_TRUE(test::screenRowsAre(fresh->screen(), 3, {"q1", "q2", "c", ""}));
    EXPECT_EQ(fresh->state.currentRecord, 11);

    auto again = openBytes(bytes);  // page 1 is on screen: its walk went round record 11
    EXPECT_TRUE(test::screenRowsAre(again->screen(), 3, {"p1", "p2", "c", ""}));
    showPageTwo(*again);
    EXPECT_TRUE(test::sameScreen(again->screen(), fresh->screen()));

    auto wrapped = openBytes(bytes);  // page 1's walk had the first stamp; the next one goes round to it
    wrapped->state.pageText.walk.memory.walk = UINT32_MAX;
    showPageTwo(*wrapped);
    EXPECT_TRUE(test::sameScreen(wrapped->screen(), fresh->screen()));
}

// A long cycle is walked from what the first lap learnt: the screen, and the record numbers left
// behind, are those of reading every record of every lap.
TEST(PageText, ACycleOfManyLapsEndsWhereReadingEveryLapWould) {
    SubjectImage image = layOutSubject(SubjectOutline{kTitle, {test::namedPage(1)}});
    putTextSlot(image, 10, 2, "start", -1);
    putTextSlot(image, 10, 3, "first lap", -1);
    putLink(image, 10, 11);
    putTextSlot(image, 11, 1, "a", -1);
    putTextSlot(image, 11, 2, "b", -1);
    putTextSlot(image, 11, 3, "c", -1);
    putLink(image, 11, 12);
    putTextSlot(image, 12, 1, "d", -1);
    putTextSlot(image, 12, 2, "e", -1);
    putTextSlot(image, 12, 3, "f");  // one row down a lap
    putLink(image, 12, 11);
    auto browse = openBytes(imageBytes(image));
    std::vector<std::string> rows(20, "f");  // lap n ends on text row n with f
    EXPECT_TRUE(test::screenRowsAre(browse->screen(), 3, rows));
    // After lap 20 the counter is 21: record 11 is read once more and draws nothing.
    EXPECT_EQ(browse->state.currentRecord, 11);
    EXPECT_EQ(browse->state.nextRecord, 12);
    EXPECT_EQ(continuationLink(browse->state.subjectFile.buffer), 12);
    EXPECT_EQ(textSlot(browse->state.subjectFile.buffer, 1).text.substr(0, 1), "a");
}

TEST(HistoryRing, PushesWrapAfterFifty) {
    auto browse = openOutline(onePage({{"x"}}));
    const HistoryRing& history = browse->state.history;
    EXPECT_EQ(history.position, 1);
    EXPECT_EQ(history.slots[0], 1);
    for (std::int16_t page = 2; page <= 50; ++page) showAs(*browse, page);
    EXPECT_EQ(history.position, 50);
    EXPECT_EQ(history.slots[49], 50);
    showAs(*browse, -51);
    EXPECT_EQ(history.position, 1);
    EXPECT_EQ(history.slots[0], -51);
    EXPECT_EQ(history.slots[1], 2);
}

}  // namespace
}  // namespace quorin
