#include "publish/search_index.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "console/screen.h"
#include "publish/html_screen.h"
#include "publish/html_site.h"
#include "publish/page_text.h"
#include "publish/site_files.h"
#include "publish/screen_words.h"
#include "publish/search_words.h"
#include "publish/site_page.h"
#include "publish/subject_summary.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

// A block ends once its rows hold this much text (ten pages or so, a small subject whole), so that
// listing a page loads a few kilobytes, however large its subject. Blocks much smaller would cost
// more in all: gzip packs ten pages' rows into about two thirds of what it makes of them in pairs.
constexpr std::size_t kBlockText = 16 * 1024;
// A word's first one, two and three characters are terms of their own ("*d", "*do", "*dor"): a word
// still being typed needs one term while it is short, and a longer one few.
constexpr std::size_t kPrefixTerms = 3;
constexpr int kFirstTextRow = 3;
constexpr int kLastTextRow = 22;

std::string registered(const std::string& json) { return "QuorinSearch.add(" + json + ");\n"; }

std::string rowCodes(const Screen& screen, int row) {
    std::string codes(kColumns, ' ');
    for (int column = 1; column <= kColumns; ++column) codes[column - 1] = static_cast<char>(cellAt(screen, row, column).code);
    return codes;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escapedField(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c == '%' || c < 32 || c == 127) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescapedField(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string rowsFile(std::size_t subject, std::size_t block) {
    return "search-rows-" + std::to_string(subject) + "-" + std::to_string(block) + ".js";
}

SubjectSearch subjectSearch(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                            const std::vector<ScreenReading>& readings, const std::string& folder) {
    SubjectSearch search;
    const std::string title = subjectTitleWords(subject.title, subject.subjectName);
    const std::string heading = "{\"subject\":[" + jsonString(urlPath(folder)) + "," + jsonString(headerName(subject)) + "," +
                                jsonString(title) + "],\"pages\":[";
    // Each term's blocks, ascending as blocks are made; a word is looked up once a block (whatever
    // its count there), since a term lists the blocks that hold it, not how often.
    std::unordered_map<std::string, std::vector<int>> terms;
    std::unordered_set<std::string> inBlock;
    auto add = [&](std::string term, int number) {
        std::vector<int>& blocks = terms[std::move(term)];
        if (blocks.empty() || blocks.back() != number) blocks.push_back(number);
    };
    std::string block;
    std::size_t blockText = 0;
    auto endBlock = [&] {
        if (block.empty()) return;
        search.blocks.push_back(registered(heading + block + "]}"));
        block.clear();
        blockText = 0;
    };
    for (std::size_t index : exportedPages(subject)) {
        const PageScreen& page = screens[index];
        std::string rows;
        std::vector<std::string> words;
        std::size_t text = 0;
        for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
            // The row as its words stand, without what only draws: the words the script matches are
            // the same as the row's own (screen_words.h).
            const std::string codes = rowCodes(page.screen, row);
            const std::string shown = drawnOut(codes);
            if (shown.empty()) continue;
            if (!rows.empty()) rows += ',';
            rows += '[';
            rows += std::to_string(row);
            rows += ',';
            rows += jsonString(shown);
            rows += ']';
            text += shown.size();
            for (std::string& word : searchWords(codes)) words.push_back(std::move(word));
        }
        if (rows.empty()) continue;
        // The last block a subject may have takes the rest, however much it is.
        if (blockText > 0 && blockText + text > kBlockText && search.blocks.size() + 1 < kMostBlocks) endBlock();
        const int number = static_cast<int>(search.blocks.size());
        if (block.empty()) inBlock.clear();
        for (std::string& word : words) {
            if (!inBlock.insert(word).second) continue;
            for (std::size_t characters = 1; characters <= kPrefixTerms; ++characters)
                add("*" + wordPrefix(word, characters), number);
            add(std::move(word), number);
        }
        const std::string file = page.page.opening ? "index.html" : htmlPageFile(page.page.number);
        const std::string name = pageName(readings[index].heading, page.page.number, page.page.opening, title);
        block += (block.empty() ? "" : ",") + std::string("[") + std::to_string(page.page.number) + "," +
                 jsonString(file) + "," + jsonString(name) + ",[" + rows + "]]";
        blockText += text;
    }
    endBlock();
    search.terms.reserve(terms.size());
    for (auto& [term, blocks] : terms) search.terms.emplace_back(term, std::move(blocks));
    std::sort(search.terms.begin(), search.terms.end());
    return search;
}

Status writeSearchAssets(FolderOutput& output) {
    return writeFolderFile(output, kSearchScriptFile, kSearchScript);
}

std::string searchRegion() {
    // Its field and results are the script's (search.js), which does the searching: till then its
    // place is kept, and without script there is none.
    return "<search class=\"site-search\" hidden></search>\n";
}

}  // namespace quorin
