// The search's words and its index: the words a row of code page 437 holds, and the index merged
// from many subjects' parts giving each term exactly its blocks, in parts a query can find.
#include "publish/search_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "publish/search_words.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

TEST(SearchWords, LettersAndDigitsOfTheCodePageFoldedToLowerCase) {
    struct Case {
        std::string row;  // code page 437
        std::vector<std::string> words;
    };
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
    EXPECT_EQ(wordPrefix("σigma", 1), "σ");
    EXPECT_EQ(wordPrefix("σigma", 2), "σi");
    EXPECT_EQ(wordPrefix("a", 2), "a");
}

// The numbers of a terms part's entry: differences in base 36.
std::vector<int> decodedBlocks(const std::string& deltas) {
    std::vector<int> blocks;
    int at = 0;
    std::size_t start = 0;
    while (start <= deltas.size()) {
        std::size_t comma = deltas.find(',', start);
        if (comma == std::string::npos) comma = deltas.size();
        at += std::stoi(deltas.substr(start, comma - start), nullptr, 36);
        blocks.push_back(at);
        start = comma + 1;
    }
    return blocks;
}

TEST(SearchIndex, ManySubjectsMergedGiveEachTermItsBlocksInFindableParts) {
    test::TempFolder work;
    FolderOutput output;
    OwnFiles own = kSearchFiles;
    own.push_back("parts/#");
    ASSERT_TRUE(beginFolderOutput(work.file("site"), own, output).ok);

    // 300 subjects, more than one merge takes at once: words of their own, words of every seventh,
    // and a word of all, in one to three blocks each; every fifth held in memory, the others in parts.
    std::map<std::string, std::vector<int>> expected;
    std::vector<SubjectEntry> entries;
    std::vector<SubjectTerms> parts;
    std::vector<SubjectSearch> inMemory;
    inMemory.reserve(300);
    int first = 0;
    for (int s = 0; s < 300; ++s) {
        SubjectSearch search;
        const int blocks = 1 + s % 3;
        for (int n = 0; n < blocks; ++n) search.blocks.push_back("QuorinSearch.add(" + std::to_string(s) + "," + std::to_string(n) + ");\n");
        std::map<std::string, std::vector<int>> terms;
        for (int n = 0; n < blocks; ++n) {
            terms["all"].push_back(n);
            terms["seventh" + std::to_string(s % 7)].push_back(n);
            for (int k = 0; k < 12; ++k) terms["own" + std::to_string(s) + "word" + std::to_string(k) + "b" + std::to_string(n)].push_back(n);
        }
        for (auto& [term, numbers] : terms) {
            search.terms.emplace_back(term, numbers);
            for (int n : numbers) expected[term].push_back(first + n);
        }
        SubjectEntry entry;
        entry.key = "s" + std::to_string(s);
        entry.folder = "subjects/" + entry.key + "/";
        entry.blocks = blocks;
        first += blocks;
        const std::string part = "parts/" + std::to_string(s);
        ASSERT_TRUE(writeFolderFile(output, part, subjectPartText(entry, search)).ok);
        SubjectEntry back;
        ASSERT_TRUE(readSubjectEntry(output.temporary.path + "/" + part, back));
        EXPECT_EQ(back.folder, entry.folder);
        EXPECT_EQ(back.blocks, blocks);
        entries.push_back(entry);
        if (s % 5 == 0) {
            inMemory.push_back(search);
            parts.push_back({"", &inMemory.back()});
        } else {
            parts.push_back({output.temporary.path + "/" + part});
        }
    }
    const OutputStatus written = writeSearchIndex(output, entries, parts);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_FALSE(std::filesystem::exists(output.temporary.path + "/.sjt-merge")) << "the merge's runs are left behind";

    const std::string search = output.temporary.path + "/search-";
    const std::string root = test::readFile(search + "root.js");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(root, m, std::regex("\"parts\":\\[(.*)\\]\\}")));
    // Each subject's blocks, in order, under the numbers the terms give them.
    for (int s = 0, block = 0; s < 300; ++s)
        for (int n = 0; n < 1 + s % 3; ++n, ++block)
            EXPECT_EQ(test::readFile(search + "rows-" + std::to_string(block) + ".js"),
                      "QuorinSearch.add(" + std::to_string(s) + "," + std::to_string(n) + ");\n");
    std::vector<std::string> firstTerms;
    const std::string partList = m[1].str();
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(partList.begin(), partList.end(), quoted); it != std::sregex_iterator(); ++it)
        firstTerms.push_back((*it)[1].str());
    ASSERT_GT(firstTerms.size(), 3u) << "the terms come in several parts";

    std::map<std::string, std::vector<int>> got;
    std::string previous;
    const std::regex entry("\\[\"([^\"]*)\",\"([^\"]*)\"\\]");
    for (std::size_t i = 0; i < firstTerms.size(); ++i) {
        const std::string part = test::readFile(search + "terms-" + std::to_string(i) + ".js");
        EXPECT_LE(part.size(), 17u * 1024);
        bool firstOfPart = true;
        for (auto it = std::sregex_iterator(part.begin(), part.end(), entry); it != std::sregex_iterator(); ++it) {
            const std::string term = (*it)[1].str();
            if (firstOfPart) {
                EXPECT_EQ(term, firstTerms[i]) << "part " << i << " is not where the root says";
            }
            firstOfPart = false;
            EXPECT_LT(previous, term);
            previous = term;
            got[term] = decodedBlocks((*it)[2].str());
        }
    }
    EXPECT_TRUE(got == expected) << got.size() << " terms, " << expected.size() << " expected";
    EXPECT_EQ(got["all"].size(), 600u);
    abandonFolderOutput(output);
}

}  // namespace
}  // namespace quorin
