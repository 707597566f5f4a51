#include "subject/page_directory.h"

#include <gtest/gtest.h>

#include "app/viewer_state.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;

// A state whose directory was loaded from the given file bytes.
struct Loaded {
    TempFolder folder;
    ViewerState state;
    explicit Loaded(const std::string& bytes) {
        test::writeFile(folder.file("D.SJT"), bytes);
        state.workingFolder = folder.path;
        EXPECT_TRUE(openSubjectFile(state, "D"));
        loadDirectory(state);
    }
    ~Loaded() { closeSubjectFile(state); }
    // Looks `page` up from a known record; gives the status and the record it left.
    std::pair<LookupStatus, std::int16_t> lookUp(std::int16_t page) {
        state.currentPage = page;
        state.currentRecord = 4242;
        lookupPage(state);
        EXPECT_EQ(state.currentPage, page);
        return {state.lookupStatus, state.currentRecord};
    }
};

constexpr auto Found = LookupStatus::Found;
constexpr auto NotFound = LookupStatus::NotFound;

TEST(LoadDirectory, CellsHoldEveryEntryExactlyAsStored) {
    SubjectImage image;
    putDirectoryEntry(image, 1, 1, 5, 20);
    putDirectoryEntry(image, 1, 64, -1, -2);
    putDirectoryEntry(image, 2, 1, 0, 33);  // page 0 with a record: kept as it is
    putDirectoryEntry(image, 8, 64, 32767, -32768);
    putLink(image, 10, 77);  // a page record after the directory must not leak into it
    Loaded loaded(imageBytes(image));

    const PageDirectory& directory = loaded.state.directory;
    for (int d = 1; d <= 8; ++d) {
        for (int e = 1; e <= 64; ++e) {
            DirectoryEntry expected{};
            if (d == 1 && e == 1) expected = {5, 20};
            if (d == 1 && e == 64) expected = {-1, -2};
            if (d == 2 && e == 1) expected = {0, 33};
            if (d == 8 && e == 64) expected = {32767, -32768};
            ASSERT_EQ(directory.cells[d - 1][e - 1], expected) << "record " << d << " entry " << e;
        }
    }
    EXPECT_EQ(loaded.state.currentRecord, 9);
    EXPECT_EQ(loaded.state.nextRecord, 0);  // directory reads never touch it
}

TEST(LoadDirectory, FilesTooShortForTheirDirectoryGiveEmptyCells) {
    SubjectImage image;
    for (int d = 1; d <= 8; ++d)
        for (int e = 1; e <= 64; ++e) putDirectoryEntry(image, d, e, static_cast<std::int16_t>(d * 100 + e), 10);
    std::string full = imageBytes(image);
    for (std::size_t length : {std::size_t{0}, std::size_t{256}, std::size_t{256 + 6}, std::size_t{5 * 256 + 1}}) {
        SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
        Loaded loaded(truncatedTo(full, length));
        std::size_t present = length > 256 ? length - 256 : 0;  // bytes of the directory in the file
        for (int d = 1; d <= 8; ++d) {
            for (int e = 1; e <= 64; ++e) {
                std::size_t end = (d - 1) * 256 + 4 * e;  // an entry is whole when its last byte is there
                const DirectoryEntry& cell = loaded.state.directory.cells[d - 1][e - 1];
                if (end <= present) {
                    ASSERT_EQ(cell, (DirectoryEntry{static_cast<std::int16_t>(d * 100 + e), 10}));
                } else if (end - 2 >= present) {
                    ASSERT_EQ(cell.recordNumber, 0) << "record " << d << " entry " << e;
                }
            }
        }
        if (length <= 256) {
            EXPECT_EQ(loaded.lookUp(101), std::make_pair(NotFound, std::int16_t{4242}));
        }
    }
}

TEST(LookupPage, ScansAllCellsInFileOrderAndTakesTheFirstMatch) {
    SubjectImage image;
    putDirectoryEntry(image, 1, 64, 7, 30);   // last entry of record 1 ...
    putDirectoryEntry(image, 2, 1, 7, 40);    // ... comes before the first of record 2
    putDirectoryEntry(image, 1, 10, 3, 50);
    putDirectoryEntry(image, 1, 2, 3, 60);    // an earlier entry of the same record wins
    putDirectoryEntry(image, 8, 64, 9, 70);   // behind 511 cells, most of them empty
    putDirectoryEntry(image, 3, 5, -4, 80);
    putDirectoryEntry(image, 4, 4, -32768, 81);
    putDirectoryEntry(image, 5, 5, 11, 0);    // found; reading record 0 is the reader's fault
    putDirectoryEntry(image, 6, 6, 12, -3);
    Loaded loaded(imageBytes(image));

    struct Case { std::int16_t page; LookupStatus status; std::int16_t record; };
    for (Case c : {Case{7, Found, 30}, Case{3, Found, 60}, Case{9, Found, 70}, Case{-4, Found, 80},
                   Case{-32768, Found, 81}, Case{11, Found, 0}, Case{12, Found, -3},
                   Case{1, NotFound, 4242}, Case{4, NotFound, 4242}, Case{-1, NotFound, 4242},
                   Case{32767, NotFound, 4242}, Case{0, NotFound, 4242}}) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        EXPECT_EQ(loaded.lookUp(c.page), std::make_pair(c.status, c.record));
    }
}

TEST(LookupPage, PageZeroIsNeverFoundEvenInAnEmptyDirectory) {
    Loaded loaded("");
    EXPECT_EQ(loaded.lookUp(0), std::make_pair(NotFound, std::int16_t{4242}));
    EXPECT_EQ(loaded.lookUp(1), std::make_pair(NotFound, std::int16_t{4242}));
}

}  // namespace
}  // namespace quorin
