#include "support/shared_chains.h"

#include <cstdint>
#include <functional>

#include "authoring/subject_writer.h"

namespace quorin::test {

namespace {

constexpr int kPages = 24;
constexpr int kChainStart = kFirstPageRecord + kPages;

struct Chain {
    int length = 0;          // records kChainStart on
    std::int16_t startSkips[2];  // the skips of the two rows of each page's first record (from counter 1)
    // The text and skip of slot `slot` of the chain's `index`th record, and its link (0 for the next).
    std::function<std::string(int index, int slot)> text;
    std::function<std::int16_t(int index, int slot)> skip;
    std::function<int(int index)> link;
};

// Page p (1 to 24, listed in directory order) starts at record 9 + p and links into the chain at a
// record spread over it; pages 23 and 24 enter where page 1 does.
SubjectImage sharedChainImage(const std::string& title, const Chain& chain) {
    SubjectImage image;
    putTitle(image, title);
    for (int p = 1; p <= kPages; ++p) {
        const int first = kFirstPageRecord + p - 1;
        putDirectoryEntry(image, 1, p, static_cast<std::int16_t>(p), static_cast<std::int16_t>(first));
        putTextSlot(image, first, 2, "page " + std::to_string(p), chain.startSkips[0]);
        putTextSlot(image, first, 3, "page " + std::to_string(p) + " again", chain.startSkips[1]);
        const int entry = p > kPages - 2 ? 0 : (p - 1) * 7919 % chain.length;
        putLink(image, first, static_cast<std::int16_t>(kChainStart + entry));
    }
    for (int i = 0; i < chain.length; ++i) {
        const int record = kChainStart + i;
        for (int slot = 1; slot <= kSlotsPerRecord; ++slot)
            putTextSlot(image, record, slot, chain.text(i, slot), chain.skip(i, slot));
        const int link = chain.link(i);
        putLink(image, record, static_cast<std::int16_t>(link != 0 ? link : i + 1 < chain.length ? record + 1 : 0));
    }
    return image;
}

std::string sharedChain(const std::string& title, const Chain& chain) {
    return imageBytes(sharedChainImage(title, chain));
}

std::string plainText(int index, int slot) { return "r" + std::to_string(index) + "s" + std::to_string(slot); }

// Every slot keeps the counter; the last slot of the chain's last record moves it `lap` rows a lap.
std::function<std::int16_t(int, int)> lapSkip(int length, int lap) {
    return [length, lap](int index, int slot) {
        return static_cast<std::int16_t>(index == length - 1 && slot == kSlotsPerRecord ? lap - 1 : -1);
    };
}

std::function<int(int)> backToStart(int length) {
    return [length](int index) { return index == length - 1 ? kChainStart : 0; };
}

}  // namespace

std::vector<SharedChainSubject> sharedChainSubjects() {
    std::vector<SharedChainSubject> subjects;
    // 100 records climbing one row a lap from row -1: 2,200 states, every page's text fills up.
    subjects.push_back({"a climbing cycle", sharedChain("Climbing", {100, {-2, -2}, plainText, lapSkip(100, 1),
                                                                     backToStart(100)})});
    // The same with rows that act on the screen: cursor moves, a bell, a line end, a tab, and line
    // ends that scroll the screen once the row is low enough.
    subjects.push_back({"a climbing cycle with acting rows",
                        sharedChain("Acting", {100, {-2, -2},
                                               [](int index, int slot) {
                                                   const std::string text = plainText(index, slot);
                                                   if (index % 17 == 3 && slot == 2) return "\x1c\x1c" + text;
                                                   if (index == 40 && slot == 1) return text + "\x07";
                                                   if (index == 70 && slot == 3) return "up\ndown" + text;
                                                   if (index == 90 && slot == 1) return "\t" + text;
                                                   if (index == 55 && slot == 1) return text + "\n\n\n\nscrolled";
                                                   return text;
                                               },
                                               lapSkip(100, 1), backToStart(100)})});
    // 1,500 records that keep the counter: each page's walk goes round once and stops.
    subjects.push_back({"an endless cycle", sharedChain("Endless", {1500, {0, 0}, plainText, lapSkip(1500, 0),
                                                                    backToStart(1500)})});
    // 1,500 records that keep the counter and end, the pages entering all along; one row clears the
    // screen.
    subjects.push_back({"a long chain that ends",
                        sharedChain("Ends", {1500, {0, 0},
                                             [](int index, int slot) {
                                                 return (index == 700 && slot == 2 ? "cl\x0c" : "") + plainText(index, slot);
                                             },
                                             lapSkip(1500, 0), [](int) { return 0; }})});
    // Climbing up a row a lap from row 20 until a row lands above the screen: every page faults.
    subjects.push_back({"a cycle climbing up off the screen",
                        sharedChain("Upwards", {100, {8, 9}, plainText, lapSkip(100, -1), backToStart(100)})});
    // A long chain into the header record, which links to itself (a record below 10 keeps the link
    // that led there): its slots after the title's climb a row each time round.
    subjects.push_back({"a long chain into the header record", [] {
                            SubjectImage image = sharedChainImage(
                                "Header", {1200, {0, 0}, plainText, lapSkip(1200, 0), [](int index) { return index == 1199 ? 1 : 0; }});
                            putInt16(image, 1, slotSkipOffset(1), -1);
                            putTextSlot(image, 1, 2, "header slot 2", -1);
                            putTextSlot(image, 1, 3, "header slot 3", 0);
                            return imageBytes(image);
                        }()});
    return subjects;
}

}  // namespace quorin::test
