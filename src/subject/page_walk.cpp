/*
 * Follows a page's chain from record to record, placing text slots on rows until the text is full,
 * the chain stops or it repeats itself. stepRecord does the placing for both kinds of walk:
 * walkRecord adds the check for repeats, and walkBookRecord also lays the steps down as blocks
 * that later walks can take whole. startWalk or startBookWalk must come first, since their stamps
 * tell this walk's marks from older ones. walkPage drives the plain walk and collects rows;
 * summarizePage drives the book walk, mixing single steps with whole blocks, and keeps only
 * totals.
 */
#include "subject/page_walk.h"

#include <algorithm>

#include "console/console.h"

namespace quorin {

namespace {

bool liveCounter(std::int16_t counter) { return counter >= kLowestLiveCounter && counter <= kTextRows; }

// Each record has 22 neighbouring entries, one per live counter: record 5 with counter 1 is 5 * 22
// + 2 = 112. A counter outside -1 to 20 would land among another record's entries, so callers test
// liveCounter first.
std::size_t stateIndex(std::int16_t record, std::int16_t counter) {
    return static_cast<std::size_t>(record) * kLiveCounters + static_cast<std::size_t>(counter - kLowestLiveCounter);
}

// The slots of the record just fed, placed from the walk's counter on. Continues when every slot was
// placed and the link goes on; whether the walk has been where it goes is for the caller to say.
WalkedRecord stepRecord(ChainWalk& walk, const SlotSkips& skips, std::int16_t link) {
    WalkedRecord out;
    for (int slot = walk.firstSlot; slot <= kSlotsPerRecord; ++slot) {
        // The test comes before each slot: a record read after the text filled up draws nothing.
        if (walk.counter > kTextRows) {
            out.end = WalkEnd::TextFull;
            return out;
        }
        // The slot is entered before the row test below, so a slot refused for lying above the
        // screen is still the last one in `placed`. Counter -1 is screen row 1 and passes; counter
        // -2 is row 0 and ends the walk.
        out.placed[static_cast<std::size_t>(out.placedCount++)] = {slot, walk.counter};
        if (walk.counter + 2 < 1) {
            out.end = WalkEnd::AboveScreen;
            return out;
        }
        walk.counter = nextRowCounter(walk.counter, skips[static_cast<std::size_t>(slot - 1)]);
    }
    // The link counts only once every slot is placed. If the last slot moves the counter from 20
    // to 21 and the link is positive, the walk still continues, and the next record ends it as
    // TextFull with nothing placed.
    if (link <= 0) out.end = WalkEnd::ChainEnded;
    return out;
}

// The step from a record whose slots were all placed on to `link`, which the walk has already been to
// or not (`fresh`).
void goOn(ChainWalk& walk, WalkedRecord& out, std::int16_t link, bool fresh) {
    if (!fresh) {
        out.end = WalkEnd::NeverEnds;
        return;
    }
    // Only a page's first record may start at another slot; every record reached by a link starts
    // at slot 1.
    walk.firstSlot = 1;
    out.next = link;
}

std::int32_t& stateOwner(ChainBook& book, std::int16_t record, std::int16_t counter) {
    return tableEntry(book.stateBlocks, stateIndex(record, counter));
}

int blockAt(const ChainBook& book, std::int16_t record, std::int16_t counter) {
    // foundEntry does not check its index, so states outside the table must be turned away here.
    if (record < 1 || !liveCounter(counter)) return -1;
    const std::int32_t* owner = foundEntry(book.stateBlocks, stateIndex(record, counter));
    // Owners are stored as index + 1 so that a zeroed entry means no block; 0 comes out as -1.
    return owner ? *owner - 1 : -1;
}

// True the first time this walk comes to the state, counting the states of the blocks it took.
bool firstBookVisit(ChainBook& book, ChainWalk& walk, std::int16_t record, std::int16_t counter) {
    // The walk's own memory holds the states it arrived at one by one. States inside a block taken
    // whole were never marked there, so the block's `taken` stamp has to answer for them.
    if (!firstVisit(walk.memory, record, counter)) return false;
    const int block = blockAt(book, record, counter);
    return block < 0 || book.blocks[static_cast<std::size_t>(block)].taken != walk.bookWalk;
}

// Adds the state (record, counter on arrival) to the block's summary: what it placed, with `link`
// the link it follows and `counterAfter` the counter it goes on with.
void addState(ChainBlock& block, std::int16_t record, const WalkedRecord& walked, std::int16_t link,
              std::uint8_t plainSlots, std::int16_t counterAfter) {
    ++block.states;
    for (int i = 0; i < walked.placedCount; ++i) {
        const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(i)];
        const std::int32_t packed = packedSlot(record, placed.slot);
        // A later slot on the same row replaces the earlier one. The index stays in range because
        // only states that continue are added, and their slots all lie on rows -1 to 20.
        block.rowSlots[static_cast<std::size_t>(placed.textRow - kLowestLiveCounter)] = packed;
        // The count is raised only for acting slots, and its old value of 0 picks out the first of
        // them.
        if ((plainSlots >> (placed.slot - 1) & 1u) == 0 && block.actingSlots++ == 0) {
            block.firstActing = packed;
            block.firstActingRow = placed.textRow;
        }
        block.lastTextRow = placed.textRow;
    }
    // A state that continues has a link above 0, which leaves 0 free to mean that no such link was
    // seen.
    if (link <= 9 && block.firstHeaderLink == 0) block.firstHeaderLink = link;
    block.lastRecord = record;
    block.lastLink = link;
    block.nextRecord = link;
    block.nextCounter = counterAfter;
}

ChainBlock emptyBlock(std::int16_t record, std::int16_t counter, std::uint32_t touched, std::uint32_t taken) {
    ChainBlock block;
    block.firstRecord = record;
    block.firstCounter = counter;
    block.touched = touched;
    block.taken = taken;
    return block;
}

// The state just stepped through (record, counter on arrival): a block's state walked again, or a new
// one laid down in the block this walk is making.
void noteState(ChainBook& book, ChainWalk& walk, std::int16_t record, std::int16_t counter,
               const WalkedRecord& walked, std::int16_t link, std::uint8_t plainSlots) {
    if (walked.end != WalkEnd::Continues) {  // a state that ends the walk is no block's
        walk.openBlock = -1;
        return;
    }
    std::int32_t& owner = stateOwner(book, record, counter);
    if (owner != 0) {
        // The touched stamp keeps this walk from taking the block whole later, when it has already
        // been to one of its states. The open block is closed because a block must be one unbroken
        // run of states, and the run from here on already has an owner.
        book.blocks[static_cast<std::size_t>(owner - 1)].touched = walk.bookWalk;
        walk.openBlock = -1;
        return;
    }
    if (walk.openBlock < 0 || book.blocks[static_cast<std::size_t>(walk.openBlock)].states == kBlockStates) {
        book.blocks.push_back(emptyBlock(record, counter, walk.bookWalk, 0));
        walk.openBlock = static_cast<std::int32_t>(book.blocks.size() - 1);
    }
    // `owner` refers into the paged table, not into `blocks`, so the push_back above leaves it
    // valid. stepRecord has already moved walk.counter, so what is passed below is the counter the
    // state goes on with.
    owner = walk.openBlock + 1;
    addState(book.blocks[static_cast<std::size_t>(walk.openBlock)], record, walked, link, plainSlots, walk.counter);
}

// Cuts block `index` before its state (record, counter): it keeps the states before that one, and a
// new block holds that one and the rest. Both summaries are made again from the records' facts.
int splitBlock(ChainBook& book, int index, std::int16_t record, std::int16_t counter) {
    // A copy is needed, because the loop works from the old summary and push_back may move the
    // blocks. The state to cut at must be in the block and not be its first, or one half would be
    // left without states.
    const ChainBlock whole = book.blocks[static_cast<std::size_t>(index)];
    const int tailIndex = static_cast<int>(book.blocks.size());
    ChainBlock head = emptyBlock(whole.firstRecord, whole.firstCounter, whole.touched, whole.taken);
    ChainBlock tail = emptyBlock(record, counter, whole.touched, whole.taken);
    ChainBlock* into = &head;
    std::int16_t r = whole.firstRecord;
    std::int16_t c = whole.firstCounter;
    for (int i = 0; i < whole.states; ++i) {
        if (r == record && c == counter) into = &tail;
        // Only the tail's states change owner; the head keeps the old index, so its entries still
        // hold.
        if (into == &tail) stateOwner(book, r, c) = tailIndex + 1;
        // stepKnownState moves r and c on to the next state, so the record being summed up is kept
        // aside. Afterwards r is the link it followed.
        const std::int16_t at = r;
        const WalkedRecord walked = stepKnownState(book, r, c);
        addState(*into, at, walked, r, bookFacts(book, at)->plainSlots, c);
    }
    book.blocks[static_cast<std::size_t>(index)] = head;
    book.blocks.push_back(tail);
    return tailIndex;
}

}  // namespace

bool firstVisit(ChainMemory& memory, std::int16_t record, std::int16_t counter) {
    // Other counters end the walk at the next slot, so they never come back.
    if (!liveCounter(counter) || record < 1) return true;
    ChainMemory::RecordMark& mark = tableEntry(memory.records, static_cast<std::size_t>(record));
    // A mark left by an earlier walk is reset when this walk first touches the record.
    if (mark.walk != memory.walk) mark = {memory.walk, 0};
    // Counter -1 is bit 0 and counter 20 is bit 21, so all live counters fit in one 32-bit word.
    const std::uint32_t bit = std::uint32_t{1} << (counter - kLowestLiveCounter);
    if (mark.counters & bit) return false;
    mark.counters |= bit;
    return true;
}

SlotSkips slotSkips(const SubjectRecord& record) {
    return {textSlot(record, 1).skipCount, textSlot(record, 2).skipCount, textSlot(record, 3).skipCount};
}

std::int16_t nextRowCounter(std::int16_t counter, std::int16_t skip) {
    // The sum is made in int and cut to its low 16 bits: 20 + 32767 + 1 = 32788 becomes -32748. A
    // skip of -1 leaves the counter where it was, so the next slot lands on the same row.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(counter + skip + 1) & 0xFFFFu));
}

void startWalk(ChainWalk& walk) {
    walk.counter = 1;
    walk.firstSlot = kFirstRecordFirstSlot;
    walk.openBlock = -1;
    // Raising the stamp makes all marks of earlier walks stale without clearing the table.
    if (++walk.memory.walk == 0) {  // the stamps went round: old marks could pass for new ones
        walk.memory.records = {};
        walk.memory.walk = 1;
    }
}

WalkedRecord walkRecord(ChainWalk& walk, const SlotSkips& skips, std::int16_t link) {
    WalkedRecord out = stepRecord(walk, skips, link);
    // walk.counter is by now the one the next record would be reached with, so the state marked is
    // the arrival at `link`, not the record just fed.
    if (out.end == WalkEnd::Continues) goOn(walk, out, link, firstVisit(walk.memory, link, walk.counter));
    return out;
}

// If only slot 2 holds a byte that acts on the screen, the result is binary 101, or 5.
std::uint8_t plainSlotsOf(const SubjectRecord& record) {
    std::uint8_t plain = 0;
    for (int slot = 1; slot <= kSlotsPerRecord; ++slot) {
        const std::string_view text = textSlot(record, slot).text;
        if (std::none_of(text.begin(), text.end(), [](char byte) { return actsOnScreen(static_cast<std::uint8_t>(byte)); }))
            plain |= static_cast<std::uint8_t>(1u << (slot - 1));
    }
    return plain;
}

const RecordFacts* bookFacts(const ChainBook& book, std::int16_t record) {
    if (record < 1) return nullptr;
    const RecordFacts* facts = foundEntry(book.records, static_cast<std::size_t>(record));
    // A record's page may exist because a neighbour was learnt; stamp 0 shows that this record
    // itself was not.
    return facts && facts->walk != 0 ? facts : nullptr;
}

void learnFacts(ChainBook& book, std::int16_t record, const RecordFacts& facts) {
    if (record < 1) return;
    RecordFacts& entry = tableEntry(book.records, static_cast<std::size_t>(record));
    entry = facts;
    // The stamp is set whatever `facts` carried, so a learnt entry can't read as missing.
    entry.walk = 1;
}

void startBookWalk(ChainBook& book, ChainWalk& walk) {
    startWalk(walk);
    if (++book.walks == 0) {  // the stamps went round: forget whose they were
        for (ChainBlock& block : book.blocks) block.touched = block.taken = 0;
        book.walks = 1;
    }
    // This stamp comes from the book and not from walk.memory, because blocks outlive the walk and
    // a fresh ChainWalk counts its own stamps from the start again.
    walk.bookWalk = book.walks;
}

WalkedRecord walkBookRecord(ChainBook& book, ChainWalk& walk, std::int16_t record, const SlotSkips& skips,
                            std::int16_t link, std::uint8_t plainSlots) {
    // Both values must be read before the step: stepRecord moves the counter, and goOn sets
    // firstSlot to 1.
    const bool state = walk.firstSlot == 1;  // a page's first record is no state: it is only ever first
    const std::int16_t counter = walk.counter;
    WalkedRecord out = stepRecord(walk, skips, link);
    if (state) noteState(book, walk, record, counter, out, link, plainSlots);
    if (out.end == WalkEnd::Continues) goOn(walk, out, link, firstBookVisit(book, walk, link, walk.counter));
    if (out.end != WalkEnd::Continues) walk.openBlock = -1;
    return out;
}

int blockToTake(ChainBook& book, const ChainWalk& walk, std::int16_t next) {
    const int index = blockAt(book, next, walk.counter);
    // `touched` is tested and not `taken`: a walk that stepped through even one state of the block
    // would miss its own repeat if it took the rest whole. This also rules out the block the walk
    // is laying down itself.
    if (index < 0 || book.blocks[static_cast<std::size_t>(index)].touched == walk.bookWalk) return -1;
    const ChainBlock& block = book.blocks[static_cast<std::size_t>(index)];
    if (block.firstRecord == next && block.firstCounter == walk.counter) return index;
    return splitBlock(book, index, next, walk.counter);
}

WalkedRecord stepKnownState(const ChainBook& book, std::int16_t& record, std::int16_t& counter) {
    // The facts are used without a null test, so the record must have been learnt before.
    const RecordFacts& facts = *bookFacts(book, record);
    ChainWalk step;
    step.counter = counter;
    step.firstSlot = 1;
    // The link that led to record 5 is 5 itself, so a state in records 1 to 9 goes on to the same
    // record with a new counter.
    const std::int16_t link = record > 9 ? facts.link : record;  // records 1 to 9 keep the link that led there
    const WalkedRecord walked = stepRecord(step, facts.skips, link);
    record = link;
    counter = step.counter;
    return walked;
}

WalkedRecord takeBlock(ChainBook& book, ChainWalk& walk, int index) {
    ChainBlock& block = book.blocks[static_cast<std::size_t>(index)];
    // The stamps must be set before firstBookVisit below: a block whose next state lies inside
    // itself is then seen as a repeat and ends the walk as NeverEnds.
    block.touched = block.taken = walk.bookWalk;
    walk.openBlock = -1;
    walk.counter = block.nextCounter;
    // No slots are listed in this result; what the block placed is read from its summary.
    WalkedRecord out;
    goOn(walk, out, block.nextRecord, firstBookVisit(book, walk, block.nextRecord, walk.counter));
    if (out.end != WalkEnd::Continues) walk.openBlock = -1;
    return out;
}

SubjectRecord recordOfBytes(std::string_view bytes, int record) {
    SubjectRecord out{};
    std::size_t start = static_cast<std::size_t>(record - 1) * kRecordSize;
    // For record 0 the start wraps to a huge number, and the first test keeps it from being used.
    // A record cut short by the end of the file keeps its bytes, with zeros after them.
    if (record >= 1 && start < bytes.size()) {
        std::size_t count = std::min<std::size_t>(kRecordSize, bytes.size() - start);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
    }
    return out;
}

PageWalk walkPage(std::string_view bytes, int firstRecord, int leftoverNext, std::size_t mostRows) {
    PageWalk page;
    ChainWalk walk;
    startWalk(walk);
    int record = firstRecord;
    std::int16_t next = static_cast<std::int16_t>(leftoverNext);
    for (;;) {
        const SubjectRecord buffer = recordOfBytes(bytes, record);
        ++page.recordsRead;
        page.lastRecord = record;
        // Records 1 to 9 leave `next` alone, so the link that led there is followed again.
        if (record > 9) next = continuationLink(buffer);
        const WalkedRecord walked = walkRecord(walk, slotSkips(buffer), next);
        for (int i = 0; i < walked.placedCount; ++i) {
            // The test comes before the row is added, so with mostRows 10 a page of exactly 10
            // rows is not cut; an eleventh slot cuts it. `end` then still has its default, so look
            // at `cut` first.
            if (page.rows.size() == mostRows) {
                page.cut = true;
                return page;
            }
            const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(i)];
            const TextSlot text = textSlot(buffer, placed.slot);
            page.rows.push_back({std::string(text.text), text.skipCount, placed.textRow, record, placed.slot});
            // The skip of a slot refused above the screen was never added to the counter, so it
            // does not count as a negative skip, though its row is listed.
            const bool refused = walked.end == WalkEnd::AboveScreen && i + 1 == walked.placedCount;
            if (!refused && text.skipCount < 0) page.negativeSkip = true;
        }
        // A walk that ends as NeverEnds did follow its last link; one that ends as TextFull or
        // AboveScreen never got as far as the link.
        const bool linkFollowed = walked.end == WalkEnd::Continues || walked.end == WalkEnd::NeverEnds;
        if (linkFollowed && next <= 9 && !page.linkIntoHeader) page.linkIntoHeader = next;
        if (walked.end != WalkEnd::Continues) {
            page.end = walked.end;
            return page;
        }
        record = walked.next;
    }
}

namespace {

RecordFacts factsOfBytes(ChainBook& book, std::string_view bytes, std::int16_t record) {
    // Facts are looked up by record number alone, so one book must serve the bytes of one file
    // only.
    if (const RecordFacts* known = bookFacts(book, record)) return *known;
    const SubjectRecord buffer = recordOfBytes(bytes, record);
    const RecordFacts facts{1, slotSkips(buffer), continuationLink(buffer), plainSlotsOf(buffer)};
    learnFacts(book, record, facts);
    return facts;
}

void notePlaced(PageWalkSummary& summary, std::int16_t record, const WalkedRecord& walked, std::uint8_t plainSlots) {
    for (int i = 0; i < walked.placedCount; ++i) {
        const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(i)];
        summary.lastRow = {"", 0, placed.textRow, record, placed.slot};
        if ((plainSlots >> (placed.slot - 1) & 1u) == 0 && summary.actingRows++ == 0)
            summary.firstActingRow = summary.lastRow;
    }
}

void noteBlock(PageWalkSummary& summary, const ChainBlock& block) {
    // This must come before the count is raised, since a count of 0 is what shows that no earlier
    // acting slot was seen.
    if (block.actingSlots != 0 && summary.actingRows == 0)
        summary.firstActingRow = {"", 0, block.firstActingRow, packedRecord(block.firstActing),
                                  packedSlotNumber(block.firstActing)};
    summary.actingRows += block.actingSlots;
    if (block.firstHeaderLink != 0 && !summary.linkIntoHeader) summary.linkIntoHeader = block.firstHeaderLink;
    // The row of the block's last slot holds the last slot placed there, which is that same slot.
    const std::int32_t last = block.rowSlots[static_cast<std::size_t>(block.lastTextRow - kLowestLiveCounter)];
    summary.lastRow = {"", 0, block.lastTextRow, block.lastRecord, packedSlotNumber(last)};
}

}  // namespace

PageWalkSummary summarizePage(ChainBook& book, std::string_view bytes, int firstRecord, int leftoverNext) {
    PageWalkSummary summary;
    ChainWalk walk;
    startBookWalk(book, walk);
    auto record = static_cast<std::int16_t>(firstRecord);
    std::int16_t next = static_cast<std::int16_t>(leftoverNext);
    for (;;) {
        const RecordFacts facts = factsOfBytes(book, bytes, record);
        if (record > 9) next = facts.link;
        WalkedRecord walked = walkBookRecord(book, walk, record, facts.skips, next, facts.plainSlots);
        notePlaced(summary, record, walked, facts.plainSlots);
        const bool linkFollowed = walked.end == WalkEnd::Continues || walked.end == WalkEnd::NeverEnds;
        if (linkFollowed && next <= 9 && !summary.linkIntoHeader) summary.linkIntoHeader = next;
        // Blocks are taken one after another until the walk ends or comes to a state with no block
        // it may take; that state is then stepped singly by the outer loop.
        while (walked.end == WalkEnd::Continues) {
            const int block = blockToTake(book, walk, walked.next);
            if (block < 0) break;
            noteBlock(summary, book.blocks[static_cast<std::size_t>(block)]);
            // `next` must follow the block's last link, because a record from 1 to 9 read after it
            // keeps that link.
            next = book.blocks[static_cast<std::size_t>(block)].lastLink;
            walked = takeBlock(book, walk, block);
        }
        if (walked.end != WalkEnd::Continues) {
            summary.end = walked.end;
            return summary;
        }
        record = walked.next;
    }
}

}  // namespace quorin
