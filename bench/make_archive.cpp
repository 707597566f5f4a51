// Makes a synthetic archive for the export and search benchmarks: COUNT subjects of mixed sizes (most
// of a few pages, some of dozens, a few of a hundred and more) in nested folders, their rows words of
// a made-up vocabulary drawn as natural text draws words (a few very common, most rare), with box
// lines and code page 437 letters here and there. The same COUNT and SEED give the same archive.
//
// usage: make_archive COUNT FOLDER [SEED]
// Prints, as a JSON object, queries for the search benchmark: words common, middling and rare, the
// start of a common word, and a phrase the archive holds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "authoring/subject_writer.h"

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

const char* const kSyllables[] = {"ka", "lo", "mi", "ran", "te", "dor", "vi", "sel", "pa", "qu", "an", "or",
                                  "es", "tu", "bel", "gri", "mon", "sa", "ve", "lin", "cor", "da", "fen", "hu"};

std::vector<std::string> vocabulary(Random& random, std::size_t size) {
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (words.size() < size) {
        std::string word;
        const int syllables = 1 + random.below(4);
        for (int s = 0; s < syllables; ++s) word += kSyllables[random.below(24)];
        if (random.below(40) == 0) word += '\x82';  // é
        if (seen.insert(word).second) words.push_back(word);
    }
    return words;
}

// A word by rank, rank r drawn about 1/r as often as the first (Zipf's law), by inverting the
// harmonic sums in `cumulative`.
const std::string& drawWord(Random& random, const std::vector<std::string>& words, const std::vector<double>& cumulative) {
    const double target = random.unit() * cumulative.back();
    std::size_t lo = 0, hi = cumulative.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cumulative[mid] < target) lo = mid + 1;
        else hi = mid;
    }
    return words[lo];
}

int pageCount(Random& random) {
    const double kind = random.unit();
    if (kind < 0.70) return 1 + random.below(5);
    if (kind < 0.95) return 6 + random.below(25);
    return 31 + random.below(120);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: make_archive COUNT FOLDER [SEED]\n";
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::filesystem::path folder = argv[2];
    Random random{argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1};
    const std::vector<std::string> words = vocabulary(random, 20000);
    std::vector<double> cumulative;
    double sum = 0;
    for (std::size_t r = 1; r <= words.size(); ++r) cumulative.push_back(sum += 1.0 / static_cast<double>(r));

    std::string phrase;
    long pages = 0;
    for (int i = 0; i < count; ++i) {
        quorin::SubjectOutline outline;
        outline.title = "Subject " + std::to_string(i) + ": " + drawWord(random, words, cumulative) + " " +
                        drawWord(random, words, cumulative);
        const int n = pageCount(random);
        pages += n;
        for (int p = 1; p <= n; ++p) {
            quorin::PageOutline page;
            page.number = static_cast<std::int16_t>(p);
            const int rows = 4 + random.below(17);
            const bool framed = random.below(10) == 0;
            for (int r = 0; r < rows; ++r) {
                std::string text = framed ? "\xBA " : "   ";
                const int length = 20 + random.below(56);
                while (static_cast<int>(text.size()) < length) text += drawWord(random, words, cumulative) + (random.below(12) ? " " : ". ");
                if (framed) text += "\xBA";
                if (phrase.empty() && i == 0) phrase = text.substr(3, text.find(' ', text.find(' ', 3) + 1) - 3);
                page.rows.push_back({text.substr(0, 80)});
            }
            if (p == 1)
                for (int to = 2; to <= n && to <= 21; ++to) page.choices.push_back({static_cast<std::uint8_t>('A' + to - 2), static_cast<std::int16_t>(to)});
            else page.defaultPage = static_cast<std::int16_t>(p % n + 1);
            outline.pages.push_back(page);
        }
        // Ten volumes of ten disks each, and every seventh subject a folder further down.
        std::filesystem::path place = folder / ("vol" + std::to_string(i * 10 / std::max(count, 1))) /
                                      ("disk" + std::to_string(i % 10));
        if (i % 7 == 0) place /= "extra";
        std::filesystem::create_directories(place);
        char name[16];
        std::snprintf(name, sizeof name, "S%05d.SJT", i);
        if (!quorin::writeSubjectFile((place / name).string(), quorin::subjectBytes(outline))) {
            std::cerr << "make_archive: cannot write " << (place / name).string() << "\n";
            return 1;
        }
    }
    auto utf8 = [](std::string word) {
        std::string out;
        for (char c : word) out += c == '\x82' ? std::string("\xC3\xA9") : std::string(1, c);
        return out;
    };
    std::cout << "{\"subjects\":" << count << ",\"pages\":" << pages << ",\"queries\":[\"" << utf8(words[0]) << " \",\""
              << utf8(words[49]) << " \",\"" << utf8(words[4999]) << " \",\"" << utf8(words[0].substr(0, 3)) << "\",\""
              << utf8(phrase) << "\"]}\n";
    return 0;
}
