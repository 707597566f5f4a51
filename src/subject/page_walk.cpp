#include "subject/page_walk.h"

#include <algorithm>

namespace quorin {

namespace {

// The row counter is a signed 16-bit value in the file's terms; a sum past 32767 wraps to negative.
std::int16_t wrapInt16(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

}  // namespace

bool firstVisit(ChainMemory& memory, std::int16_t record, std::int16_t counter) {
    // Other counters end the walk at the next slot, so they never come back.
    if (counter < kLowestLiveCounter || counter > kTextRows || record < 1) return true;
    if (!memory.records) memory.records = zeroedTable<ChainMemory::RecordMark>(kHighestRecord + 1);
    ChainMemory::RecordMark& mark = memory.records[static_cast<std::size_t>(record)];
    if (mark.walk != memory.walk) mark = {memory.walk, 0};
    const std::uint32_t bit = std::uint32_t{1} << (counter - kLowestLiveCounter);
    if (mark.counters & bit) return false;
    mark.counters |= bit;
    return true;
}

SlotSkips slotSkips(const SubjectRecord& record) {
    return {textSlot(record, 1).skipCount, textSlot(record, 2).skipCount, textSlot(record, 3).skipCount};
}

void startWalk(ChainWalk& walk) {
    walk.counter = 1;
    walk.firstSlot = 2;
    if (++walk.memory.walk == 0) {  // the stamps went round: old marks could pass for new ones
        walk.memory.records.reset();
        walk.memory.walk = 1;
    }
}

WalkedRecord walkRecord(ChainWalk& walk, const SlotSkips& skips, std::int16_t link) {
    WalkedRecord out;
    for (int slot = walk.firstSlot; slot <= kSlotsPerRecord; ++slot) {
        // The test comes before each slot: a record read after the text filled up draws nothing.
        if (walk.counter > kTextRows) {
            out.end = WalkEnd::TextFull;
            return out;
        }
        out.placed[static_cast<std::size_t>(out.placedCount++)] = {slot, walk.counter};
        if (walk.counter + 2 < 1) {
            out.end = WalkEnd::AboveScreen;
            return out;
        }
        walk.counter = wrapInt16(walk.counter + skips[static_cast<std::size_t>(slot - 1)] + 1);
    }
    if (link <= 0) {
        out.end = WalkEnd::ChainEnded;
        return out;
    }
    if (!firstVisit(walk.memory, link, walk.counter)) {
        out.end = WalkEnd::NeverEnds;
        return out;
    }
    walk.firstSlot = 1;
    out.next = link;
    return out;
}

SubjectRecord recordOfBytes(std::string_view bytes, int record) {
    SubjectRecord out{};
    std::size_t start = static_cast<std::size_t>(record - 1) * kRecordSize;
    if (record >= 1 && start < bytes.size()) {
        std::size_t count = std::min<std::size_t>(kRecordSize, bytes.size() - start);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
    }
    return out;
}

PageWalk walkPage(std::string_view bytes, int firstRecord, int leftoverNext) {
    PageWalk page;
    ChainWalk walk;
    startWalk(walk);
    int record = firstRecord;
    std::int16_t next = static_cast<std::int16_t>(leftoverNext);
    for (;;) {
        const SubjectRecord buffer = recordOfBytes(bytes, record);
        ++page.recordsRead;
        page.lastRecord = record;
        if (record > 9) next = continuationLink(buffer);
        const WalkedRecord walked = walkRecord(walk, slotSkips(buffer), next);
        for (int i = 0; i < walked.placedCount; ++i) {
            const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(i)];
            const TextSlot text = textSlot(buffer, placed.slot);
            page.rows.push_back({std::string(text.text), text.skipCount, placed.textRow, record, placed.slot});
            const bool refused = walked.end == WalkEnd::AboveScreen && i + 1 == walked.placedCount;
            if (!refused && text.skipCount < 0) page.negativeSkip = true;
        }
        const bool linkFollowed = walked.end == WalkEnd::Continues || walked.end == WalkEnd::NeverEnds;
        if (linkFollowed && next <= 9 && !page.linkIntoHeader) page.linkIntoHeader = next;
        if (walked.end != WalkEnd::Continues) {
            page.end = walked.end;
            return page;
        }
        record = walked.next;
    }
}

}  // namespace quorin
