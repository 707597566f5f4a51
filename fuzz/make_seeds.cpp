// Writes the seed corpus of fuzz_viewer: fixtures made with the subject writer, each with a key script
// that walks through the paths a user takes. Usage: make_seeds OUTPUT_FOLDER [SUBJECT_FILE ...]
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "console/keys.h"
#include "authoring/subject_writer.h"

namespace {

using namespace quorin;

// Puts one input together in the layout runFuzzInput takes: a flag byte, the length low byte
// first, the subject, then the key strings end to end with no separator. A subject of 2600 bytes
// (0x0A28) gets the length bytes 0x28 and 0x0A.
std::string fuzzInput(int flags, const std::string& subject, const std::vector<std::string>& keys) {
    // Two bytes hold at most 65535, so a longer subject is cut to that. The same length must
    // govern both the header and substr, or leftover subject bytes would be read as keys.
    const std::size_t length = subject.size() > 0xFFFF ? 0xFFFF : subject.size();
    std::string input;
    input += static_cast<char>(flags);
    input += static_cast<char>(length & 0xFF);
    input += static_cast<char>(length >> 8);
    input += subject.substr(0, length);
    for (const std::string& key : keys) input += key;
    return input;
}

// The choices and the key scripts belong together: browse and prompt type these letters and page
// numbers, so a change here can leave keys that lead nowhere. Choice 9 names page 99, which the
// outline lacks, and no choice or default leads to page -7.
SubjectOutline menuSubject() {
    SubjectOutline outline;
    outline.title = "Seed subject";
    PageOutline main;
    main.number = 1;
    main.rows = {{"Main menu"}, {"1 First  2 Second  3 Own field"}};
    main.choices = {{'1', 2}, {'2', 3}, {'3', 4}, {'x', 0}, {'9', 99}};
    main.defaultPage = 2;
    PageOutline second;
    second.number = 2;
    for (int i = 0; i < 20; ++i) second.rows.push_back({"row " + std::to_string(i + 1)});
    second.previousMenuPage = 1;
    second.choices = {{'b', 1}};
    PageOutline third;
    third.number = 3;
    third.rows = {{"skips", 3}, {"back up", -2}, {"tab\there\x1d\x1c", 0}};
    third.defaultPage = 1;
    PageOutline own;
    own.number = 4;
    own.rows = {{"Answer here:"}};
    own.responseRow = 5;
    own.responseColumn = 40;
    own.choices = {{'y', 1}};
    PageOutline negative;
    negative.number = -7;
    negative.rows = {{"negative page"}};
    outline.pages = {main, second, third, own, negative};
    return outline;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_seeds OUTPUT_FOLDER [SUBJECT_FILE ...]\n";
        return 2;
    }
    const std::string out = argv[1];
    const std::string menu = subjectBytes(menuSubject());
    // Runs from the opening page. After F4 it types 2, then -7, then 88, a number no page in
    // menuSubject has.
    const std::vector<std::string> browse = {
        "1", kEnter, functionKey(1), kEnter, "3", kEnter, "y", kEnter, functionKey(2), "z", kEnter,
        kEsc, "x", kEnter, kEsc, functionKey(4), "2", kEnter, functionKey(4), "-", "7", kEnter,
        functionKey(4), "8", "8", kEnter, kEsc, functionKey(3), functionKey(1), functionKey(1),
        functionKey(10)};
    const std::vector<std::string> prompt = {
        "Q", ".", kEnter, kEsc, "A", "B", ":", kEnter, kEsc, functionKey(1), "h", kEnter, kEsc,
        "c", kEnter, "F", "U", "Z", "Z", kEnter, "1", kEnter, functionKey(10)};

    // Edited after layout, as an image, so that the links and slots can hold values set by hand.
    SubjectImage cycle = layOutSubject(menuSubject());
    putLink(cycle, 10, 10);  // the first page links to itself
    putTextSlot(cycle, 10, 2, "cycle", -1);
    // Laid out afresh, so the edits to cycle stay out of this one.
    SubjectImage hostile = layOutSubject(menuSubject());
    putDirectoryEntry(hostile, 1, 2, 2, 0);
    putDirectoryEntry(hostile, 1, 3, 3, -1);
    putPageHeader(hostile, 10, 25, 80, 2, 3);

    // The position here becomes the number in the file name, seed-0 to seed-6. Flags 1 and 3 set
    // bit 0, so those two use prompt, which starts by typing a name.
    std::vector<std::string> seeds = {
        fuzzInput(0, menu, browse),
        fuzzInput(1, menu, prompt),
        fuzzInput(3, menu, prompt),
        fuzzInput(0, imageBytes(cycle), browse),
        fuzzInput(0, imageBytes(hostile), browse),
        fuzzInput(0, truncatedTo(menu, 2600), browse),
        fuzzInput(0, "", {kEnter, functionKey(3)}),
    };
    // Files from the command line follow from seed-7 on, in argument order.
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string subject((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        seeds.push_back(fuzzInput(0, subject, browse));
    }
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // Replaces a seed of the same name but creates no folder, so OUTPUT_FOLDER must exist.
        std::ofstream file(out + "/seed-" + std::to_string(i), std::ios::binary);
        file << seeds[i];
        if (!file) {
            std::cerr << "make_seeds: cannot write into " << out << "\n";
            return 1;
        }
    }
    return 0;
}
