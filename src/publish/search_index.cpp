#include "publish/search_index.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <set>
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
#include "files/fingerprint.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

// A block ends once its rows hold this much text (ten pages or so, a small subject whole), so that
// listing a page loads a few kilobytes, however large its subject. Blocks much smaller would cost
// more in all: gzip packs ten pages' rows into about two thirds of what it makes of them in pairs.
constexpr std::size_t kBlockText = 16 * 1024;
// A terms part ends once it holds this much; a single term longer than that has a part of its own.
constexpr std::size_t kPartText = 16 * 1024;
// A word's first one, two and three characters are terms of their own ("*d", "*do", "*dor"): a word
// still being typed needs one term while it is short, and a longer one few.
constexpr std::size_t kPrefixTerms = 3;
// Parts merged at once: the files open together, well under any system's limit.
constexpr std::size_t kMergeWidth = 128;

constexpr const char* kPartHeader = "quorin-subject-part 2";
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

std::string base36(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

// "3,5,9" and each number plus `offset`, appended to `out` as numbers.
void appendNumbers(std::string_view text, std::int64_t offset, std::vector<std::int64_t>& out) {
    std::int64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
        } else if (c == ',') {
            if (any) out.push_back(value + offset);
            value = 0;
            any = false;
        }
    }
    if (any) out.push_back(value + offset);
}

std::string joinedNumbers(const std::vector<std::int64_t>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? "," : "") + std::to_string(numbers[i]);
    return out;
}

// ---- The merge of term lists ------------------------------------------------------------------------

// A sorted list of "term\tn,n,n" lines: a subject's part (after its header, the numbers its own
// blocks, `offset` its first block in the site) or a run an earlier merge wrote (site blocks).
struct TermReader {
    std::ifstream in;
    const SubjectSearch* search = nullptr;  // or the terms of a subject just exported, from memory
    std::size_t next = 0;
    std::int64_t offset = 0;
    std::string term;
    std::string postings;
};

bool nextTerm(TermReader& reader) {
    if (reader.search) {
        if (reader.next >= reader.search->terms.size()) return false;
        const auto& [term, blocks] = reader.search->terms[reader.next++];
        reader.term = term;
        reader.postings.clear();
        for (std::size_t i = 0; i < blocks.size(); ++i) reader.postings += (i ? "," : "") + std::to_string(blocks[i]);
        return true;
    }
    std::string line;
    while (std::getline(reader.in, line) && !line.empty()) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        reader.term = line.substr(0, tab);
        reader.postings = line.substr(tab + 1);
        return true;
    }
    return false;
}

// The site's terms parts as they fill, and the first term of each for the root.
struct PartsWriter {
    FolderOutput* output = nullptr;
    std::string json;
    std::vector<std::string> firstTerms;
    OutputStatus status;
};

OutputStatus flushPart(PartsWriter& writer) {
    if (writer.json.empty()) return {};
    const std::string name = "search-terms-" + std::to_string(writer.firstTerms.size() - 1) + ".js";
    OutputStatus status = writeFolderFile(*writer.output, name, registered("{\"terms\":[" + writer.json + "]}"));
    writer.json.clear();
    return status;
}

// Where merged terms go: a run file for a later merge, or the site's parts.
struct TermSink {
    std::ofstream* run = nullptr;
    PartsWriter* parts = nullptr;
};

OutputStatus emitTerm(TermSink& sink, const std::string& term, const std::vector<std::int64_t>& blocks) {
    if (sink.run) {
        *sink.run << term << '\t' << joinedNumbers(blocks) << '\n';
        return {};
    }
    PartsWriter& writer = *sink.parts;
    // Blocks as the differences between neighbours, in base 36: most are one or two digits.
    std::string deltas;
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        deltas += (i ? "," : "") + base36(static_cast<std::uint64_t>(blocks[i] - previous));
        previous = blocks[i];
    }
    const std::string entry = "[" + jsonString(term) + ",\"" + deltas + "\"]";
    if (!writer.json.empty() && writer.json.size() + entry.size() > kPartText)
        if (OutputStatus status = flushPart(writer); !status.ok) return status;
    if (writer.json.empty()) writer.firstTerms.push_back(term);
    else writer.json += ',';
    writer.json += entry;
    return {};
}

// Merges the readers' terms into `sink` in term order; a term's blocks are those of the first reader
// holding it, then of the next, and so on: ascending, as the readers are in block order.
OutputStatus mergeTerms(std::vector<TermReader>& readers, TermSink& sink) {
    using Head = std::pair<std::string, std::size_t>;  // term, reader
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (nextTerm(readers[i])) heads.emplace(readers[i].term, i);
    std::vector<std::int64_t> blocks;
    while (!heads.empty()) {
        const std::string term = heads.top().first;
        blocks.clear();
        while (!heads.empty() && heads.top().first == term) {
            const std::size_t i = heads.top().second;
            heads.pop();
            appendNumbers(readers[i].postings, readers[i].offset, blocks);
            if (nextTerm(readers[i])) heads.emplace(readers[i].term, i);
        }
        if (OutputStatus status = emitTerm(sink, term, blocks); !status.ok) return status;
    }
    return {};
}

struct TermInput {
    std::string path;
    std::int64_t offset = 0;
    bool part = false;  // a subject's part: its header comes first
    const SubjectSearch* search = nullptr;
};

bool openReader(const TermInput& input, TermReader& reader) {
    reader.offset = input.offset;
    reader.search = input.search;
    if (input.search) return true;
    reader.in.open(input.path, std::ios::binary);
    if (!reader.in) return false;
    if (input.part) {
        std::string line;
        while (std::getline(reader.in, line) && !line.empty()) {
        }
    }
    return true;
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

std::string rowsFile(std::int64_t block) { return "search-rows-" + std::to_string(block) + ".js"; }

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
        if (blockText > 0 && blockText + text > kBlockText) endBlock();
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

std::string subjectPartText(const SubjectEntry& entry, const SubjectSearch& search) {
    std::string text = std::string(kPartHeader) + "\nstamp " + escapedField(entry.stamp) +
                       "\nsource " + escapedField(entry.source) + "\nkey " + escapedField(entry.key) +
                       "\nfolder " + escapedField(entry.folder) + "\nname " + escapedField(entry.name) +
                       "\ntitle " + escapedField(entry.title) + "\npages " + std::to_string(entry.pages) +
                       "\nrecords " + std::to_string(entry.records) + "\nblocks " + std::to_string(search.blocks.size()) +
                       "\n";
    for (const auto& [name, fingerprint] : entry.files) text += "file " + fingerprint + " " + escapedField(name) + "\n";
    text += "\n";
    for (const auto& [term, blocks] : search.terms) {
        text += term + '\t';
        for (std::size_t i = 0; i < blocks.size(); ++i) text += (i ? "," : "") + std::to_string(blocks[i]);
        text += '\n';
    }
    // Then the blocks, a line each (their scripts hold no line end).
    text += '\n';
    for (const std::string& block : search.blocks) text += block.substr(0, block.find_last_not_of('\n') + 1) + '\n';
    return text;
}

bool readSubjectEntry(const std::string& partPath, SubjectEntry& entry) {
    std::ifstream in(partPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kPartHeader) return false;
    entry = SubjectEntry{};
    std::set<std::string> seen;
    while (std::getline(in, line) && !line.empty()) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        const std::string field = line.substr(0, space);
        if (field == "file") {
            const std::size_t next = line.find(' ', space + 1);
            if (next == std::string::npos) return false;
            entry.files.emplace_back(unescapedField(std::string_view(line).substr(next + 1)),
                                     line.substr(space + 1, next - space - 1));
            continue;
        }
        const std::string value = unescapedField(std::string_view(line).substr(space + 1));
        seen.insert(field);
        if (field == "stamp") entry.stamp = value;
        else if (field == "source") entry.source = value;
        else if (field == "key") entry.key = value;
        else if (field == "folder") entry.folder = value;
        else if (field == "name") entry.name = value;
        else if (field == "title") entry.title = value;
        else if (field == "pages") entry.pages = std::atoi(value.c_str());
        else if (field == "records") entry.records = std::atoi(value.c_str());
        else if (field == "blocks") entry.blocks = std::atoi(value.c_str());
    }
    return seen.size() >= 9 && entry.blocks >= 0;
}

namespace {

// The terms of every subject's part, merged into the site's terms parts (their first terms in
// `parts`), `firstBlocks[i]` the number of entries[i]'s first block.
OutputStatus writeTermParts(FolderOutput& output, const std::vector<SubjectEntry>& entries,
                            const std::vector<SubjectTerms>& terms, const std::vector<std::int64_t>& firstBlocks,
                            PartsWriter& parts) {
    std::vector<TermInput> inputs;
    for (std::size_t i = 0; i < entries.size(); ++i)
        inputs.push_back({terms[i].partPath, firstBlocks[i], true, terms[i].search});

    // Merged kMergeWidth at a time into runs, and the runs again, until one merge takes them all.
    namespace fs = std::filesystem;
    const std::string scratch = output.temporary.path + "/.sjt-merge";
    std::error_code ignored;
    struct Scratch {
        std::string path;
        ~Scratch() {
            std::error_code e;
            fs::remove_all(path, e);
        }
    } cleanup{scratch};
    int runs = 0;
    while (inputs.size() > kMergeWidth) {
        if (!fs::is_directory(scratch, ignored) && !fs::create_directory(scratch, ignored))
            return {false, "cannot write " + scratch + ": " + ignored.message()};
        std::vector<TermInput> next;
        for (std::size_t from = 0; from < inputs.size(); from += kMergeWidth) {
            std::vector<TermReader> readers(std::min(kMergeWidth, inputs.size() - from));
            for (std::size_t i = 0; i < readers.size(); ++i)
                if (!openReader(inputs[from + i], readers[i])) return {false, "cannot read " + inputs[from + i].path};
            const std::string run = scratch + "/run-" + std::to_string(runs++);
            std::ofstream out(run, std::ios::binary);
            TermSink sink{&out, nullptr};
            if (OutputStatus status = mergeTerms(readers, sink); !status.ok) return status;
            out.close();
            if (!out) return {false, "cannot write " + run};
            next.push_back({run, 0, false});
        }
        for (const TermInput& input : inputs)
            if (!input.part) fs::remove(input.path, ignored);
        inputs = std::move(next);
    }
    std::vector<TermReader> readers(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!openReader(inputs[i], readers[i])) return {false, "cannot read " + inputs[i].path};
    TermSink sink{nullptr, &parts};
    if (OutputStatus status = mergeTerms(readers, sink); !status.ok) return status;
    return flushPart(parts);
}

}  // namespace

OutputStatus writeSearchIndex(FolderOutput& output, const std::vector<SubjectEntry>& entries,
                              const std::vector<SubjectTerms>& terms) {
    std::vector<std::int64_t> firstBlocks;
    std::int64_t blocks = 0;
    for (const SubjectEntry& entry : entries) {
        firstBlocks.push_back(blocks);
        blocks += entry.blocks;
    }
    // A site of one block has no terms: its search reads that block for any query, which costs no
    // more than reading a terms part would.
    PartsWriter parts;
    parts.output = &output;
    if (blocks > 1)
        if (OutputStatus status = writeTermParts(output, entries, terms, firstBlocks, parts); !status.ok) return status;

    // Each subject's blocks, from its part, under the numbers the terms give them.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (const SubjectSearch* search = terms[i].search) {
            for (std::size_t n = 0; n < search->blocks.size(); ++n)
                if (OutputStatus status = writeFolderFile(output, rowsFile(firstBlocks[i] + static_cast<std::int64_t>(n)),
                                                          search->blocks[n]);
                    !status.ok)
                    return status;
            continue;
        }
        const std::string& partPath = terms[i].partPath;
        std::ifstream in(partPath, std::ios::binary);
        std::string line;
        int blank = 0;
        while (blank < 2 && std::getline(in, line)) blank += line.empty() ? 1 : 0;
        for (int n = 0; n < entries[i].blocks; ++n) {
            if (!std::getline(in, line)) return {false, "cannot read " + partPath + ": it ends before its blocks"};
            if (OutputStatus status = writeFolderFile(output, rowsFile(firstBlocks[i] + n), line + "\n"); !status.ok) return status;
        }
    }
    std::string firsts;
    for (const std::string& term : parts.firstTerms) firsts += (firsts.empty() ? "" : ",") + jsonString(term);
    const std::string root = "{\"version\":1,\"subjects\":" + std::to_string(entries.size()) +
                             ",\"blocks\":" + std::to_string(blocks) +
                             ",\"parts\":[" + firsts + "]}";
    return writeFolderFile(output, "search-root.js", registered(root));
}

OutputStatus writeSearchAssets(FolderOutput& output) {
    return writeFolderFile(output, kSearchScriptFile, kSearchScript);
}

std::string searchRegion() {
    // Its field and results are the script's (search.js), which does the searching: till then its
    // place is kept, and without script there is none.
    return "<search class=\"site-search\" hidden></search>\n";
}

}  // namespace quorin
