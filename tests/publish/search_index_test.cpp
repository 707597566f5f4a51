// The search's words and its index: the words a row of code page 437 holds, and the index merged
// from many subjects' terms giving each term exactly its blocks, in parts a query can find.
#include "publish/search_index.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "publish/search_words.h"
#include "publish/term_index.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

TEST(SearchWords, LettersAndDigitsOfTheCodePageFoldedToLowerCase) {
    struct Case {
        std::string row;  // code page 437
        std::vector<std::string> words;
    };
    // Rows are code page 437 bytes and the expected words UTF-8. A literal is split where a hex
    // escape meets a letter that is also a hex digit: in one piece, \xB3door would be read as the
    // escape \xB3d followed by oor.
    const Case cases[] = {
        {"The RED door, 42 times.", {"the", "red", "door", "42", "times"}},
        {"caf\x82 CAF\x90 \x8E\x99\x9A \x80", {"café", "café", "äöü", "ç"}},
        {"\xB3" "door" "\xB3\xC4\xC4" "doormat\xDB", {"door", "doormat"}},  // │door│──doormat█
        {"\xE4igma \xE5igma \xE0\xE1 \xEA\xE9\xE8 \xEC", {"σigma", "σigma", "αß", "ωθφ"}},  // ∞ is no letter
        {"\xAB\xAC \xFD\xFC \xA6\xA7 \x9B\x9C\x9D", {"½¼", "²ⁿ", "ªº"}},  // ¢ £ ¥ are signs
        {"don't x_y a-b \x01\x02\x03", {"don", "t", "x", "y", "a", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(searchWords(c.row), c.words);
    }
    // The length counts characters, not bytes: σ takes two bytes in UTF-8 and must not be cut in
    // half. A word shorter than the length comes back whole.
    EXPECT_EQ(wordPrefix("σigma", 1), "σ");
    EXPECT_EQ(wordPrefix("σigma", 2), "σi");
    EXPECT_EQ(wordPrefix("a", 2), "a");
}

// A term's blocks in a part or a segment as the site's script reads them: each the step from the
// subject before (in base 36), then ".B" for a block after the subject's first.
std::vector<std::pair<int, int>> decodedKeys(const std::string& text, int subject) {
    std::vector<std::pair<int, int>> keys;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string token = text.substr(start, comma - start);
        const std::size_t dot = token.find('.');
        subject += std::stoi(token.substr(0, dot), nullptr, 36);
        keys.emplace_back(subject, dot == std::string::npos ? 0 : std::stoi(token.substr(dot + 1), nullptr, 36));
        start = comma + 1;
    }
    return keys;
}

using Postings = std::map<std::string, std::vector<std::pair<int, int>>>;

// Subject s's terms: words of its own, words of every seventh, and two of all, in one to three
// blocks; `variant` changes two of its own words.
SubjectSearch testSubject(int s, int variant = 0) {
    SubjectSearch search;
    const int blocks = 1 + s % 3;
    std::map<std::string, std::vector<int>> terms;
    for (int n = 0; n < blocks; ++n) {
        terms["all"].push_back(n);
        if (n == 0) terms["*al"].push_back(n);
        terms["seventh" + std::to_string(s % 7)].push_back(n);
        for (int k = 0; k < 12; ++k)
            terms["own" + std::to_string(s) + "word" + std::to_string(k < 2 ? k + variant * 100 : k) + "b" + std::to_string(n)].push_back(n);
    }
    for (auto& [term, numbers] : terms) search.terms.emplace_back(term, numbers);
    for (int n = 0; n < blocks; ++n) search.blocks.push_back("QuorinSearch.add(" + std::to_string(s) + ");\n");
    return search;
}

struct WrittenIndex {
    std::vector<std::string> files;  // every part and segment
    Postings postings;
    std::vector<std::size_t> partSizes;
};

// The index of `subjects` merged by `jobs` workers (each giving the subjects it takes, in whatever
// order they come) and written into `folder`; then read back as the script reads it.
// With `spill`, the shards keep next to nothing in memory: their postings go to files beside the output.
WrittenIndex mergedIndex(const std::vector<SubjectSearch>& subjects, unsigned jobs, const std::string& folder,
                         bool spill = false) {
    FolderOutput output;
    EXPECT_TRUE(beginFolderOutput(folder, kSearchFiles, output).ok);
    TermIndex index;
    if (spill) index.heldPerShard = 64;
    beginTermIndex(index, subjects.size(), jobs, spill ? output.temporary.fd : -1);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < subjects.size(); i = next++) {
            EXPECT_TRUE(addSubjectTerms(index, i, packedTerms(subjects[i])));
            (void)mergeTerms(index);
        }
        while (!mergeTerms(index)) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    std::int64_t blocks = 0;
    for (const SubjectSearch& subject : subjects) blocks += static_cast<std::int64_t>(subject.blocks.size());
    IndexFiles files;
    const Status written = writeTermIndex(index, output, {}, jobs, subjects.size(), blocks, files);
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_TRUE(writeFolderFile(output, "search-root.js", files.root).ok);

    WrittenIndex read;
    read.files = files.names;
    std::sort(read.files.begin(), read.files.end());
    const std::string search = output.temporary.path + "/search-";
    const std::string root = test::readFile(search + "root.js");
    // Two lists of quoted strings: the first term of each part, and the part's name.
    const auto quotedList = [&](const std::string& field) {
        std::vector<std::string> list;
        std::size_t at = root.find("\"" + field + "\":[");
        EXPECT_NE(at, std::string::npos) << field;
        at = root.find('[', at) + 1;
        while (root[at] == '"') {
            const std::size_t end = root.find('"', at + 1);
            list.push_back(root.substr(at + 1, end - at - 1));
            at = end + 1 + (root[end + 1] == ',' ? 1 : 0);
        }
        return list;
    };
    const std::vector<std::string> firsts = quotedList("parts"), names = quotedList("names");
    EXPECT_EQ(firsts.size(), names.size());
    std::string previous;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string part = test::readFile(search + "terms-" + names[i] + ".js");
        read.partSizes.push_back(part.size());
        // Entries: ["TERM","KEYS"] or ["TERM","KEYS",[[START,"NAME"],...]] (test terms hold no quote).
        const auto upTo = [&](std::size_t& at, char c) {
            const std::size_t end = part.find(c, at);
            std::string text = part.substr(at, end - at);
            at = end + 1;
            return text;
        };
        bool firstOfPart = true;
        for (std::size_t at = part.find("[[\"") + 1; at < part.size() && part.compare(at, 2, "[\"") == 0;) {
            at += 2;
            const std::string term = upTo(at, '"');
            at += 2;  // ,"
            const std::string first = upTo(at, '"');
            if (firstOfPart) {
                EXPECT_EQ(term, firsts[i]) << "part " << i << " is not where the root says";
            }
            firstOfPart = false;
            EXPECT_LT(previous, term);
            previous = term;
            std::vector<std::pair<int, int>>& keys = read.postings[term];
            keys = decodedKeys(first, 0);
            if (part[at] == ',') {
                at += 2;  // ,[
                while (part[at] == '[') {
                    ++at;
                    const long start = std::stol(upTo(at, ','));
                    ++at;  // "
                    const std::string name = upTo(at, '"');
                    at += part[at + 1] == ',' ? 2 : 1;  // ] and its comma
                    EXPECT_GT(start, keys.back().first * 128 + keys.back().second) << term << ": a segment out of order";
                    const std::string keysFile = test::readFile(search + "keys-" + name + ".js");
                    const std::size_t open = keysFile.find("{\"keys\":\"") + 9;
                    const auto more = decodedKeys(keysFile.substr(open, keysFile.find('"', open) - open), static_cast<int>(start / 128));
                    EXPECT_EQ(more.front().first * 128 + more.front().second, start) << term;
                    keys.insert(keys.end(), more.begin(), more.end());
                }
                ++at;  // the list's ]
            }
            ++at;  // the entry's ]
            if (part[at] == ',') ++at;
        }
    }
    abandonFolderOutput(output);
    return read;
}

Postings expectedPostings(const std::vector<SubjectSearch>& subjects) {
    Postings expected;
    for (std::size_t s = 0; s < subjects.size(); ++s)
        for (const auto& [term, blocks] : subjects[s].terms)
            for (int b : blocks) expected[term].emplace_back(static_cast<int>(s), b);
    return expected;
}

TEST(SearchIndex, PackedTermsReadBackAsTheyWere) {
    const SubjectSearch subject = testSubject(5);
    PackedTermReader reader;
    const std::string packed = packedTerms(subject);
    reader.rest = packed;
    std::vector<std::pair<std::string, std::vector<int>>> back;
    while (nextPackedTerm(reader)) back.emplace_back(reader.term, reader.blocks);
    EXPECT_FALSE(reader.damaged);
    EXPECT_EQ(back, subject.terms);
    // Cut anywhere, it is damaged, never read past its end.
    for (std::size_t cut = 1; cut < packed.size(); cut += 7) {
        PackedTermReader cutShort;
        const std::string part = packed.substr(0, cut);
        cutShort.rest = part;
        while (nextPackedTerm(cutShort)) {
        }
        EXPECT_TRUE(cutShort.damaged) << cut;
    }
}

// Many subjects, their terms merged by many workers in whatever order they finish, give each term
// exactly its blocks in catalogue order, in parts a query can find (and the long lists in
// segments); the same files whoever merges them, in memory or not; and a change to one subject changes only the files
// that hold its terms.
TEST(SearchIndex, ManySubjectsMergedGiveEachTermItsBlocksInFindableParts) {
    test::TempFolder work;
    std::vector<SubjectSearch> subjects;
    for (int s = 0; s < 3000; ++s) subjects.push_back(testSubject(s));
    const WrittenIndex one = mergedIndex(subjects, 1, work.file("one"));
    EXPECT_TRUE(one.postings == expectedPostings(subjects)) << one.postings.size() << " terms";
    EXPECT_EQ(one.postings.at("all").size(), 6000u);
    EXPECT_GT(one.partSizes.size(), 10u) << "the terms come in several parts";
    for (std::size_t size : one.partSizes) EXPECT_LE(size, 17u * 1024);
    const auto segments = std::count_if(one.files.begin(), one.files.end(), [](const std::string& name) {
        return name.rfind("search-keys-", 0) == 0;
    });
    EXPECT_GT(segments, 2) << "a term of every subject is cut into segments";

    const WrittenIndex many = mergedIndex(subjects, 8, work.file("many"));
    EXPECT_EQ(many.files, one.files);
    // Postings kept on disk past the shards' memory come back whole: the same files.
    const WrittenIndex spilled = mergedIndex(subjects, 4, work.file("spilled"), true);
    EXPECT_EQ(spilled.files, one.files);

    subjects[1500] = testSubject(1500, 1);
    const WrittenIndex changed = mergedIndex(subjects, 4, work.file("changed"));
    EXPECT_TRUE(changed.postings == expectedPostings(subjects));
    std::vector<std::string> added;
    std::set_difference(changed.files.begin(), changed.files.end(), one.files.begin(), one.files.end(), std::back_inserter(added));
    EXPECT_GT(added.size(), 0u);
    EXPECT_LE(added.size(), 6u) << "a change to one subject's words rewrote much of the index";
}
}  // namespace
}  // namespace quorin
