// The walk of a page's chain of records: which text slots are drawn on which row, where the chain
// goes next and how it ends. The viewer feeds it the records it reads one at a time; the tools that
// dump and check subjects feed it a file's bytes through walkPage.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subject/subject_file.h"

namespace quorin {

constexpr int kHighestRecord = 32767;

// The row counters a chain can go on with: -1 to 20. Above 20 the text is complete at the next slot,
// below -1 the next slot lands above screen row 1, which the screen refuses.
constexpr int kLowestLiveCounter = -1;
constexpr int kLiveCounters = kTextRows - kLowestLiveCounter + 1;

// A table of zeroed entries whose memory the system hands out only as it is touched: a page of a few
// records costs a few of its pages, not the whole table.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using ZeroedTable = std::unique_ptr<T[], FreeMemory>;
template <typename T>
ZeroedTable<T> zeroedTable(std::size_t count) {
    void* memory = std::calloc(count, sizeof(T));
    if (!memory) throw std::bad_alloc();
    return ZeroedTable<T>(static_cast<T*>(memory));
}

// The (record, counter) pairs one walk has come to. What is drawn next depends only on those two, so
// a pair that comes back would repeat the same rows for ever. A record's bits count only while its
// stamp is the walk's, so a new walk starts with a new stamp instead of clearing the table.
struct ChainMemory {
    struct RecordMark {
        std::uint32_t walk = 0;      // the walk whose bits these are
        std::uint32_t counters = 0;  // bit c + 1: the walk came here with counter c
    };
    ZeroedTable<RecordMark> records;  // indexed by record 0 to 32767; made on the first continuation
    std::uint32_t walk = 0;

    // The table is scratch for the walk under way, so a copy (a viewer state copied between pages)
    // starts without one and makes its own when it needs it.
    ChainMemory() = default;
    ChainMemory(const ChainMemory& other) : walk(other.walk) {}
    ChainMemory& operator=(const ChainMemory& other) {
        records.reset();
        walk = other.walk;
        return *this;
    }
    ChainMemory(ChainMemory&&) = default;
    ChainMemory& operator=(ChainMemory&&) = default;
};

// True the first time the walk comes to `record` (1 to 32767) with `counter`; false when it comes back.
bool firstVisit(ChainMemory& memory, std::int16_t record, std::int16_t counter);

enum class WalkEnd {
    Continues,    // the chain goes on at WalkedRecord::next
    ChainEnded,   // a link of 0 or less
    TextFull,     // the row counter passed 20
    NeverEnds,    // the chain came back to a record with the counter where it was: no progress
    AboveScreen,  // the last slot placed lands above screen row 1, which the screen refuses
};

struct ChainWalk {
    std::int16_t counter = 1;  // text row n is screen row n + 2
    int firstSlot = 2;
    ChainMemory memory;
};

struct PlacedSlot {
    int slot = 0;              // 1 to 3
    std::int16_t textRow = 0;  // drawn at screen row textRow + 2, from column 1
};

struct WalkedRecord {
    std::array<PlacedSlot, kSlotsPerRecord> placed{};  // in drawing order
    int placedCount = 0;
    WalkEnd end = WalkEnd::Continues;
    std::int16_t next = 0;  // the record to read next, when the walk continues
};

// The skip counts of a record's three slots.
using SlotSkips = std::array<std::int16_t, kSlotsPerRecord>;
SlotSkips slotSkips(const SubjectRecord& record);

// Begins the walk of a page whose first record is about to be fed.
void startWalk(ChainWalk& walk);
// Feeds the record just read: `link` is the next record as readRecord leaves it (records 1 to 9 keep
// the link that led to them). Says which slots are drawn where and whether the chain goes on.
WalkedRecord walkRecord(ChainWalk& walk, const SlotSkips& skips, std::int16_t link);

// ---- Over a file's bytes, for the tools ------------------------------------------------------------

// Record `record` (1 or more) of a file's bytes; what the file does not hold reads as zero bytes.
SubjectRecord recordOfBytes(std::string_view bytes, int record);

struct WalkedRow {
    std::string text;  // the slot's 80 bytes
    std::int16_t skipCount = 0;
    int textRow = 0;  // where it is drawn: text row n is screen row n + 2
    int record = 0;
    int slot = 0;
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
