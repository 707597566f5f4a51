// The page directory: 8 x 64 entries read once from records 2 to 9, scanned in file order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "subject/subject_file.h"

namespace quorin {

struct ViewerState;

constexpr int kDirectoryRecords = 8;
constexpr int kEntriesPerRecord = 64;

struct PageDirectory {
    // cells[d - 1][e - 1] is entry e of directory record d (file record d + 1).
    std::array<std::array<DirectoryEntry, kEntriesPerRecord>, kDirectoryRecords> cells{};
};

enum class LookupStatus { Found, NotFound };

constexpr int kDirectoryCells = kDirectoryRecords * kEntriesPerRecord;

// Cell 0 to 511 in file order: entry e of directory record d is cell 64 (d - 1) + e - 1.
const DirectoryEntry& directoryCell(const PageDirectory& directory, int cell);
// The cell of the first entry, in file order, that lists `page`: the one every lookup of it takes, all
// later ones never being reached. -1 when no entry lists it; page 0 marks an empty entry and is never
// found.
int firstEntryFor(const PageDirectory& directory, std::int16_t page);
// The directory a file's bytes hold in records 2 to 9, for the tools.
PageDirectory directoryOfBytes(std::string_view bytes);

void loadDirectory(ViewerState& state);
void lookupPage(ViewerState& state);

}  // namespace quorin
