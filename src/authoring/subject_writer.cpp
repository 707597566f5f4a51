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

SubjectRecord& recordAt(SubjectImage& image, int record) {
    if (image.records.size() < static_cast<std::size_t>(record)) image.records.resize(record, SubjectRecord{});
    return image.records[record - 1];
}

void putInt16(SubjectImage& image, int record, int offset, std::int16_t value) {
    SubjectRecord& bytes = recordAt(image, record);
    auto bits = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

void putBytes(SubjectImage& image, int record, int offset, std::string_view bytes) {
    SubjectRecord& target = recordAt(image, record);
    std::copy(bytes.begin(), bytes.end(), target.begin() + offset);
}

void putTitle(SubjectImage& image, std::string_view title) {
    putBytes(image, 1, 0, paddedTo(title, kTitleWidth));
}

void putHeaderIntegers(SubjectImage& image, std::int16_t first, std::int16_t second) {
    putInt16(image, 1, 40, first);
    putInt16(image, 1, 42, second);
}

void putDirectoryEntry(SubjectImage& image, int directoryRecord, int entry, std::int16_t pageNumber,
                       std::int16_t recordNumber) {
    int offset = 4 * (entry - 1);
    putInt16(image, directoryRecord + 1, offset, pageNumber);
    putInt16(image, directoryRecord + 1, offset + 2, recordNumber);
}

void putPageHeader(SubjectImage& image, int record, std::int16_t responseRow, std::int16_t responseColumn,
                   std::int16_t defaultPage, std::int16_t previousMenuPage) {
    putInt16(image, record, 0, responseRow);
    putInt16(image, record, 2, responseColumn);
    putInt16(image, record, 4, defaultPage);
    putInt16(image, record, 6, previousMenuPage);
}

void putChoice(SubjectImage& image, int record, int choice, std::uint8_t key, std::int16_t targetPage) {
    recordAt(image, record)[3 * choice + 5] = key;
    putInt16(image, record, 3 * choice + 6, targetPage);
}

void putTextSlot(SubjectImage& image, int record, int slot, std::string_view text, std::int16_t skipCount) {
    int offset = 82 * (slot - 1);
    putBytes(image, record, offset, paddedTo(text, kTextWidth));
    putInt16(image, record, offset + kTextWidth, skipCount);
}

void putLink(SubjectImage& image, int record, std::int16_t nextRecord) { putInt16(image, record, 254, nextRecord); }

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
        for (std::size_t c = 0; c < page.choices.size() && c < kChoiceCount; ++c)
            putChoice(image, first, static_cast<int>(c) + 1, page.choices[c].key, page.choices[c].targetPage);

        // Rows fill slots 2 and 3 of the first record, then slots 1 to 3 of each continuation.
        int record = first;
        int slot = 2;
        recordAt(image, record);
        for (const PageRow& row : page.rows) {
            if (slot > 3) {
                putLink(image, record, static_cast<std::int16_t>(record + 1));
                ++record;
                slot = 1;
            }
            putTextSlot(image, record, slot, row.text, row.skipCount);
            ++slot;
        }
        nextFree = record + 1;

        if (page.listed && entryIndex < kDirectoryRecords * kEntriesPerRecord) {
            putDirectoryEntry(image, entryIndex / kEntriesPerRecord + 1, entryIndex % kEntriesPerRecord + 1,
                              page.number, static_cast<std::int16_t>(first));
            ++entryIndex;
        }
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
    return static_cast<bool>(out);
}

}  // namespace quorin
