#include "subject/page_directory.h"

#include "app/viewer_state.h"

namespace quorin {

void loadDirectory(ViewerState& state) {
    for (int d = 1; d <= kDirectoryRecords; ++d) {
        state.currentRecord = static_cast<std::int16_t>(d + 1);
        readRecord(state);
        for (int e = 1; e <= kEntriesPerRecord; ++e)
            state.directory.cells[d - 1][e - 1] = directoryEntry(state.subjectFile.buffer, e);
    }
}

void lookupPage(ViewerState& state) {
    // Every cell is a candidate, empty ones included (page 0 is never asked for); first match wins.
    for (const auto& record : state.directory.cells) {
        for (const DirectoryEntry& entry : record) {
            if (entry.pageNumber == state.currentPage) {
                state.currentRecord = entry.recordNumber;
                state.lookupStatus = LookupStatus::Found;
                return;
            }
        }
    }
    state.lookupStatus = LookupStatus::NotFound;
}

}  // namespace quorin
