#include "subject/page_walk.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quorin {

namespace {

// The display keeps its row counter in 16 bits, so a huge skip count wraps it to a negative row.
int wrapped(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }
}  // namespace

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
    PageWalk walk;
    int counter = 1;
    int record = firstRecord;
    int next = leftoverNext;
    int firstSlot = 2;
    // (record, counter) at each continuation read: coming back to one means the same rows for ever.
    std::set<std::pair<int, int>> seen;
    for (;;) {
        SubjectRecord buffer = recordOfBytes(bytes, record);
        ++walk.recordsRead;
        walk.lastRecord = record;
        if (record > 9) next = continuationLink(buffer);
        for (int slot = firstSlot; slot <= 3; ++slot) {
            if (counter > kTextRows) {
                walk.end = WalkEnd::TextFull;
                return walk;
            }
            TextSlot text = textSlot(buffer, slot);
            walk.rows.push_back({std::string(text.text), text.skipCount, counter, record, slot});
            if (counter + 2 < 1) {
                walk.end = WalkEnd::AboveScreen;
                return walk;
            }
            if (text.skipCount < 0) walk.negativeSkip = true;
            counter = wrapped(counter + text.skipCount + 1);
        }
        if (next <= 0) {
            walk.end = WalkEnd::ChainEnded;
            return walk;
        }
        if (next <= 9 && !walk.linkIntoHeader) walk.linkIntoHeader = next;
        if (counter <= kTextRows && !seen.insert({next, counter}).second) {
            walk.end = WalkEnd::NeverEnds;
            return walk;
        }
        record = next;
        firstSlot = 1;
    }
}

}  // namespace quorin
