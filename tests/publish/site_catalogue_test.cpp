// An archive's catalogue as a page per folder: which folders get a page, what each lists, and a
// folder too long for one page cut into numbered pages that lead to each other.
#include "publish/site_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "publish/site_export.h"

namespace quorin {
namespace {

// Entries keep the order of the keys given, so callers pass them in catalogue order. The folder
// comes from subjectFolder, not from a literal here, so the links expected below rest on its
// escaping leaving these plain names alone.
std::vector<SubjectEntry> entriesOf(const std::vector<std::string>& keys) {
    std::vector<SubjectEntry> entries;
    for (const std::string& key : keys) {
        SubjectEntry entry;
        entry.key = key;
        entry.folder = subjectFolder(key);
        entry.title = "Title of " + key;
        entry.pages = 3;
        entries.push_back(entry);
    }
    return entries;
}

// The pointers lead into the caller's vector, which must outlive them and must not grow while they
// are in use.
std::vector<const SubjectEntry*> pointers(const std::vector<SubjectEntry>& entries) {
    std::vector<const SubjectEntry*> out;
    for (const SubjectEntry& entry : entries) out.push_back(&entry);
    return out;
}

// Each row's link on the page (they lead down only), from the site's top, with the name it shows.
std::vector<std::pair<std::string, std::string>> rowLinks(const CataloguePage& page) {
    // The raw string needs its own delimiter, because the pattern itself holds a parenthesis
    // followed by a quote. Only a link that opens a table row matches, which keeps the pager's
    // links out.
    static const std::regex link(R"re(<tr><td><a href="([^"]*)">([^<]*)</a>)re");
    std::vector<std::pair<std::string, std::string>> links;
    // For "subjects/x/index.html" this gives "subjects/x/". For "index.html" rfind finds no slash,
    // and npos + 1 wraps to 0, so the folder is empty.
    const std::string dir = page.file.substr(0, page.file.rfind('/') + 1);
    for (auto it = std::sregex_iterator(page.html.begin(), page.html.end(), link); it != std::sregex_iterator(); ++it)
        links.emplace_back(dir + (*it)[1].str(), (*it)[2].str());
    return links;
}

TEST(CataloguePages, EveryFolderOnTheWayToSubjectsHasAPageButThoseWithOnlyOneFolderInThem) {
    // p and p/q hold only the folder below: the top lists p/q/r/ itself. In catalogue order.
    const std::vector<SubjectEntry> entries =
        entriesOf({"A.SJT", "p/q/r/E.SJT", "w/u/F.SJT", "w/v/G.SJT", "x/B.SJT", "x/y/C.SJT", "x/z/D.SJT"});
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> pages;
    // A plain assignment into the map would hide two pages written under one name; emplace refuses
    // the second, and the test names it.
    for (const CataloguePage& page : cataloguePages(pointers(entries), SiteIdentity{}))
        EXPECT_TRUE(pages.emplace(page.file, rowLinks(page)).second) << page.file << " twice";
    using Links = std::vector<std::pair<std::string, std::string>>;
    // w/ has a page because two folders branch there, x/ because it holds a subject as well as
    // folders. Folders come before subjects in a listing, so A.SJT is last on the top page though
    // its key is first.
    const std::map<std::string, Links> want = {
        {"index.html",
         {{"subjects/p/q/r/index.html", "p/q/r/"}, {"subjects/w/index.html", "w/"}, {"subjects/x/index.html", "x/"},
          {"subjects/A.SJT/index.html", "A.SJT"}}},
        {"subjects/p/q/r/index.html", {{"subjects/p/q/r/E.SJT/index.html", "E.SJT"}}},
        {"subjects/x/index.html",
         {{"subjects/x/y/index.html", "y/"}, {"subjects/x/z/index.html", "z/"}, {"subjects/x/B.SJT/index.html", "B.SJT"}}},
        {"subjects/x/y/index.html", {{"subjects/x/y/C.SJT/index.html", "C.SJT"}}},
        {"subjects/x/z/index.html", {{"subjects/x/z/D.SJT/index.html", "D.SJT"}}},
        {"subjects/w/index.html", {{"subjects/w/u/index.html", "u/"}, {"subjects/w/v/index.html", "v/"}}},
        {"subjects/w/u/index.html", {{"subjects/w/u/F.SJT/index.html", "F.SJT"}}},
        {"subjects/w/v/index.html", {{"subjects/w/v/G.SJT/index.html", "G.SJT"}}},
    };
    // Comparing whole maps also catches a page too many, such as one for p/, and rows out of
    // order.
    EXPECT_EQ(pages, want);
}

TEST(CataloguePages, AFolderPastTheBoundIsCutIntoNumberedPagesThatLeadToEachOther) {
    std::vector<std::string> keys = {"big/sub/S.SJT"};
    // Starting at 100 keeps every number three digits long, so the order of the names as text is
    // the order of the numbers.
    for (int i = 0; i < 40; ++i) keys.push_back("big/N" + std::to_string(100 + i) + ".SJT");
    const std::vector<SubjectEntry> entries = entriesOf(keys);
    constexpr std::size_t bound = 1000;
    std::vector<CataloguePage> pages = cataloguePages(pointers(entries), SiteIdentity{"Old lessons", "", "en"}, bound);
    ASSERT_GT(pages.size(), 3u);
    EXPECT_EQ(pages[0].file, "index.html");
    // The prefix takes index.html and index-2.html of big/ but not the page of big/sub/. Pages
    // stay in the order returned, so big[i] has to be page i + 1.
    std::vector<CataloguePage> big;
    for (const CataloguePage& page : pages)
        if (page.file.rfind("subjects/big/index", 0) == 0) big.push_back(page);
    ASSERT_GT(big.size(), 2u);

    std::vector<std::string> listed;
    // A dot matches no newline, so each match is one row on its own line, and the pager must stand
    // on one line too.
    static const std::regex row("<tr>.*</tr>\n"), pager(R"re(<nav class="pager"[^>]*>(.*)</nav>)re");
    for (std::size_t i = 0; i < big.size(); ++i) {
        const CataloguePage& page = big[i];
        SCOPED_TRACE(page.file);
        const std::string number = std::to_string(i + 1);
        EXPECT_EQ(page.file, i == 0 ? "subjects/big/index.html" : "subjects/big/index-" + number + ".html");
        std::size_t bytes = 0;
        // Only the rows count towards the bound, each with its newline; the title and pager come
        // on top.
        for (auto it = std::sregex_iterator(page.html.begin(), page.html.end(), row); it != std::sregex_iterator(); ++it)
            bytes += it->length();
        EXPECT_LE(bytes, bound);
        // Gathered across all the pages, so a row lost or repeated at a cut shows in the
        // comparison after the loop.
        for (const auto& [target, name] : rowLinks(page)) listed.push_back(name);
        EXPECT_NE(page.html.find("<title>big/" + std::string(kTitleDash) + "Old lessons, page " + number + " of " +
                                 std::to_string(big.size()) + "</title>"),
                  std::string::npos);
        // Above the rows and below them: each other page by its number, this one marked.
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page.html, found, pager));
        std::string want;
        // On page 2 of 3 this expects a link to index.html showing 1, a marked 2, then a link to
        // index-3.html showing 3. The links are bare file names because the pages share a folder.
        for (std::size_t n = 1; n <= big.size(); ++n) {
            const std::string file = n == 1 ? "index.html" : "index-" + std::to_string(n) + ".html";
            want += n == i + 1 ? "<span aria-current=\"page\">" + std::to_string(n) + "</span>"
                               : "<a href=\"" + file + "\">" + std::to_string(n) + "</a>";
        }
        EXPECT_EQ(found[1].str(), want);
    }
    // Every row once, in order: the folder below first, then the folder's own subjects.
    std::vector<std::string> want = {"sub/"};
    // Starts at 1 because keys[0] is listed as its folder, "sub/". Dropping four characters turns
    // "big/N100.SJT" into "N100.SJT".
    for (std::size_t i = 1; i < keys.size(); ++i) want.push_back(keys[i].substr(4));
    EXPECT_EQ(listed, want);
}

// The starting folder is empty for the site's top or ends in a slash. What the two paths share
// counts by whole folders: "subjects/ab/" and "subjects/a/" share only "subjects/", hence
// "../a/index.html". An empty target is the top itself, three steps up from "subjects/a/b/".
TEST(CatalogueLinks, FromAFolderOfTheSiteToAnyOfItsFiles) {
    const struct {
        std::string from, to, link;
    } cases[] = {
        {"", "subjects/a/index.html", "subjects/a/index.html"},
        {"subjects/a/", "subjects/a/X.SJT/", "X.SJT/"},
        {"subjects/a/X.SJT/", "subjects/a/index.html", "../index.html"},
        {"subjects/a/b/", "index.html", "../../../index.html"},
        {"subjects/ab/", "subjects/a/index.html", "../a/index.html"},
        {"subjects/a/b/", "", "../../../"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkFrom(c.from, c.to), c.link) << c.from << " to " << c.to;
}

}  // namespace
}  // namespace quorin
