// Reading a subject file's bytes the way the page display does, for the tools that dump and check
// subjects: which rows a page draws, where, and how its chain ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subject/subject_file.h"

namespace quorin {

// Record `record` (1 or more) of a file's bytes; what the file does not hold reads as zero bytes.
SubjectRecord recordOfBytes(std::string_view bytes, int record);

struct WalkedRow {
    std::string text;  // the slot's 80 bytes
    std::int16_t skipCount = 0;
    int textRow = 0;  // where it is drawn: text row n is screen row n + 2
    int record = 0;
    int slot = 0;
};

enum class WalkEnd {
    ChainEnded,   // a link of 0 or less
    TextFull,     // the row counter passed 20
    NeverEnds,    // the chain came back to a record with the counter where it was: no progress
    AboveScreen,  // the last row lands above screen row 1, which the screen refuses
};

struct PageWalk {
    std::vector<WalkedRow> rows;  // in drawing order
    WalkEnd end = WalkEnd::ChainEnded;
    int recordsRead = 0;
    int lastRecord = 0;
    std::optional<int> linkIntoHeader;  // the first link that led into records 1 to 9
    bool negativeSkip = false;          // some drawn row moves the counter back
};

// The rows the page whose first record is `firstRecord` draws. Records 1 to 9 do not set the next
// record, so for a page that starts there `leftoverNext` stands for the link the previous page left.
PageWalk walkPage(std::string_view bytes, int firstRecord, int leftoverNext = 0);

}  // namespace quorin
