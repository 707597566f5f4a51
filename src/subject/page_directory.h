// The page directory: 8 x 64 entries read once from records 2 to 9, scanned in file order.
#pragma once

#include <array>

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

void loadDirectory(ViewerState& state);
void lookupPage(ViewerState& state);

}  // namespace quorin
