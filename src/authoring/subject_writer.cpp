/*
 * Builds a subject file in memory as numbered 256-byte records, then turns them into bytes and
 * writes them out. The layout step goes through the same put functions that a test can call
 * directly, and these reach the image through one accessor that grows it on demand. Nothing
 * touches the disk until the finished bytes are handed to the file writer, so an image can be
 * altered or its bytes cut short in between.
 */
#include "authoring/subject_writer.h"

#include <algorithm>
#include <fstream>

#include "subject/page_directory.h"

namespace quorin {

namespace {


std::string paddedTo(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

}  // namespace

// Growing the vector may move its records, so a returned reference holds only until the next call
// that grows the image.
SubjectRecord& recordAt(SubjectImage& image, int record) {
    if (image.records.size() < static_cast<std::size_t>(record)) image.records.resize(record, SubjectRecord{});
    return image.records[record - 1];
}

// Stored low byte first. Going through the unsigned type keeps the bit pattern of negatives: -2 is
// 0xFFFE and is stored as FE FF.
void putInt16(SubjectImage& image, int record, int offset, std::int16_t value) {
    SubjectRecord& bytes = recordAt(image, record);
    auto bits = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

// The caller keeps offset plus length within the record, as the copy checks no bounds.
void putBytes(SubjectImage& image, int record, int offset, std::string_view bytes) {
    SubjectRecord& target = recordAt(image, record);
    std::copy(bytes.begin(), bytes.end(), target.begin() + offset);
}

void putTitle(SubjectImage& image, std::string_view title) {
    putBytes(image, 1, kTitleOffset, paddedTo(title, kTitleWidth));
}

void putHeaderIntegers(SubjectImage& image, std::int16_t first, std::int16_t second) {
    putInt16(image, 1, kHeaderInteger1Offset, first);
    putInt16(image, 1, kHeaderInteger2Offset, second);
}

// Directory record 8 is file record 9, the last one before the pages.
void putDirectoryEntry(SubjectImage& image, int directoryRecord, int entry, std::int16_t pageNumber,
                       std::int16_t recordNumber) {
    putInt16(image, directoryRecord + 1, entryPageOffset(entry), pageNumber);
    putInt16(image, directoryRecord + 1, entryRecordOffset(entry), recordNumber);
}

void putPageHeader(SubjectImage& image, int record, std::int16_t responseRow, std::int16_t responseColumn,
                   std::int16_t defaultPage, std::int16_t previousMenuPage) {
    putInt16(image, record, kResponseRowOffset, responseRow);
    putInt16(image, record, kResponseColumnOffset, responseColumn);
    putInt16(image, record, kDefaultPageOffset, defaultPage);
    putInt16(image, record, kPreviousMenuPageOffset, previousMenuPage);
}

void putChoice(SubjectImage& image, int record, int choice, std::uint8_t key, std::int16_t targetPage) {
    recordAt(image, record)[choiceKeyOffset(choice)] = key;
    putInt16(image, record, choiceTargetOffset(choice), targetPage);
}

// The padding overwrites the whole slot, so a shorter text leaves nothing of a longer one before
// it.
void putTextSlot(SubjectImage& image, int record, int slot, std::string_view text, std::int16_t skipCount) {
    putBytes(image, record, slotTextOffset(slot), paddedTo(text, kTextWidth));
    putInt16(image, record, slotSkipOffset(slot), skipCount);
}

void putLink(SubjectImage& image, int record, std::int16_t nextRecord) { putInt16(image, record, kLinkOffset, nextRecord); }

std::string imageBytes(const SubjectImage& image) {
    std::string bytes;
    bytes.reserve(image.records.size() * kRecordSize);
    for (const SubjectRecord& record : image.records) bytes.append(record.begin(), record.end());
    return bytes;
}

SubjectImage layOutSubject(const SubjectOutline& outline, std::vector<PagePlacement>* placements) {
    SubjectImage image;
    putTitle(image, outline.title);
    recordAt(image, kFirstPageRecord - 1);  // the directory is there even when it lists nothing

    int nextFree = kFirstPageRecord;
    int entryIndex = 0;  // 0 to 511 over the eight directory records
    for (const PageOutline& page : outline.pages) {
        int first = nextFree;
        putPageHeader(image, first, page.responseRow, page.responseColumn, page.defaultPage,
                      page.previousMenuPage);
        // Choices past the limit are dropped without notice. Choices are numbered from 1, hence
        // the + 1.
        for (std::size_t c = 0; c < page.choices.size() && c < kChoiceCount; ++c)
            putChoice(image, first, static_cast<int>(c) + 1, page.choices[c].key, page.choices[c].targetPage);

        // Each record of the chain links to the next; the last one ends it.
        const int rows = static_cast<int>(page.rows.size());
        // The last record of this page's chain: six rows starting at record 10 fill 2 + 3 + 1
        // slots, so it is record 12.
        const int record = first + recordsForRows(rows) - 1;
        // Growing to the end of the chain first means the links and rows below find their records
        // present, and the last link stays zero.
        recordAt(image, record);
        for (int r = first; r < record; ++r) putLink(image, r, static_cast<std::int16_t>(r + 1));
        for (int row = 0; row < rows; ++row) {
            // The row's record counts from the start of the chain, so 0 is the page's first
            // record.
            const RowSlot place = rowSlot(row);
            putTextSlot(image, first + place.record, place.slot, page.rows[static_cast<std::size_t>(row)].text,
                        page.rows[static_cast<std::size_t>(row)].skipCount);
        }
        nextFree = record + 1;

        // Unlisted pages use up no entry, so the directory has no gaps. Index 64 becomes directory
        // record 2, entry 1. Once all 512 entries are taken, further pages are still laid out but
        // not listed.
        if (page.listed && entryIndex < kDirectoryRecords * kEntriesPerRecord) {
            putDirectoryEntry(image, entryIndex / kEntriesPerRecord + 1, entryIndex % kEntriesPerRecord + 1,
                              page.number, static_cast<std::int16_t>(first));
            ++entryIndex;
        }
        // Appended without clearing, so a vector that already holds placements keeps them.
        if (placements) placements->push_back({page.number, first, record});
    }
    return image;
}

std::string subjectBytes(const SubjectOutline& outline) { return imageBytes(layOutSubject(outline)); }

std::string truncatedTo(std::string bytes, std::size_t length) {
    bytes.resize(length, '\0');
    return bytes;
}

bool writeSubjectFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file sits in the stream's buffer until it is closed: only then does a full disk say so.
    out.close();
    // Stream errors stick, so this one test covers the open, the write and the close.
    return !out.fail();
}

}  // namespace quorin
