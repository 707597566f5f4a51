// The sites' search in real browsers (Chromium and Firefox, from disk and from a web server on
// 127.0.0.1): for the same words it lists the pages `sjt find` finds on the same files, and it
// splits text into the words the index was made of.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "publish/web_text.h"
#include "console/cp437.h"
#include "publish/archive_fixtures.h"
#include "publish/html_screen.h"
#include "publish/publish_fixtures.h"
#include "publish/search_words.h"
#include "support/captured_run.h"
#include "support/files.h"

namespace quorin {
namespace {

using test::ArchiveOnDisk;

struct Query {
    std::string text;     // as the reader types it
    std::string pattern;  // the same for sjt find -i: a word starts (and, when whole, ends) at each end
    std::vector<std::string> marks{};  // what is marked in the archive's results, when the test says
};

const std::string kBefore = "(^|[^[:alnum:]])";
const std::string kAfter = "($|[^[:alnum:]])";
const std::string kBetween = "[^[:alnum:]]+";

const std::vector<Query> kQueries = {
    {"door ", kBefore + "door" + kAfter},
    {"door", kBefore + "door", {"door", "Door"}},
    {"ad", kBefore + "ad"},
    {"r", kBefore + "r"},
    {"red door", kBefore + "red" + kBetween + "door"},
    {"The red door. ", kBefore + "the" + kBetween + "red" + kBetween + "door" + kAfter, {"the red door", "The red door", "The Red Door"}},
    {"common ", kBefore + "common" + kAfter},  // every page of the guide: more than one batch of results
    {"CAF\u00c9 ", kBefore + "caf[\u00e9\u00c9]" + kAfter, {"caf\u00e9", "CAF\u00c9"}},
    {"\u03c3igma", kBefore + "[\u03c3\u03a3]igma"},
    {"page 7 of", kBefore + "page" + kBetween + "7" + kBetween + "of"},
    {"zzyzx ", kBefore + "zzyzx" + kAfter},
};

// The pages (FOLDER|PAGE) where sjt find -i finds `pattern` in a page's text rows (3 to 22), the
// files found below `root` placed in the site by `folderOf`.
std::vector<std::string> foundPages(const std::string& pattern, const std::vector<std::string>& paths,
                                    const std::string& root, const std::string& prefix) {
    std::vector<std::string> args{"find", "-i", "--", pattern};
    args.insert(args.end(), paths.begin(), paths.end());
    const test::CapturedRun find = test::runSjtBinary(args);
    EXPECT_NE(find.status, 2) << find.err;
    std::set<std::string> pages;
    std::istringstream out(find.out);
    const std::regex line("^(.*):(-?[0-9]+):([0-9]+):.*$");
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        const int row = std::stoi(m[3].str());
        if (row < 3 || row > 22) continue;
        const std::string file = m[1].str();
        const std::string folder = root.empty() ? "" : prefix + file.substr(root.size() + 1) + "/";
        pages.insert(folder + "|" + m[2].str());
    }
    return {pages.begin(), pages.end()};
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + jsonString(item);
    return out + "]";
}

std::string queriesJson(const std::vector<std::string>& paths, const std::string& root, const std::string& prefix,
                        bool marks) {
    std::string json;
    for (const Query& q : kQueries) {
        json += std::string(json.empty() ? "" : ",") + "{\"text\":" + jsonString(q.text) +
                ",\"pages\":" + jsonList(foundPages(q.pattern, paths, root, prefix));
        if (marks && !q.marks.empty()) json += ",\"marks\":" + jsonList(q.marks);
        json += "}";
    }
    return "[" + json + "]";
}

// Every glyph between two letters, and rows of the archive's own kinds, as sjt splits them.
std::string wordsJson() {
    std::vector<std::string> texts;
    for (int code = 0; code < 256; ++code) texts.push_back(std::string("q") + static_cast<char>(code) + "Z");
    texts.push_back("\xC9\xCD door\xBA CAF\x90 \xE4igma \xAB\xFD 7-of-9 x_y don't");
    std::string json;
    for (const std::string& bytes : texts) {
        std::string utf8;
        for (char c : bytes) utf8 += cp437Glyph(static_cast<std::uint8_t>(c));
        json += std::string(json.empty() ? "" : ",") + "{\"text\":" + jsonString(utf8) + ",\"words\":" + jsonList(searchWords(bytes)) + "}";
    }
    return "[" + json + "]";
}

void runCheck(const test::TempFolder& work, const std::string& site, const std::string& queries, bool axe) {
    test::writeFile(work.file("check.json"), "{\"site\":" + jsonString(site) +
                                                 ",\"browsers\":[\"chromium\",\"firefox\"],\"servings\":[\"file\",\"http\"]"
                                                 ",\"queries\":" + queries + ",\"words\":" + wordsJson() +
                                                 ",\"axe\":" + (axe ? "true" : "false") + "}");
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/web/search_check.mjs";
    const test::CapturedRun browser = test::runCapturing({"node", script, work.file("check.json")});
    EXPECT_EQ(browser.status, 0) << "node " << script << " failed (are node, chromium, firefox and tests/web/node_modules "
                                 << "there? `make setup` installs them):\n" << browser.err << browser.out;
}

TEST(SearchInBrowsers, AnArchiveFindsThePagesSjtFindFinds) {
    const ArchiveOnDisk archive;
    const std::string site = archive.folder.file("site");
    ASSERT_EQ(test::runSjtBinary({"html", archive.root, "-o", site}).status, 1);  // its broken files left out
    std::vector<std::string> paths;
    for (const std::string& key : archive.subjects) paths.push_back(archive.path(key));
    const std::string queries = queriesJson(paths, archive.root, "subjects/", true);
    // The words chosen do find something, and some find more than one batch of pages.
    EXPECT_NE(queries.find("subjects/disk1/sub/deep/NOTES.SJT/|2"), std::string::npos);
    EXPECT_NE(queries.find("subjects/disk1/GUIDE.SJT/|30"), std::string::npos);
    runCheck(archive.folder, site, queries, true);
}

TEST(SearchInBrowsers, ALoneSubjectsSiteFindsItsOwnPages) {
    test::TempFolder work;
    const std::string subject = work.file("AUTO.SJT");
    test::writeFile(subject, test::readFile(test::demoSubjectPath()));
    ASSERT_EQ(test::runSjtBinary({"html", subject, "-o", work.file("site")}).status, 0);
    runCheck(work, work.file("site"), queriesJson({subject}, "", "", false), false);
}

}  // namespace
}  // namespace quorin
