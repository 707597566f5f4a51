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
    // Page 0 marks an empty entry, so it is never found, whoever asks. Every other cell is a
    // candidate, also after empty ones; the first match in file order wins.
    if (state.currentPage == 0) {
        state.lookupStatus = LookupStatus::NotFound;
        return;
    }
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
