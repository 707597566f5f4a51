// The walk of a page's chain of records: which text slots are drawn on which row, where the chain
// goes next and how it ends. The viewer feeds it the records it reads one at a time; the tools that
// dump and check subjects feed it a file's bytes through walkPage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// A table of zeroed entries made a page of entries at a time, as entries are touched: a walk that
// comes to a few records costs a few small pages, not a table for the format's 32,768 records made
// (and mapped and unmapped) for every walk.
template <typename T, std::size_t kEntries, std::size_t kPageEntries>
struct PagedTable {
    static constexpr std::size_t kPages = (kEntries + kPageEntries - 1) / kPageEntries;
    std::vector<std::unique_ptr<T[]>> pages;  // kPages of them once one entry is touched
};

// Entry `index` (below kEntries), made zeroed with its page if it was not there.
template <typename T, std::size_t kEntries, std::size_t kPageEntries>
T& tableEntry(PagedTable<T, kEntries, kPageEntries>& table, std::size_t index) {
    if (table.pages.empty()) table.pages.resize(table.kPages);
    std::unique_ptr<T[]>& page = table.pages[index / kPageEntries];
    if (!page) page = std::make_unique<T[]>(kPageEntries);
    return page[index % kPageEntries];
}

// Entry `index`, or null while its page is not made (every entry there reads as zeroed).
template <typename T, std::size_t kEntries, std::size_t kPageEntries>
const T* foundEntry(const PagedTable<T, kEntries, kPageEntries>& table, std::size_t index) {
    if (table.pages.empty() || !table.pages[index / kPageEntries]) return nullptr;
    return &table.pages[index / kPageEntries][index % kPageEntries];
}

// A table by record, 0 to 32767.
template <typename T>
using RecordTable = PagedTable<T, kHighestRecord + 1, 256>;

// The (record, counter) pairs one walk has come to. What is drawn next depends only on those two, so
// a pair that comes back would repeat the same rows for ever. A record's bits count only while its
// stamp is the walk's, so a new walk starts with a new stamp instead of clearing the table.
struct ChainMemory {
    struct RecordMark {
        std::uint32_t walk = 0;      // the walk whose bits these are
        std::uint32_t counters = 0;  // bit c + 1: the walk came here with counter c
    };
    RecordTable<RecordMark> records;
    std::uint32_t walk = 0;

    // The table is scratch for the walk under way, so a copy (a viewer state copied between pages)
    // starts without one and makes its own when it needs it.
    ChainMemory() = default;
    ChainMemory(const ChainMemory& other) : walk(other.walk) {}
    ChainMemory& operator=(const ChainMemory& other) {
        records = {};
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
    int firstSlot = kFirstRecordFirstSlot;
    ChainMemory memory;
    // A walk that keeps a book (below): its stamp there, and the block it is laying down (-1: none).
    std::uint32_t bookWalk = 0;
    std::int32_t openBlock = -1;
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

// The row counter after a slot with `skip`: skip + 1 rows further down, summed as the signed 16-bit
// value it is, so a sum past 32767 wraps round to a row far above the screen.
std::int16_t nextRowCounter(std::int16_t counter, std::int16_t skip);

// Begins the walk of a page whose first record is about to be fed.
void startWalk(ChainWalk& walk);
// Feeds the record just read: `link` is the next record as readRecord leaves it (records 1 to 9 keep
// the link that led to them). Says which slots are drawn where and whether the chain goes on.
WalkedRecord walkRecord(ChainWalk& walk, const SlotSkips& skips, std::int16_t link);

// ---- A book of what walks have learnt, carried from one page to the next ---------------------------
//
// After a page's first record, where its walk goes depends only on the record it comes to and the row
// counter it comes with (a state), and it ends where it comes to a state a second time. So a run of
// states one walk went through goes the same way for any later walk that comes to the run's first
// state without having been to any of the others. A book keeps such runs ("blocks", up to
// kBlockStates states each) with what walking them does: a later walk takes a block whole instead of
// its steps, and the pages of a file that share a long chain cost it once, not once each. The viewer
// shows one page at a time and keeps no book; the tools that go through every page of a file do.

// What a walk needs of a record besides its text.
struct RecordFacts {
    std::uint32_t walk = 0;  // the stamp of whoever learnt them; 0: not learnt
    SlotSkips skips{};
    std::int16_t link = 0;        // continuationLink
    std::uint8_t plainSlots = 0;  // bit s - 1: no byte of slot s acts on the screen
};
constexpr std::uint8_t kAllSlotsPlain = (1u << kSlotsPerRecord) - 1;
std::uint8_t plainSlotsOf(const SubjectRecord& record);

constexpr int kBlockStates = 1024;

// A packed slot: record * 4 + slot; 0 is none.
constexpr std::int32_t packedSlot(std::int16_t record, int slot) { return record * 4 + slot; }
constexpr std::int16_t packedRecord(std::int32_t packed) { return static_cast<std::int16_t>(packed / 4); }
constexpr int packedSlotNumber(std::int32_t packed) { return packed % 4; }

struct ChainBlock {
    std::int16_t firstRecord = 0;  // its first state
    std::int16_t firstCounter = 0;
    std::int16_t nextRecord = 0;  // the state its last one goes on to
    std::int16_t nextCounter = 0;
    std::int16_t lastRecord = 0;  // its last state's record and the link readRecord leaves there
    std::int16_t lastLink = 0;
    std::int16_t lastTextRow = 0;  // where its last slot is placed
    int states = 0;
    // What walking it places: per text row (-1 to 20) the last slot placed there, packed.
    std::array<std::int32_t, kLiveCounters> rowSlots{};
    int actingSlots = 0;             // slots placed that act on the screen; the first of them:
    std::int32_t firstActing = 0;    // packed
    std::int16_t firstActingRow = 0;
    std::int16_t firstHeaderLink = 0;  // the first link it follows into records 1 to 9; 0 none
    std::uint32_t touched = 0;         // the last walk that came to one of its states
    std::uint32_t taken = 0;           // the last walk that took it whole
};

struct ChainBook {
    RecordTable<RecordFacts> records;
    // By state (record * kLiveCounters + counter + 1): the index + 1 of the block holding it; 0 none.
    PagedTable<std::int32_t, (kHighestRecord + 1) * kLiveCounters, 64 * kLiveCounters> stateBlocks;
    std::vector<ChainBlock> blocks;
    std::uint32_t walks = 0;
};

// The facts the book holds of `record` (1 to 32767), or null.
const RecordFacts* bookFacts(const ChainBook& book, std::int16_t record);
void learnFacts(ChainBook& book, std::int16_t record, const RecordFacts& facts);

// As startWalk and walkRecord, for a walk that keeps `book`; `record` is the record fed. The states the
// walk steps through are laid down in blocks, or noted as walked again.
void startBookWalk(ChainBook& book, ChainWalk& walk);
WalkedRecord walkBookRecord(ChainBook& book, ChainWalk& walk, std::int16_t record, const SlotSkips& skips,
                            std::int16_t link, std::uint8_t plainSlots);
// When the walk goes on at `next`: the index of a block that starts there and that the walk may take
// whole (it has been to none of its states), or -1. A block the walk comes into part way is cut there
// first, so the next walk to come that way takes it whole too.
int blockToTake(ChainBook& book, const ChainWalk& walk, std::int16_t next);
// Takes that block: the walk is where the block's steps would have left it. Continues at `next`, or
// NeverEnds when it comes back to a state it has been to.
WalkedRecord takeBlock(ChainBook& book, ChainWalk& walk, int block);
// The slots a state the book knows places (record and counter on arrival; its record's facts learnt),
// and the state it goes on to in `record` and `counter`.
WalkedRecord stepKnownState(const ChainBook& book, std::int16_t& record, std::int16_t& counter);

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
    bool cut = false;                   // stopped after mostRows rows: the page draws more
};

// The rows the page whose first record is `firstRecord` draws. Records 1 to 9 do not set the next
// record, so for a page that starts there `leftoverNext` stands for the link the previous page left.
// The walk stops once it has more than `mostRows` rows (`cut`): a chain can draw millions.
PageWalk walkPage(std::string_view bytes, int firstRecord, int leftoverNext = 0,
                  std::size_t mostRows = std::size_t(-1));

// A page's walk told without its rows, for a checker: what it cost is the steps no earlier walk in
// the book took.
struct PageWalkSummary {
    WalkEnd end = WalkEnd::ChainEnded;
    std::optional<int> linkIntoHeader;  // the first link that led into records 1 to 9
    WalkedRow lastRow;                  // the last slot placed (text empty)
    WalkedRow firstActingRow;           // the first slot placed that acts on the screen (record 0: none)
    long long actingRows = 0;           // slots placed that act on the screen
};
PageWalkSummary summarizePage(ChainBook& book, std::string_view bytes, int firstRecord, int leftoverNext = 0);

}  // namespace quorin
