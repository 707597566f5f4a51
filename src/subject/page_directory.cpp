/*
 * Finds the record a page's chain starts at by scanning a table of 512 directory cells.
 * loadDirectory fills the viewer state's table through readRecord, and lookupPage then searches
 * it; directoryOfBytes builds a table of the same layout from a file's bytes.
 */
#include "subject/page_directory.h"

#include "app/viewer_state.h"
#include "subject/page_walk.h"

namespace quorin {

// Cell 130 gives 130 / 64 = 2 and 130 % 64 = 2, so cells[2][2]. Nothing checks the range: `cell`
// must be 0 to 511.
const DirectoryEntry& directoryCell(const PageDirectory& directory, int cell) {
    return directory.cells[static_cast<std::size_t>(cell / kEntriesPerRecord)]
                          [static_cast<std::size_t>(cell % kEntriesPerRecord)];
}

int firstEntryFor(const PageDirectory& directory, std::int16_t page) {
    if (page == 0) return -1;
    // Every cell is a candidate, also after empty ones.
    for (int cell = 0; cell < kDirectoryCells; ++cell)
        if (directoryCell(directory, cell).pageNumber == page) return cell;
    return -1;
}

PageDirectory directoryOfBytes(std::string_view bytes) {
    PageDirectory directory;
    for (int d = 1; d <= kDirectoryRecords; ++d) {
        const SubjectRecord record = recordOfBytes(bytes, d + 1);
        for (int e = 1; e <= kEntriesPerRecord; ++e) directory.cells[d - 1][e - 1] = directoryEntry(record, e);
    }
    return directory;
}

void loadDirectory(ViewerState& state) {
    for (int d = 1; d <= kDirectoryRecords; ++d) {
        // The loop overwrites currentRecord, so the record it named before is lost.
        state.currentRecord = static_cast<std::int16_t>(d + 1);
        readRecord(state);
        for (int e = 1; e <= kEntriesPerRecord; ++e)
            state.directory.cells[d - 1][e - 1] = directoryEntry(state.subjectFile.buffer, e);
    }
}

void lookupPage(ViewerState& state) {
    const int cell = firstEntryFor(state.directory, state.currentPage);
    if (cell < 0) {
        // currentRecord keeps its old value here, so test lookupStatus before using it.
        state.lookupStatus = LookupStatus::NotFound;
        return;
    }
    state.currentRecord = directoryCell(state.directory, cell).recordNumber;
    state.lookupStatus = LookupStatus::Found;
}

}  // namespace quorin
