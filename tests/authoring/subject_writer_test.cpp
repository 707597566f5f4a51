/*
 * Lays out page outlines as subject files and checks the resulting bytes, first through the record
 * accessors and then, for single edits, at exact offsets. An outline goes through layOutSubject to
 * an image and through imageBytes to a string; subjectBytes makes that trip in one call. The last
 * test hands strings to writeSubjectFile and expects failure from targets that can't take them.
 */
#include "authoring/subject_writer.h"

#include <gtest/gtest.h>

#include "subject/page_directory.h"

namespace quorin {
namespace {

// Record r of the written bytes, read back the way the viewer sees it.
SubjectRecord recordOf(const std::string& bytes, int r) {
    // Starts as zeros, so a record cut short by the end of the bytes reads as zero from there on.
    SubjectRecord record{};
    // Records count from 1: record 10 starts at byte 9 * 256 = 2304.
    std::size_t start = static_cast<std::size_t>(r - 1) * kRecordSize;
    for (std::size_t i = 0; i < kRecordSize && start + i < bytes.size(); ++i)
        record[i] = static_cast<std::uint8_t>(bytes[start + i]);
    return record;
}

std::string rowText(const SubjectRecord& record, int slot) {
    std::string_view text = textSlot(record, slot).text;
    // For a row of blanks find_last_not_of returns npos, and adding 1 wraps it to 0, which gives
    // an empty string.
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

TEST(SubjectWriter, LaysOutPagesAsChainsFromRecordTen) {
    // Three rows take two records, six take three and a page without rows still takes one, so the
    // pages occupy records 10 to 15. Page 9 and page -2 aren't in the outline; the layout stores
    // such numbers as given.
    SubjectOutline outline{"Sample", {}};
    outline.pages.push_back({.number = 1,
                          .rows = {{"one"}, {"two", 3}, {"three", -1}},
                          .choices = {{'a', 5}, {'B', -2}},
                          .defaultPage = 5,
                          .previousMenuPage = 9,
                          .responseRow = 20,
                          .responseColumn = 40});
    outline.pages.push_back({.number = 5, .rows = {{"r1"}, {"r2"}, {"r3"}, {"r4"}, {"r5"}, {"r6"}}});
    // An unlisted page gets a record but no directory entry, so the third entry below stays empty.
    outline.pages.push_back({.number = 7, .listed = false});
    std::vector<PagePlacement> placements;
    std::string bytes = imageBytes(layOutSubject(outline, &placements));

    ASSERT_EQ(bytes.size(), 15u * kRecordSize);
    EXPECT_EQ(std::string(title(recordOf(bytes, 1))), "Sample" + std::string(34, ' '));
    SubjectRecord directory = recordOf(bytes, 2);
    EXPECT_EQ(directoryEntry(directory, 1), (DirectoryEntry{1, 10}));
    EXPECT_EQ(directoryEntry(directory, 2), (DirectoryEntry{5, 12}));
    EXPECT_EQ(directoryEntry(directory, 3), DirectoryEntry{});

    SubjectRecord first = recordOf(bytes, 10);
    EXPECT_EQ(responseRow(first), 20);
    EXPECT_EQ(responseColumn(first), 40);
    EXPECT_EQ(defaultPage(first), 5);
    EXPECT_EQ(previousMenuPage(first), 9);
    EXPECT_EQ(choiceEntry(first, 1), (ChoiceEntry{'a', 5}));
    EXPECT_EQ(choiceEntry(first, 2), (ChoiceEntry{'B', -2}));
    EXPECT_EQ(choiceEntry(first, 3), ChoiceEntry{});
    EXPECT_EQ(rowText(first, 2), "one");
    EXPECT_EQ(rowText(first, 3), "two");
    EXPECT_EQ(textSlot(first, 3).skipCount, 3);
    EXPECT_EQ(continuationLink(first), 11);
    SubjectRecord second = recordOf(bytes, 11);
    // The third row opens the continuation at slot 1, because the first record has room for two.
    EXPECT_EQ(rowText(second, 1), "three");
    EXPECT_EQ(textSlot(second, 1).skipCount, -1);
    EXPECT_EQ(continuationLink(second), 0);

    // Page 5: two rows in its first record, three in the next, the last one alone.
    EXPECT_EQ(rowText(recordOf(bytes, 12), 3), "r2");
    EXPECT_EQ(continuationLink(recordOf(bytes, 12)), 13);
    EXPECT_EQ(rowText(recordOf(bytes, 13), 3), "r5");
    EXPECT_EQ(continuationLink(recordOf(bytes, 13)), 14);
    EXPECT_EQ(rowText(recordOf(bytes, 14), 1), "r6");
    EXPECT_EQ(continuationLink(recordOf(bytes, 14)), 0);

    // Placements follow the order of the outline and include the unlisted page.
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].firstRecord, 10);
    EXPECT_EQ(placements[0].lastRecord, 11);
    EXPECT_EQ(placements[1].firstRecord, 12);
    EXPECT_EQ(placements[1].lastRecord, 14);
    EXPECT_EQ(placements[2].firstRecord, 15);
    EXPECT_EQ(placements[2].lastRecord, 15);
}

TEST(SubjectWriter, DirectoryEntriesRunOnIntoTheNextDirectoryRecord) {
    SubjectOutline outline;
    // Without rows each page takes one record, so page n sits at record 9 + n. Entries are 4 bytes
    // long and 64 fill a record, which sends page 65 to the first entry of record 3. The cast is
    // needed because braces don't allow a narrowing conversion from int.
    for (int n = 1; n <= 66; ++n) outline.pages.push_back({.number = static_cast<std::int16_t>(n)});
    std::string bytes = subjectBytes(outline);
    EXPECT_EQ(directoryEntry(recordOf(bytes, 2), 64), (DirectoryEntry{64, 73}));
    EXPECT_EQ(directoryEntry(recordOf(bytes, 3), 1), (DirectoryEntry{65, 74}));
    EXPECT_EQ(directoryEntry(recordOf(bytes, 3), 2), (DirectoryEntry{66, 75}));
}

TEST(SubjectWriter, LowLevelEditsLandOnTheirBytes) {
    SubjectImage image;
    // Record 3 starts at byte 512 and the offset counts from 0, so -2 lands at byte 521, low byte
    // first, as FE FF.
    putInt16(image, 3, 9, -2);
    // The 8 counts directory records, which begin at file record 2, so this edit reaches record 9.
    // Entry 64 starts at 63 * 4 = 252 within it; 0x0102 is stored as 02 01 and -32768 as 00 80.
    putDirectoryEntry(image, 8, 64, 0x0102, -32768);
    std::string bytes = imageBytes(image);
    ASSERT_EQ(bytes.size(), 9u * kRecordSize);
    EXPECT_EQ(bytes.substr(2 * 256 + 9, 2), "\xFE\xFF");
    EXPECT_EQ(bytes.substr(8 * 256 + 252, 4), std::string("\x02\x01\x00\x80", 4));
    // truncatedTo works both ways: it cuts a longer string and fills a shorter one with zero
    // bytes.
    EXPECT_EQ(truncatedTo(bytes, 5), std::string(5, '\0'));
    EXPECT_EQ(truncatedTo("ab", 4), std::string("ab\0\0", 4));
}

// However short the file, a write the device refuses is a failure (a few bytes wait in a buffer
// until the file is closed).
TEST(SubjectWriter, WritingToAFullDeviceFails) {
    // The sizes run from a single byte to 1 MiB, so the refusal can show up during the write as
    // well as at the close.
    for (std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{10} * kRecordSize, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(writeSubjectFile("/dev/full", std::string(size, 'x')));
    }
    EXPECT_FALSE(writeSubjectFile("/nonexistent-folder/A.SJT", "x"));
}

}  // namespace
}  // namespace quorin
