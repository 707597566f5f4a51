// Subject files: 256-byte records numbered from 1. Record 1 the header, records 2 to 9 the page
// directory, records 10 and up the pages as chains linked through continuationLink.
// Every integer is 16-bit two's complement, little-endian, not aligned.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/fault.h"

namespace quorin {

struct ViewerState;

constexpr int kRecordSize = 256;
constexpr int kTitleWidth = 40;
constexpr int kTextWidth = 80;
constexpr int kChoiceCount = 20;
constexpr int kFirstPageRecord = 10;  // the page shown when a subject opens
constexpr int kTextRows = 20;         // a page's text rows; text row n is screen row n + 2

using SubjectRecord = std::array<std::uint8_t, kRecordSize>;

// Where each field lies in its record: the one layout that reading and writing a file share.
constexpr int kTitleOffset = 0;
constexpr int kHeaderInteger1Offset = 40;
constexpr int kHeaderInteger2Offset = 42;
constexpr int kResponseRowOffset = 0;
constexpr int kResponseColumnOffset = 2;
constexpr int kDefaultPageOffset = 4;
constexpr int kPreviousMenuPageOffset = 6;
constexpr int kLinkOffset = 254;
constexpr int kSlotSize = 82;  // the text, then its skip count
constexpr int kSlotsPerRecord = 3;
// Slot 1 of a page's first record holds the page header, so its text starts at slot 2.
constexpr int kFirstRecordFirstSlot = 2;
constexpr int entryPageOffset(int entry) { return 4 * (entry - 1); }            // entry 1 to 64
constexpr int entryRecordOffset(int entry) { return entryPageOffset(entry) + 2; }
constexpr int choiceKeyOffset(int choice) { return 3 * choice + 5; }             // choice 1 to 20
constexpr int choiceTargetOffset(int choice) { return choiceKeyOffset(choice) + 1; }
constexpr int slotTextOffset(int slot) { return kSlotSize * (slot - 1); }       // slot 1 to 3
constexpr int slotSkipOffset(int slot) { return slotTextOffset(slot) + kTextWidth; }

// A page's rows in chain order, as a writer lays them out: row 0 and 1 in its first record, then
// three in each further record.
struct RowSlot {
    int record = 0;  // counted from the page's first record, 0
    int slot = 0;    // 1 to 3
};
constexpr RowSlot rowSlot(int row) {
    const int firstRecordRows = kSlotsPerRecord - kFirstRecordFirstSlot + 1;
    if (row < firstRecordRows) return {0, kFirstRecordFirstSlot + row};
    return {(row - firstRecordRows) / kSlotsPerRecord + 1, (row - firstRecordRows) % kSlotsPerRecord + 1};
}
// The records a page of `rows` rows takes, at least its first; and the most rows `records` hold.
constexpr int recordsForRows(int rows) { return rows == 0 ? 1 : rowSlot(rows - 1).record + 1; }
constexpr int rowsInRecords(int records) {
    return records < 1 ? 0 : kSlotsPerRecord - kFirstRecordFirstSlot + 1 + kSlotsPerRecord * (records - 1);
}
static_assert(recordsForRows(rowsInRecords(7)) == 7 && recordsForRows(rowsInRecords(7) + 1) == 8);

struct SubjectFile {
    int fd = -1;  // -1: closed
    SubjectRecord buffer{};
};

struct DirectoryEntry {
    std::int16_t pageNumber = 0;
    std::int16_t recordNumber = 0;
    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

struct ChoiceEntry {
    std::uint8_t key = 0;
    std::int16_t targetPage = 0;
    friend bool operator==(const ChoiceEntry&, const ChoiceEntry&) = default;
};

struct TextSlot {
    std::string_view text;  // 80 bytes inside the buffer
    std::int16_t skipCount = 0;
};

// Views: pure decodings of the buffer.
std::int16_t int16At(const SubjectRecord& record, int offset);
std::string_view title(const SubjectRecord& record);
std::int16_t headerInteger1(const SubjectRecord& record);
std::int16_t headerInteger2(const SubjectRecord& record);
DirectoryEntry directoryEntry(const SubjectRecord& record, int entry);  // entry 1 to 64
std::int16_t responseRow(const SubjectRecord& record);
std::int16_t responseColumn(const SubjectRecord& record);
std::int16_t defaultPage(const SubjectRecord& record);
std::int16_t previousMenuPage(const SubjectRecord& record);
ChoiceEntry choiceEntry(const SubjectRecord& record, int choice);  // choice 1 to 20
TextSlot textSlot(const SubjectRecord& record, int slot);           // slot 1 to 3
std::int16_t continuationLink(const SubjectRecord& record);

std::string subjectFileName(const std::string& subjectName);
// Both look the name up in state.workingFolder (a drive prefix names a folder inside it).
[[nodiscard]] bool subjectExists(const ViewerState& state, const std::string& subjectName);
[[nodiscard]] bool openSubjectFile(ViewerState& state, const std::string& subjectName);
void closeSubjectFile(ViewerState& state);
// Reads record state.currentRecord into the buffer with one positioned read; what lies past the end
// of the file reads as zero bytes. Sets nextRecord for records above 9 only. Faults: record 0 "Bad
// record number", a negative one "Illegal function call", a failed read as faultForReadError says.
void readRecord(ViewerState& state);
// The fault a failed read (its errno) ends the run with: a device or medium that is gone is a drive
// that is not ready, anything else a media error.
Fault faultForReadError(int error);

}  // namespace quorin
