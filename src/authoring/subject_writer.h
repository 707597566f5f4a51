// Writing subject files, for test fixtures and the authoring tool.
//
// Two levels. The low level edits an image of 256-byte records byte for byte, so odd files (wrong
// links, record-0 entries, negative numbers, truncated files) are easy to make. The layout level turns
// a title and a list of pages into a well-formed image: the pages laid out from record 10 in the order
// given (so the first page given is the one shown at opening), each page's rows in a chain of records
// (two rows in its first record, three in each continuation), and one directory entry per listed page
// in the same order, starting at directory record 1, entry 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "subject/subject_file.h"

namespace quorin {

// ---- Low level -------------------------------------------------------------------------------------

struct SubjectImage {
    std::vector<SubjectRecord> records;  // record r is records[r - 1]
};

// The record, the image grown with zero records up to it first. record >= 1.
SubjectRecord& recordAt(SubjectImage& image, int record);

void putInt16(SubjectImage& image, int record, int offset, std::int16_t value);
void putBytes(SubjectImage& image, int record, int offset, std::string_view bytes);
// Record 1 bytes 0-39: the title, padded with blanks to 40 (longer titles are cut).
void putTitle(SubjectImage& image, std::string_view title);
void putHeaderIntegers(SubjectImage& image, std::int16_t first, std::int16_t second);
// Entry 1 to 64 of directory record 1 to 8 (file record directoryRecord + 1).
void putDirectoryEntry(SubjectImage& image, int directoryRecord, int entry, std::int16_t pageNumber,
                       std::int16_t recordNumber);
void putPageHeader(SubjectImage& image, int record, std::int16_t responseRow, std::int16_t responseColumn,
                   std::int16_t defaultPage, std::int16_t previousMenuPage);
// Choice 1 to 20: key at byte 3c + 5, target at 3c + 6.
void putChoice(SubjectImage& image, int record, int choice, std::uint8_t key, std::int16_t targetPage);
// Slot 1 to 3: text padded with blanks to 80 (longer texts are cut), then the skip count.
void putTextSlot(SubjectImage& image, int record, int slot, std::string_view text,
                 std::int16_t skipCount = 0);
void putLink(SubjectImage& image, int record, std::int16_t nextRecord);

// The file's bytes: every record of the image, 256 bytes each.
std::string imageBytes(const SubjectImage& image);

// ---- Layout level ----------------------------------------------------------------------------------

struct PageRow {
    std::string text{};
    std::int16_t skipCount = 0;
};

struct PageChoice {
    std::uint8_t key = 0;
    std::int16_t targetPage = 0;
};

struct PageOutline {
    std::int16_t number = 1;
    std::vector<PageRow> rows{};
    std::vector<PageChoice> choices{};  // at most 20
    std::int16_t defaultPage = 0;
    std::int16_t previousMenuPage = 0;
    std::int16_t responseRow = 0;
    std::int16_t responseColumn = 0;
    bool listed = true;  // false: no directory entry for this page
};

struct SubjectOutline {
    std::string title{};
    std::vector<PageOutline> pages{};
};

// Where each page landed.
struct PagePlacement {
    std::int16_t number = 0;
    int firstRecord = 0;
    int lastRecord = 0;
};

SubjectImage layOutSubject(const SubjectOutline& outline, std::vector<PagePlacement>* placements = nullptr);
std::string subjectBytes(const SubjectOutline& outline);

// The first `length` bytes of `bytes` (zero bytes added when it holds fewer): odd file lengths.
std::string truncatedTo(std::string bytes, std::size_t length);

// Writes the bytes to a new or emptied file; false on any failure. (Only tests and the authoring tool
// write files; the viewer never does.)
[[nodiscard]] bool writeSubjectFile(const std::string& path, const std::string& bytes);

}  // namespace quorin
