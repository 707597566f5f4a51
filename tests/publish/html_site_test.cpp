#include "publish/html_site.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "console/cp437.h"
#include "console/keys.h"
#include "publish/site_export.h"
#include "publish/html_screen.h"
#include "publish/page_screens.h"
#include "publish/publish_fixtures.h"
#include "publish/web_text.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"
#include "viewer/browse_support.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::CapturedRun;
using test::readFile;
using test::runCapturing;
using test::runSjtBinary;
using test::TempFolder;
using test::operator+;

// One subject's site, as sjt html with that one file writes it.
SiteResult exportOne(const std::string& subject, const std::string& folder) {
    SiteOptions options;
    options.paths = {subject};
    options.folder = folder;
    return exportSite(options);
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The screen a page file holds, read back from its markup: per row the glyphs and the attribute of
// each cell (from the classes of the span around it; none is light grey on black), the blanks a row
// ends with put back.
struct ReadScreen {
    std::vector<std::string> glyphs;
    std::vector<std::string> attributes;
    std::string label;
};

std::uint8_t attributeFromClasses(const std::string& classes) {
    std::smatch m;
    int foreground = 7, background = 0;
    if (std::regex_search(classes, m, std::regex("\\bf(\\d+)\\b"))) foreground = std::stoi(m[1]);
    if (std::regex_search(classes, m, std::regex("\\bb(\\d+)\\b"))) background = std::stoi(m[1]);
    const bool blink = std::regex_search(classes, std::regex("\\bk\\b"));
    return static_cast<std::uint8_t>((blink ? 128 : 0) + background * 16 + foreground);
}

ReadScreen readScreen(const std::string& html) {
    ReadScreen screen;
    std::smatch label;
    if (std::regex_search(html, label, std::regex("id=\"screen\"[^>]*aria-label=\"([^\"]*)\""))) screen.label = label[1];
    const std::string open = "<pre aria-hidden=\"true\">";
    const std::size_t start = html.find(open) + open.size();
    const std::size_t end = html.find("</pre>", start);
    std::vector<std::string> classStack;
    std::string glyphs;
    std::string attributes;
    int cells = 0;
    auto endRow = [&] {
        for (; cells < kColumns; ++cells) glyphs += ' ', attributes += "07";
        screen.glyphs.push_back(glyphs);
        screen.attributes.push_back(attributes);
        glyphs.clear();
        attributes.clear();
        cells = 0;
    };
    const std::string body = html.substr(start, end - start);
    for (std::size_t i = 0; i < body.size();) {
        if (body.compare(i, 13, "<span class=\"") == 0) {
            const std::size_t close = body.find("\">", i);
            classStack.push_back(body.substr(i + 13, close - i - 13));
            i = close + 2;
        } else if (body.compare(i, 7, "</span>") == 0) {
            classStack.pop_back();
            i += 7;
        } else if (body[i] == '\n') {
            endRow();
            ++i;
        } else {
            std::string glyph;
            if (body.compare(i, 5, "&amp;") == 0) glyph = "&", i += 5;
            else if (body.compare(i, 4, "&lt;") == 0) glyph = "<", i += 4;
            else if (body.compare(i, 4, "&gt;") == 0) glyph = ">", i += 4;
            else {
                char32_t ignored = 0;
                const std::size_t length = decodeUtf8Character(std::string_view(body).substr(i), ignored);
                EXPECT_GT(length, 0u) << "ill-formed UTF-8 in the screen";
                glyph = body.substr(i, length ? length : 1);
                i += length ? length : 1;
            }
            std::string classes;
            for (const std::string& c : classStack)
                if (c != "cursor") classes = c;
            const std::uint8_t attribute = attributeFromClasses(classes);
            glyphs += glyph;
            const char hex[] = "0123456789abcdef";
            attributes += hex[attribute >> 4];
            attributes += hex[attribute & 15];
            ++cells;
        }
    }
    endRow();
    return screen;
}

// The file of each page of the subject: index.html the opening, which is page 1 too when page 1 is
// record 10's page.
std::string fileOf(const PublishedSubject& subject, std::size_t index) {
    const PageRef& ref = subject.pages[index];
    return ref.opening || isOpeningAgain(subject, index) ? "index.html" : htmlPageFile(ref.number);
}

const std::set<std::string> kSharedFiles{".sjt-output", "404.html",  "contents.html",  "favicon.svg", "print.html",
                                         "screen.css",  "screen.js", "viewer.js",      "search-root.js", "search.js",
                                         "subject.js"};

// Every file of the site against the viewer's own screen of that page, cell by cell.
void expectPagesAreTheViewers(const std::string& subjectPath, const std::string& label) {
    TempFolder out;
    const std::string site = out.file("site");
    const SiteResult result = exportOne(subjectPath, site);
    ASSERT_EQ(result.error, "") << label;
    PublishedSubject subject;
    ASSERT_EQ(openPublished(subjectPath, {}, subject).error, "");
    std::set<std::string> expectedFiles = kSharedFiles;
    for (const std::string& name : filesIn(site))
        if (std::regex_match(name, std::regex("search-(terms|keys|rows)-[0-9-]+\\.js"))) expectedFiles.insert(name);
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        const PageRef& ref = subject.pages[i];
        const std::string name = fileOf(subject, i);
        expectedFiles.insert(name);
        SCOPED_TRACE(label + ": " + name);
        const std::string html = readFile(site + "/" + name);
        ASSERT_NE(html.find("<html lang=\"en\">"), std::string::npos);
        const ReadScreen shown = readScreen(html);
        const PageScreen page = pageScreen(subject, i);
        ASSERT_EQ(shown.glyphs.size(), static_cast<std::size_t>(kRows));
        EXPECT_NE(shown.label.find(ref.opening || isOpeningAgain(subject, i) ? "opening" : "page " + std::to_string(ref.number)),
                  std::string::npos);
        for (int row = 1; row <= kRows; ++row) {
            EXPECT_EQ(shown.glyphs[row - 1], cellGlyphs(page.screen, row, 1, kColumns)) << "row " << row;
            EXPECT_EQ(shown.attributes[row - 1], cellAttributes(page.screen, row, 1, kColumns)) << "row " << row;
        }
    }
    EXPECT_EQ(filesIn(site), expectedFiles);
}

TEST(HtmlSite, EveryPageShowsTheViewersCells) {
    expectPagesAreTheViewers(test::demoSubjectPath(), "demo");
    for (const test::OddSubject& odd : test::oddSubjects()) {
        TempFolder folder;
        test::writeFile(folder.file("AUTO.SJT"), odd.bytes);
        expectPagesAreTheViewers(folder.file("AUTO.SJT"), odd.name);
    }
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

// Without script the choices, default pages and previous menus are links that reach every page of
// the demo from its opening, and every link is a file of the site. The contents page lists every page
// once, each under its previous menu.
TEST(HtmlSite, LinksWalkTheDemoWithoutScript) {
    TempFolder out;
    const std::string site = out.file("site");
    ASSERT_EQ(exportOne(test::demoSubjectPath(), site).error, "");
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> toVisit{"index.html"};
    const std::regex link("href=\"([^\"]*)\"");
    while (!toVisit.empty()) {
        const std::string html = readFile(site + "/" + toVisit.back());
        toVisit.pop_back();
        const std::string body = between(html, "<body>", "</body>");
        for (std::sregex_iterator m(body.begin(), body.end(), link), end; m != end; ++m) {
            const std::string target = (*m)[1];
            if (target == "#screen") continue;
            ASSERT_TRUE(fs::exists(site + "/" + target)) << target;
            ASSERT_EQ(target.find('/'), std::string::npos) << "not a relative link: " << target;
            // The choices alone, not the way to the contents, must reach every page.
            if (target == "contents.html") continue;
            if (reached.insert(target).second) toVisit.push_back(target);
        }
    }
    // The contents lead to print.html, and a web host to 404.html.
    std::set<std::string> pages = filesIn(site);
    std::erase_if(pages, [](const std::string& name) {
        return !name.ends_with(".html") || name == "contents.html" || name == "print.html" || name == "404.html";
    });
    EXPECT_EQ(reached, pages);

    // Page 1 (index.html) holds pages 2 to 7, and page 6 its sub-menu's pages 61 and 62.
    const std::string contents = readFile(site + "/contents.html");
    std::string outline;
    for (std::size_t at = 0; at < contents.size(); ++at) {
        if (contents.compare(at, 4, "<ul>") == 0) outline += "(";
        if (contents.compare(at, 5, "</ul>") == 0) outline += ")";
        const std::string page = "href=\"page", one = "<li><a href=\"index.html";  // page 1 is the opening
        if (contents.compare(at, page.size(), page) == 0)
            outline += " " + contents.substr(at + page.size(), contents.find('.', at) - at - page.size());
        if (contents.compare(at, one.size(), one) == 0) outline += " 1";
    }
    EXPECT_EQ(outline, "( 1( 2 3 4 5 6( 61 62) 7))");
}

// A contents page for a subject whose previous menus go round in a loop, with no page 1: every page
// once all the same, none lost.
TEST(HtmlSite, ContentsListEveryPageOfALoopOfMenus) {
    SubjectOutline outline;
    outline.title = "Loops";
    for (std::int16_t number : {3, 4, 5, 8}) {
        PageOutline page;
        page.number = number;
        page.rows = {{"Page " + std::to_string(number)}};
        page.previousMenuPage = number == 3 ? 4 : number == 4 ? 5 : number == 5 ? 3 : 8;
        outline.pages.push_back(page);
    }
    TempFolder work;
    test::writeFile(work.file("AUTO.SJT"), subjectBytes(outline));
    ASSERT_EQ(exportOne(work.file("AUTO.SJT"), work.file("site")).error, "");
    const std::string contents = readFile(work.file("site/contents.html"));
    std::multiset<std::string> listed;
    const std::regex link("href=\"page(-?\\d+)\\.html\"");
    for (std::sregex_iterator m(contents.begin(), contents.end(), link), end; m != end; ++m) listed.insert((*m)[1]);
    EXPECT_EQ(listed, (std::multiset<std::string>{"3", "4", "5", "8"}));
}

// Every document of a site: the site's own files only, no inline script or style, one heading, a title
// and a description saying what the page is about.
TEST(HtmlSite, EveryDocumentKeepsToTheSitesOwnFiles) {
    TempFolder out;
    const std::string site = out.file("site");
    ASSERT_EQ(exportOne(test::demoSubjectPath(), site).error, "");
    const std::string policy =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'self' "
        "'wasm-unsafe-eval'; base-uri 'none'; form-action 'none'\">";
    for (const std::string& name : filesIn(site)) {
        if (!name.ends_with(".html")) continue;
        SCOPED_TRACE(name);
        const std::string html = readFile(site + "/" + name);
        const std::string head = between(html, "<head>", "</head>");
        EXPECT_NE(head.find(policy), std::string::npos);
        EXPECT_EQ(std::regex_search(html, std::regex("<script(?![^>]*\\bsrc=)")), false) << "an inline script";
        EXPECT_EQ(std::regex_search(html, std::regex("<style|\\sstyle=|\\son[a-z]+=")), false) << "inline style or handler";
        EXPECT_EQ(std::regex_search(html, std::regex("(href|src)=\"[a-z]+:")), false) << "a file from elsewhere";
        std::smatch m;
        int headings = 0;
        for (std::size_t at = html.find("<h1"); at != std::string::npos; at = html.find("<h1", at + 1)) ++headings;
        EXPECT_EQ(headings, 1);
        ASSERT_TRUE(std::regex_search(head, m, std::regex("<meta name=\"description\" content=\"([^\"]+)\">")));
        EXPECT_GT(m[1].length(), 10);
    }
    struct Case {
        std::string file, title, heading;
    };
    const std::string dash = " \xE2\x80\x94 ";
    for (const Case& c : std::vector<Case>{
             {"index.html", "Welcome to Quorin", "QUORIN" + dash + "a page viewer for text subjects"},
             {"page6.html", "Page 6" + dash + "A small sub-menu" + dash + "Welcome to Quorin", "A small sub-menu"},
             {"page4.html", "Page 4" + dash + "Code page 437 art" + dash + "Welcome to Quorin", "Code page 437 art"},
             {"contents.html", "Contents" + dash + "Welcome to Quorin", "Welcome to Quorin"},
             {"print.html", "Every page" + dash + "Welcome to Quorin", "Welcome to Quorin"},
             {"page61.html", "Page 61" + dash + "This is page 61" + dash + "Welcome to Quorin", "This is page 61"},
         }) {
        SCOPED_TRACE(c.file);
        const std::string html = readFile(site + "/" + c.file);
        EXPECT_EQ(between(html, "<title>", "</title>"), c.title);
        EXPECT_EQ(between(html, "<h1>", "</h1>"), c.heading);
    }
    // A choice is a link where its row stands, named by the row's words.
    const std::string six = readFile(site + "/page6.html");
    EXPECT_NE(six.find("<li><a href=\"page61.html\" data-key=\"a\"><kbd>a</kbd> A heart and a sun</a></li>"), std::string::npos);
}

// The links in a document's <main> (or, with `whole`, its body), in order.
std::vector<std::string> mainLinks(const std::string& html, bool whole = false) {
    const std::string body = whole ? between(html, "<body>", "</body>") : between(html, "<main", "</main>");
    std::vector<std::string> links;
    const std::regex link("<a href=\"([^\"]*)\"");
    for (std::sregex_iterator m(body.begin(), body.end(), link), end; m != end; ++m) links.push_back((*m)[1]);
    return links;
}

// The contents name every page once (index.html once, when it is page 1 too), as their h1s do, under
// the subject's title; no page links to itself under another name; print.html holds every screen,
// each under the same name, in the order an export gives them.
TEST(HtmlSite, EveryPageOnceByOneNameAndNoneLinksToItself) {
    TempFolder out;
    const std::string site = out.file("site");
    ASSERT_EQ(exportOne(test::demoSubjectPath(), site).error, "");
    const std::string contents = readFile(site + "/contents.html");
    EXPECT_EQ(between(contents, "<h1>", "</h1>"), "Welcome to Quorin");
    std::map<std::string, int> listed;
    std::vector<std::string> names;
    const std::regex entry("<a href=\"([^\"]+)\">([^<]*)</a> <span class=\"n\">");
    for (std::sregex_iterator m(contents.begin(), contents.end(), entry), end; m != end; ++m) {
        ++listed[(*m)[1]];
        names.push_back((*m)[2]);
        SCOPED_TRACE((*m)[1].str());
        EXPECT_EQ(between(readFile(site + "/" + (*m)[1].str()), "<h1>", "</h1>"), (*m)[2].str());
    }
    for (const std::string& name : filesIn(site)) {
        if (name == "index.html" || std::regex_match(name, std::regex("page-?\\d+\\.html"))) {
            EXPECT_EQ(listed[name], 1) << name;
        }
    }
    EXPECT_EQ(listed.size(), 9u);
    EXPECT_NE(std::find(names.begin(), names.end(), "This is page 62"), names.end());
    EXPECT_EQ(mainLinks(contents).back(), "print.html");

    for (const std::string& name : filesIn(site)) {
        if (!name.ends_with(".html")) continue;
        SCOPED_TRACE(name);
        for (const std::string& link : mainLinks(readFile(site + "/" + name), true)) EXPECT_NE(link, name);
    }
    // Page 1 is index.html: no F2 or F3 to itself; Enter and the choices stay.
    const std::string one = readFile(site + "/index.html");
    EXPECT_EQ(one.find("data-key=\"F2\""), std::string::npos);
    EXPECT_EQ(one.find("data-key=\"F3\""), std::string::npos);
    EXPECT_EQ(mainLinks(one), (std::vector<std::string>{"page2.html", "page3.html", "page4.html", "page5.html", "page6.html",
                                                         "page7.html", "page2.html"}));

    const std::string print = readFile(site + "/print.html");
    std::vector<std::string> printed;
    const std::regex section("<h2>([^<]*) <span class=\"n\">");
    for (std::sregex_iterator m(print.begin(), print.end(), section), end; m != end; ++m) printed.push_back((*m)[1]);
    EXPECT_EQ(printed, (std::vector<std::string>{"QUORIN \xE2\x80\x94 a page viewer for text subjects", "How pages work",
                                                 "The function keys", "Code page 437 art", "A page with its own answer box",
                                                 "A small sub-menu", "This is page 61", "This is page 62",
                                                 "Making your own subjects"}));
    int grids = 0;
    for (std::size_t at = print.find("<pre aria-hidden"); at != std::string::npos; at = print.find("<pre aria-hidden", at + 1)) ++grids;
    EXPECT_EQ(grids, 9);
}

// sjt html --title, --base-url and --lang: the bar and every title name the site, every page has its
// canonical address and sitemap.xml lists them, 404.html's links start from the address's path, the
// pages say their language. A second run with another title exports every subject again. Values no
// page could carry are refused.
TEST(HtmlSite, ASiteKnowsItsTitleAddressAndLanguage) {
    TempFolder work;
    const std::string dash = " \xE2\x80\x94 ";
    const std::string alone = work.file("alone");
    const CapturedRun made = runSjtBinary({"html", test::demoSubjectPath(), "-o", alone, "--title", "Old lessons",
                                           "--base-url", "https://example.org/lessons", "--lang", "fr-CA"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string six = readFile(alone + "/page6.html");
    EXPECT_NE(six.find("<html lang=\"fr-CA\">"), std::string::npos);
    EXPECT_EQ(between(six, "<title>", "</title>"), "Page 6" + dash + "A small sub-menu" + dash + "Welcome to Quorin" + dash + "Old lessons");
    EXPECT_NE(six.find("<link rel=\"canonical\" href=\"https://example.org/lessons/page6.html\">"), std::string::npos);
    EXPECT_NE(six.find("<nav class=\"crumbs\" aria-label=\"Site\"><a href=\"index.html\">Old lessons</a>"), std::string::npos);
    EXPECT_NE(readFile(alone + "/index.html").find("<link rel=\"canonical\" href=\"https://example.org/lessons/\">"), std::string::npos);
    // The viewer in the page titles the pages it shows the same way.
    EXPECT_NE(readFile(alone + "/subject.js").find("\"index\":\"opening\\u0009Old lessons\\u000a"), std::string::npos);
    const std::string missing = readFile(alone + "/404.html");
    EXPECT_NE(missing.find("<link rel=\"stylesheet\" href=\"/lessons/screen.css\">"), std::string::npos);
    EXPECT_NE(missing.find("<a href=\"/lessons/contents.html\">contents</a>"), std::string::npos);
    EXPECT_EQ(missing.find("canonical"), std::string::npos);
    const std::string sitemap = readFile(alone + "/sitemap.xml");
    std::vector<std::string> addresses;
    const std::regex loc("<loc>([^<]*)</loc>");
    for (std::sregex_iterator m(sitemap.begin(), sitemap.end(), loc), end; m != end; ++m) addresses.push_back((*m)[1]);
    EXPECT_EQ(addresses.size(), 10u);  // the opening, eight pages, the contents; not print.html nor 404.html
    EXPECT_EQ(addresses.front(), "https://example.org/lessons/contents.html");
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "https://example.org/lessons/"), addresses.end());

    // An archive: the catalogue is headed by the title, subjects' addresses are their folders'.
    const std::string archive = work.file("archive");
    fs::create_directories(archive + "/disk 1");
    fs::copy_file(test::demoSubjectPath(), archive + "/disk 1/AUTO.SJT");
    const std::string site = work.file("site");
    ASSERT_EQ(runSjtBinary({"html", archive, "-o", site, "--title", "Old lessons", "--base-url", "http://example.org/"}).status, 0);
    const std::string catalogue = readFile(site + "/index.html");
    EXPECT_EQ(between(catalogue, "<h1>", "</h1>"), "Old lessons");
    EXPECT_EQ(between(catalogue, "<title>", "</title>"), "Old lessons");
    const std::string firstSitemap = readFile(site + "/sitemap.xml");
    EXPECT_NE(firstSitemap.find("<loc>http://example.org/subjects/disk~201/AUTO.SJT/page6.html</loc>"), std::string::npos);
    // The folder's page, at its folder's address, named by its folder and the site's title.
    EXPECT_NE(firstSitemap.find("<loc>http://example.org/subjects/disk~201/</loc>"), std::string::npos);
    const std::string folderPage = readFile(site + "/subjects/disk~201/index.html");
    EXPECT_EQ(between(folderPage, "<title>", "</title>"), "disk 1/" + dash + "Old lessons");
    EXPECT_NE(folderPage.find("<link rel=\"canonical\" href=\"http://example.org/subjects/disk~201/\">"), std::string::npos);
    // A rerun keeps the subject's folder as it stands, and its pages stay in the sitemap.
    ASSERT_EQ(runSjtBinary({"html", archive, "-o", site, "--title", "Old lessons", "--base-url", "http://example.org/"}).status, 0);
    EXPECT_EQ(readFile(site + "/sitemap.xml"), firstSitemap);
    ASSERT_EQ(runSjtBinary({"html", archive, "-o", site, "--title", "New lessons"}).status, 0);
    EXPECT_NE(readFile(site + "/subjects/disk~201/AUTO.SJT/page6.html").find(dash + "New lessons</title>"), std::string::npos);
    EXPECT_FALSE(fs::exists(site + "/sitemap.xml"));

    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--base-url", "ftp://example.org/"}, {"--base-url", "https://"}, {"--base-url", "https://example.org/?a=1"},
             {"--base-url", "https://example.org/a b"}, {"--lang", "e"}, {"--lang", "en_US"}, {"--lang", "\"><x"},
             {"--title", ""}, {"--title", "a\nb"}}) {
        SCOPED_TRACE(wrong[0] + " " + wrong[1]);
        const CapturedRun refused = runSjtBinary({"html", test::demoSubjectPath(), "-o", work.file("no"), wrong[0], wrong[1]});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(wrong[0]), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(work.file("no")));
    }
}

// A file name holding control bytes reaches the page's header written out, never as bytes the
// console acts on: a newline would move the rest of the header a row down, a form feed wipe it.
TEST(HtmlSite, ControlBytesInTheNameAreShownEscaped) {
    TempFolder work;
    const std::string demo = readFile(test::demoSubjectPath());
    struct Case {
        std::string name, header;
    };
    for (const Case& c : std::vector<Case>{{"A\nB.SJT", " A\\x0AB "}, {"C\fD.SJT", " C\\x0CD "}, {"\x1b[2J.SJT", " \\x1B[2J "}}) {
        SCOPED_TRACE(c.header);
        test::writeFile(work.file(c.name), demo);
        const std::string site = work.file("site");
        ASSERT_EQ(exportOne(work.file(c.name), site).error, "");
        const ReadScreen shown = readScreen(readFile(site + "/page6.html"));
        ASSERT_EQ(shown.glyphs.size(), static_cast<std::size_t>(kRows));
        EXPECT_EQ(shown.glyphs[0].substr(0, c.header.size()), c.header);
        EXPECT_NE(shown.glyphs[0].find("Page:   6"), std::string::npos);
        std::string reverse;  // the whole header row black on light grey
        for (int column = 1; column <= kColumns; ++column) reverse += "70";
        EXPECT_EQ(shown.attributes[0], reverse);
        fs::remove_all(site);
    }
}

// The files a small export holds: a subject with only its opening and page 1.
std::set<std::string> smallSite() {
    std::set<std::string> files = kSharedFiles;
    files.insert({"index.html", "page1.html", "search-rows-0-0.js"});
    return files;
}
const std::set<std::string> kSmallSite = smallSite();

TEST(HtmlSite, RefusesBadInputAndLeavesNothingBehind) {
    TempFolder work;
    test::writeFile(work.file("SHORT.SJT"), std::string(300, 'x'));
    fs::create_directory(work.file("FOLDER.SJT"));
    fs::create_directory(work.file("mine"));
    test::writeFile(work.file("mine/notes.txt"), "keep me");
    test::writeFile(work.file("plain"), "a file");
    fs::create_symlink("loop", work.file("loop"));
    const std::string demo = test::demoSubjectPath();
    struct Case {
        std::string label;
        std::string subject;
        std::string folder;
        std::string said;  // part of the message
    };
    const std::vector<Case> cases{
        {"missing subject", work.file("NONE.SJT"), work.file("out"), "NONE.SJT"},
        {"a folder as subject", work.file("FOLDER.SJT"), work.file("out"), "FOLDER.SJT"},
        {"not a subject", work.file("SHORT.SJT"), work.file("out"), "not a subject file"},
        {"a folder of other files", demo, work.file("mine"), "mine"},
        {"a file where the folder goes", demo, work.file("plain"), "plain"},
        {"a link that loops", demo, work.file("loop"), "loop: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::set<std::string> before = filesIn(work.path);
        const CapturedRun ran = runSjtBinary({"html", c.subject, "-o", c.folder});
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(filesIn(work.path), before);
    }
    EXPECT_EQ(filesIn(work.file("mine")), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(readFile(work.file("plain")), "a file");
}

TEST(HtmlSite, ReplacesAnEarlierExportWhole) {
    TempFolder work;
    ASSERT_EQ(runSjtBinary({"html", test::demoSubjectPath(), "-o", work.file("site")}).status, 0);
    EXPECT_TRUE(fs::exists(work.file("site/page61.html")));
    test::writeFile(work.file("AUTO.SJT"), test::oddSubjects()[2].bytes);
    const CapturedRun again = runSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("site")});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(filesIn(work.file("site")), kSmallSite);
    EXPECT_EQ(filesIn(work.path), (std::set<std::string>{"AUTO.SJT", "site"}));
    // An empty folder is taken too.
    fs::create_directory(work.file("empty"));
    EXPECT_EQ(runSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("empty")}).status, 0);
    EXPECT_TRUE(fs::exists(work.file("empty/index.html")));
}

// The folder itself, however it is named: the working folder (empty, or an earlier export a shell is
// in), a link to a folder, with or without a slash.
TEST(HtmlSite, TheFolderHoweverItIsNamed) {
    struct Case {
        const char* what;
        bool earlier;        // "real" holds an earlier export first (else it is an empty folder)
        const char* workIn;  // the working folder
        const char* name;
    };
    const Case cases[] = {
        {"-o . in an empty folder", false, "real", "."},
        {"-o . in an earlier export", true, "real", "."},
        {"-o a link to the folder", true, ".", "link"},
        {"-o a link with a slash", false, ".", "link/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder work;
        test::writeFile(work.file("AUTO.SJT"), test::oddSubjects()[2].bytes);
        fs::create_directory(work.file("real"));
        if (c.earlier) {
            ASSERT_EQ(runSjtBinary({"html", test::demoSubjectPath(), "-o", work.file("real")}).status, 0);
        }
        fs::create_symlink("real", work.file("link"));
        const CapturedRun ran = runCapturing({"sh", "-c", "cd \"$1\" && exec \"$2\" html \"$3\" -o \"$4\"", "sh",
                                              work.file(c.workIn), SJT_BINARY, work.file("AUTO.SJT"), c.name});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(filesIn(work.file("real")), kSmallSite);
        EXPECT_TRUE(fs::is_symlink(work.file("link")));
        EXPECT_EQ(filesIn(work.path), (std::set<std::string>{"AUTO.SJT", "link", "real"}));
    }
}

// Volumes and sticks are mount points, which cannot be renamed: their files are replaced instead. In
// a private mount namespace: a tmpfs, and a folder bound over another one on the same file system.
TEST(HtmlSite, AMountPointIsWrittenInPlace) {
    TempFolder work;
    test::writeFile(work.file("AUTO.SJT"), test::oddSubjects()[2].bytes);
    const struct {
        const char* what;
        const char* mount;
    } cases[] = {
        {"a tmpfs", "mount -t tmpfs quorin-test \"$1/volume\""},
        {"a bind mount", "mount --bind \"$1/elsewhere\" \"$1/volume\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work.file("volume"));
        fs::remove_all(work.file("elsewhere"));
        fs::create_directory(work.file("volume"));
        fs::create_directory(work.file("elsewhere"));
        // Exports into the new volume (empty but for the lost+found of a fresh file system), then over
        // that export, then from inside it; each lists the folder as it is then. A set-up that fails
        // exits with 99.
        const std::string script = std::string("mount --make-rprivate / && ") + c.mount +
                                   " && mkdir \"$1/volume/lost+found\" || exit 99\nexport LC_ALL=C\n"
                                   "\"$2\" html \"$3\" -o \"$1/volume\" && ls -A \"$1/volume\" && echo -- &&\n"
                                   "\"$2\" html \"$4\" -o \"$1/volume\" && ls -A \"$1/volume\" && echo -- &&\n"
                                   "cd \"$1/volume\" && \"$2\" html \"$3\" -o . && ls -A\n";
        const CapturedRun ran = runCapturing({"unshare", "-m", "sh", "-c", script, "sh", work.path, SJT_BINARY,
                                              work.file("AUTO.SJT"), test::demoSubjectPath()});
        ASSERT_NE(ran.status, 99) << "cannot set up a mount point (this test needs root): " << ran.err;
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        std::vector<std::string> listings(1);
        for (std::size_t at = 0, end; at < ran.out.size(); at = end + 1) {
            end = ran.out.find('\n', at);
            const std::string line = ran.out.substr(at, end - at);
            if (line == "--")
                listings.emplace_back();
            else
                listings.back() += line + " ";
        }
        ASSERT_EQ(listings.size(), 3u) << ran.out;
        EXPECT_EQ(listings[0], ".sjt-output 404.html contents.html favicon.svg index.html lost+found page1.html print.html "
                               "screen.css screen.js search-root.js search-rows-0-0.js search.js subject.js viewer.js ");
        EXPECT_NE(listings[1].find("page61.html"), std::string::npos) << listings[1];
        EXPECT_EQ(listings[2], listings[0]) << "the demo's pages were left behind";
        EXPECT_TRUE(fs::is_empty(work.file("volume"))) << "the mount was not private";
    }
}

// The user adds a file to the earlier export while sjt html writes the new one: the file is kept, the
// export fails saying why, and the folder is the earlier export still. Added while sjt flushes the new
// site (before its last look at the old one), and just before the two folders swap (after that look:
// the swap is then undone).
TEST(HtmlSite, AFileAddedWhileExportingIsKept) {
    for (const char* at : {"flush", "swap"}) {
        SCOPED_TRACE(at);
        TempFolder work;
        ASSERT_EQ(runSjtBinary({"html", test::demoSubjectPath(), "-o", work.file("site")}).status, 0);
        const std::string index = readFile(work.file("site/index.html"));
        test::writeFile(work.file("AUTO.SJT"), test::oddSubjects()[2].bytes);
        const std::string flag = work.file("paused");
        const pid_t run =
            test::startSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("site")}, work.file("err"), flag, at);
        ASSERT_TRUE(test::waitForPause(run, flag));
        test::writeFile(work.file("site/notes.txt"), "mine");
        fs::remove(flag);
        const int status = test::waitForEnd(run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_EQ(readFile(work.file("err")), "sjt: cannot write " + work.file("site") +
                                                  ": it holds notes.txt, which sjt did not write; it is kept: move it "
                                                  "out of the folder or name another\n");
        EXPECT_EQ(readFile(work.file("site/notes.txt")), "mine");
        EXPECT_EQ(readFile(work.file("site/index.html")), index);
        EXPECT_TRUE(fs::exists(work.file("site/page61.html")));
        EXPECT_EQ(filesIn(work.path), (std::set<std::string>{"AUTO.SJT", "err", "site"}));
    }
}

// Two exports into one new folder at once: the second waits for the first, both succeed, and the
// folder is the second's, whole. Once held at the first one's flush, so that they surely overlap, then
// raced freely a few times.
TEST(HtmlSite, TwoExportsAtOnceNeverMix) {
    TempFolder work;
    test::writeFile(work.file("AUTO.SJT"), test::oddSubjects()[2].bytes);
    const std::string demo = test::demoSubjectPath();
    ASSERT_EQ(runSjtBinary({"html", demo, "-o", work.file("demo-site")}).status, 0);
    ASSERT_EQ(runSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("small-site")}).status, 0);
    const std::set<std::string> demoFiles = filesIn(work.file("demo-site"));
    const auto isWhole = [&](const std::string& site) {
        const std::set<std::string> files = filesIn(site);
        const std::string model = files == kSmallSite ? "small-site" : files == demoFiles ? "demo-site" : "";
        if (model.empty()) return false;
        for (const std::string& name : files)
            if (readFile(site + "/" + name) != readFile(work.file(model + "/" + name))) return false;
        return true;
    };

    const std::string flag = work.file("paused");
    const pid_t first = test::startSjtBinary({"html", demo, "-o", work.file("site")}, work.file("err1"), flag);
    ASSERT_TRUE(test::waitForPause(first, flag));
    const pid_t second = test::startSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("site")}, work.file("err2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int secondStatus = 0;
    EXPECT_EQ(::waitpid(second, &secondStatus, WNOHANG), 0) << "the second export did not wait for the first";
    fs::remove(flag);
    EXPECT_EQ(test::waitForEnd(first), 0) << readFile(work.file("err1"));
    EXPECT_EQ(test::waitForEnd(second), 0) << readFile(work.file("err2"));
    EXPECT_EQ(filesIn(work.file("site")), kSmallSite);
    EXPECT_TRUE(isWhole(work.file("site")));

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(work.file("site"));
        const pid_t a = test::startSjtBinary({"html", demo, "-o", work.file("site")}, work.file("err1"));
        const pid_t b = test::startSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("site")}, work.file("err2"));
        EXPECT_EQ(test::waitForEnd(a), 0) << readFile(work.file("err1"));
        EXPECT_EQ(test::waitForEnd(b), 0) << readFile(work.file("err2"));
        EXPECT_TRUE(isWhole(work.file("site")));
        EXPECT_EQ(test::temporariesIn(work.path), std::vector<std::string>{});
    }
}

// --- In a real browser ---------------------------------------------------------------------------

// Runs one of the browser checks in tests/web with `args`; it must pass.
void expectWebCheckPasses(const std::string& name, const std::vector<std::string>& args) {
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/web/" + name;
    std::vector<std::string> words{"node", script};
    words.insert(words.end(), args.begin(), args.end());
    const CapturedRun run = runCapturing(words);
    EXPECT_EQ(run.status, 0) << "node " << script << " failed (are node, the browsers and tests/web/node_modules "
                             << "there? `make setup` installs them):\n"
                             << run.err << run.out;
}

std::string browserKey(const std::string& key) {
    if (key == kEnter) return "Enter";
    if (key == kEsc) return "Escape";
    if (key == kBackspace) return "Backspace";
    if (key == kCursorLeft) return "ArrowLeft";
    if (key == kCursorUp) return "ArrowUp";
    if (key.size() == 2 && key[0] == '\0') return "F" + std::to_string(static_cast<unsigned char>(key[1]) - scan::F1 + 1);
    if (key == " ") return "Space";
    return key;
}

std::string expectedStep(const Screen& screen, const std::vector<std::string>& keys, const std::string& click) {
    std::string text;
    std::string attributes;
    for (int row = 1; row <= kRows; ++row) {
        text += cellGlyphs(screen, row, 1, kColumns) + (row < kRows ? "\n" : "");
        attributes += std::string(row > 1 ? "," : "") + jsonString(cellAttributes(screen, row, 1, kColumns));
    }
    const std::string cursor = screen.cursorVisible ? "[" + std::to_string(screen.cursorRow) + "," +
                                                          std::to_string(screen.cursorColumn) + "]"
                                                    : "null";
    std::string names;
    if (click.empty())
        for (const std::string& key : keys) names += (names.empty() ? "" : ",") + jsonString(browserKey(key));
    return "{\"keys\":[" + names + "],\"click\":" + jsonString(click) + ",\"text\":" +
           jsonString(text) + ",\"attrs\":[" + attributes + "],\"cursor\":" + cursor + "}";
}

// Keys fed in groups; the screens are compared after each group.
using KeyGroups = std::vector<std::vector<std::string>>;

struct BrowserWalk {
    std::string label;
    std::string bytes;  // the subject; empty for the demo
    KeyGroups groups;
    bool screenshot = false;
    // Groups that the browser does by clicking a link (CSS selector) instead of pressing the keys.
    std::map<std::size_t, std::string> clicks = {};
    // A random walk instead of `groups`: this many keys drawn with this seed.
    unsigned seed = 0;
    int randomKeys = 0;
    bool http = false;  // walked over HTTP as well as from disk
};

// Every key a group of its own.
KeyGroups each(std::initializer_list<std::vector<std::string>> parts) {
    KeyGroups groups;
    for (const auto& part : parts)
        for (const std::string& key : part) groups.push_back({key});
    return groups;
}

const std::string F1 = functionKey(1), F2 = functionKey(2), F3 = functionKey(3), F4 = functionKey(4),
                  F10 = functionKey(10);

std::vector<std::string> toPage(int number) {
    return std::vector<std::string>{F4} + test::typed(std::to_string(number)) + std::vector<std::string>{kEnter};
}

// More pages than the history holds, then back through all of it and round again: the 49 pages
// before the last, newest first, then the last one itself.
KeyGroups roundTheRing() {
    KeyGroups groups;
    const int pages[] = {2, 3, 4, 5, 6, 7, 61, 62, 1};
    for (int i = 0; i < 55; ++i) groups.push_back(toPage(pages[i % 9]));
    for (int i = 0; i < 53; ++i) groups.push_back({F1});
    return groups;
}

// Text that line feeds carry onto the legend's rows, which a notice and the page-number prompt wipe;
// and no page 1 in the directory, so F2 and F3 halt the viewer.
std::string leftoversWithoutPageOne() {
    SubjectOutline outline;
    outline.title = "Leftovers";
    PageOutline opening;
    opening.number = 3;
    opening.listed = false;
    opening.rows = {{"The opening, unlisted"}, {"", 17}, {"\n\n" + std::string(58, ' ') + "left over on row 24"}};
    opening.choices = {{'2', 2}};
    outline.pages.push_back(opening);
    PageOutline two;
    two.number = 2;
    two.rows = {{"Page two, whose previous menu is missing"}};
    two.previousMenuPage = 5;
    outline.pages.push_back(two);
    return subjectBytes(outline);
}

std::vector<BrowserWalk> browserWalks() {
    const std::vector<test::OddSubject> odd = test::oddSubjects();
    std::vector<BrowserWalk> walks{
        {"demo",
         "",
         each({{"x", kBackspace, "x", kEnter, "q", F1, kEsc, "1", kEnter, kEnter, F1, F1, F2, F3},
               {"5", kEnter, "y", kEnter, F2, F3, F4, "9", "9", "9", kEnter, kEsc, F4, "2", kBackspace, "-", "-", "1",
                ".", ".", "5", "5", kEnter, F4, "3", ".", "5", kEnter, F4, kEnter, "6", kEnter, "a", kEnter, F2, F1, F1,
                F1, kCursorUp, F4, kEsc, "7", kCursorLeft, "1", kEnter, F4, "-", "4", kEnter, kEsc, kEnter, kEsc},
               {F4, "1", "2", kEsc, "3", kEnter, F10}}),
         true},
        {"odd pages",
         odd[0].bytes,
         each({{"x", kEnter, kEsc, "z", kEnter, kEsc, "q", kEnter, kEsc, "n", kEnter, kEsc, kEnter, "k", kEnter, "k"},
               {kEsc, F4, kEnter, F4, "5", kEnter, kEsc, F2, F4, "-", "5", kEnter, F2, F1, F1, F1, F1, F4, "8", kEnter},
               {F4, "9", kEnter, F4, "1", "1", kEnter, F3, "r", kEnter, F3}})},
        {"page 1 elsewhere", odd[2].bytes, each({{F3, F1, "b", kEnter, kEsc, F1, F1, "a", kEnter, "q", kEnter, kEsc, F3}})},
        {"history ring", "", roundTheRing()},
        {"leftovers, halt at F2",
         leftoversWithoutPageOne(),
         each({{F4, kEnter, F4, "9", kEnter, kEsc, F4, kEnter, F4, kEnter, "x", kEnter, kEsc, "2", kEnter, F1, F2}})},
        {"halt at F3", leftoversWithoutPageOne(), each({{F3}})},
        {"links with script",
         "",
         {{"3", kEnter}, {F3}, {"1", kEnter}, {F1}, {F1}, {kEnter}, {F1}, {F1}},
         false,
         {{2, "nav.menu a[href='page2.html']"}, {5, "::-p-xpath(//nav[@class='menu']//li[kbd='Enter']/a)"}}},
    };
    walks[0].http = true;      // the demo's keys,
    walks.back().http = true;  // and its links, where the page has an address of its own for each
    for (unsigned seed : {1u, 2u, 3u, 4u}) walks.push_back({"", "", {}, false, {}, seed, 300, seed == 1});
    walks.push_back({"leftovers", leftoversWithoutPageOne(), {}, false, {}, 5, 150});
    walks.push_back({"page 1 elsewhere", odd[2].bytes, {}, false, {}, 6, 150});
    // Pages that start in records 1 to 9 draw what the page before them left: the viewer in the page
    // follows that as it follows everything else.
    walks.push_back({"odd pages", odd[0].bytes, {}, false, {}, 7, 300});
    walks.push_back({"odd pages", odd[0].bytes, {}, false, {}, 8, 300});
    // An opening that faults: the page shows the viewer's notice and nothing more.
    walks.push_back({"faulting opening", odd[1].bytes, {}});
    return walks;
}

// The keys a random walk draws from, with their weights: the answer field's editing keys and Esc,
// Enter and F1 to F4 often, digits for F4's numbers, every choice key of the subject's pages, and a
// few the pages never offer. Space, which scrolls a page that does not offer it, and F10, which ends
// the viewer, have walks of their own.
std::vector<std::pair<std::string, int>> walkKeys(const std::string& subjectPath) {
    std::vector<std::pair<std::string, int>> keys{{kEnter, 14}, {kEsc, 8}, {F1, 6}, {F2, 4}, {F3, 3}, {F4, 9},
                                                  {kBackspace, 3}, {kCursorLeft, 1}, {kCursorUp, 1}, {".", 2},
                                                  {"-", 2}, {"+", 1}, {"x", 2}, {"~", 1}};
    for (char digit = '0'; digit <= '9'; ++digit) keys.push_back({std::string(1, digit), 2});
    PublishedSubject subject;
    EXPECT_EQ(openPublished(subjectPath, {}, subject).error, "");
    std::set<std::uint8_t> offered;
    for (std::size_t i = 0; i < subject.pages.size(); ++i)
        for (const ChoiceEntry& choice : pageScreen(subject, i).menu.choices)
            if (choice.key > ' ' && choice.key <= '~' && !std::isdigit(choice.key)) offered.insert(choice.key);
    for (std::uint8_t key : offered) keys.push_back({std::string(1, static_cast<char>(key)), 3});
    return keys;
}

// The screen the viewer shows after `keys`: waiting for the next one, or given back to the terminal
// with its notice when it stopped (as the whole program leaves it).
Screen viewerScreen(const std::string& folder, const std::vector<std::string>& keys, bool& stopped) {
    const test::ViewerRun run = test::runViewer(folder, keys);
    stopped = run.stopped;
    if (!run.stopped) return run.screen;
    const test::Journey program = test::runJourney(folder, keys);
    EXPECT_TRUE(program.result.end == RunEnd::Halt || program.result.end == RunEnd::Fault);
    return program.screen;
}

// The steps of a walk, each with the viewer's screen after it; a random walk's keys are drawn here,
// until it has its count or the viewer stops.
std::string walkSteps(BrowserWalk& walk, const std::string& folder) {
    const bool random = walk.randomKeys > 0;
    std::mt19937 draw(walk.seed);
    std::vector<std::pair<std::string, int>> alphabet;
    int total = 0;
    if (random) {
        alphabet = walkKeys(folder + "/AUTO.SJT");
        for (const auto& [key, weight] : alphabet) total += weight;
        walk.groups.clear();
    }
    bool stopped = false;
    std::string steps = expectedStep(viewerScreen(folder, {}, stopped), {}, "");
    std::vector<std::string> sofar;
    for (std::size_t n = 0; !stopped && (random ? static_cast<int>(n) < walk.randomKeys : n < walk.groups.size()); ++n) {
        if (random) {
            int pick = static_cast<int>(draw() % static_cast<unsigned>(total));
            std::size_t k = 0;
            while (pick >= alphabet[k].second) pick -= alphabet[k++].second;
            walk.groups.push_back({alphabet[k].first});
        }
        const std::vector<std::string>& group = walk.groups[n];
        const auto click = walk.clicks.find(n);
        const std::string clicked = click != walk.clicks.end() ? click->second : "";
        if (group == std::vector<std::string>{F10}) {
            // The viewer ends; the site leaves the subject for its contents.
            EXPECT_EQ(n + 1, walk.groups.size()) << "keys after F10";
            steps += ",\n{\"keys\":[\"F10\"],\"click\":\"\",\"url\":\"contents.html\"}";
            break;
        }
        sofar = sofar + group;
        steps += ",\n" + expectedStep(viewerScreen(folder, sofar, stopped), group, clicked);
        EXPECT_TRUE(!stopped || random || n + 1 == walk.groups.size()) << "keys after the viewer stopped";
    }
    if (random) walk.label = (walk.label.empty() ? "demo" : walk.label) + ", random walk of seed " + std::to_string(walk.seed);
    return steps;
}

// Every walk in one browser started once: the fixed ones, then the random ones, each compared with
// the viewer screen by screen.
class HtmlSiteInBrowser : public testing::TestWithParam<std::string> {};

TEST_P(HtmlSiteInBrowser, ScreensFollowTheViewerKeyForKey) {
    TempFolder work;
    std::string plan = "[";
    int count = 0;
    for (BrowserWalk walk : browserWalks()) {
        const std::string folder = work.file("walk" + std::to_string(++count));
        fs::create_directory(folder);
        test::writeFile(folder + "/AUTO.SJT", walk.bytes.empty() ? readFile(test::demoSubjectPath()) : walk.bytes);
        ASSERT_EQ(exportOne(folder + "/AUTO.SJT", folder + "/site").error, "");
        const std::string steps = walkSteps(walk, folder);
        plan += std::string(count > 1 ? ",\n" : "") + "{\"label\":" + jsonString(walk.label) +
                ",\"start\":" + jsonString("file://" + folder + "/site/index.html") +
                ",\"screenshot\":" + (walk.screenshot ? "true" : "false") + ",\"http\":" + (walk.http ? "true" : "false") +
                ",\"steps\":[" + steps + "]}";
    }
    test::writeFile(work.file("walks.json"), plan + "]");
    expectWebCheckPasses("site_check.mjs", {GetParam(), work.file("walks.json")});
}

INSTANTIATE_TEST_SUITE_P(Browsers, HtmlSiteInBrowser, testing::Values("chromium", "firefox"),
                         [](const testing::TestParamInfo<std::string>& browser) { return browser.param; });

// Where the viewer cannot run in the page (no WebAssembly, its script blocked, no script at all), the
// demo's pages still show their screens and words, and their links lead to every page.
class HtmlSiteWithoutTheViewer : public testing::TestWithParam<std::string> {};

TEST_P(HtmlSiteWithoutTheViewer, PagesStayReadableAndTheirLinksWork) {
    TempFolder work;
    ASSERT_EQ(exportOne(test::demoSubjectPath(), work.file("site")).error, "");
    expectWebCheckPasses("site_fallback.mjs", {GetParam(), work.file("site"), "page6.html"});
}

INSTANTIATE_TEST_SUITE_P(Browsers, HtmlSiteWithoutTheViewer, testing::Values("chromium", "firefox"),
                         [](const testing::TestParamInfo<std::string>& browser) { return browser.param; });

// --- For every reader: keyboard, screen readers, phones, print, at rest ---------------------------

// A page that offers Space as a choice, to page 2.
std::string spaceChoice() {
    SubjectOutline outline;
    outline.title = "Space bar";
    PageOutline one;
    one.number = 1;
    one.rows = {{"Press Space, then Enter"}};
    one.choices = {{' ', 2}};
    outline.pages.push_back(one);
    PageOutline two;
    two.number = 2;
    two.rows = {{"Space took you here"}};
    outline.pages.push_back(two);
    return subjectBytes(outline);
}

class HtmlSiteForEveryReader : public testing::TestWithParam<std::string> {};

// A small archive of two folders (the demo and odd pages) as one site: its catalogue, and the pages
// and contents of a subject inside it, which link back.
std::string smallArchiveSite(TempFolder& work, const std::string& name) {
    const std::string archive = work.file(name);
    fs::create_directories(archive + "/disk1");
    fs::create_directories(archive + "/disk2");
    fs::copy_file(test::demoSubjectPath(), archive + "/disk1/AUTO.SJT");
    test::writeFile(archive + "/disk2/ODD.SJT", test::oddSubjects()[0].bytes);
    SiteOptions options;
    options.paths = {archive};
    options.folder = archive + "-site";
    options.jobs = 2;
    const SiteResult made = exportSite(options);
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.subjects, 2);
    return options.folder;
}

TEST_P(HtmlSiteForEveryReader, KeyboardScreenReadersPhonesPrintAndRest) {
    TempFolder work;
    const std::vector<test::OddSubject> odd = test::oddSubjects();
    struct Site {
        std::string label, bytes, keys;
        bool everyLink = false;
        std::string search = "";   // words that find pages, typed into the search
        std::string readers = "";  // the pages looked at in every window width (site_audit.mjs)
    };
    // A phrase of a paragraph of the opening's screen and one of a choice of it.
    const std::string demoReaders =
        "[{\"file\":\"index.html\",\"once\":\"Each page offers choices\",\"choice\":\"How pages work: choices and defaults\"},"
        "{\"file\":\"page4.html\",\"once\":\"the PC's own characters\"},"
        "{\"file\":\"page6.html\",\"once\":\"Page numbers are labels chosen by the author\",\"choice\":\"A heart and a sun\"},"
        "{\"file\":\"contents.html\"},{\"file\":\"print.html\"},{\"file\":\"404.html\"}]";
    const std::vector<Site> sites{{"demo", readFile(test::demoSubjectPath()), "page6.html", true, "page", demoReaders},
                                  {"odd pages", odd[0].bytes, "page7.html", false, "", "[{\"file\":\"index.html\"}]"},
                                  {"faulting opening", odd[1].bytes, ""},
                                  {"page 1 elsewhere", odd[2].bytes, ""},
                                  {"leftovers", leftoversWithoutPageOne(), "index.html", false, "", "[{\"file\":\"index.html\"}]"},
                                  {"space", spaceChoice(), ""}};
    std::string plan = "{\"sites\":[";
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const std::string folder = work.file("site" + std::to_string(i));
        fs::create_directory(folder);
        test::writeFile(folder + "/AUTO.SJT", sites[i].bytes);
        ASSERT_EQ(exportOne(folder + "/AUTO.SJT", folder + "/site").error, "") << sites[i].label;
        plan += std::string(i ? "," : "") + "{\"label\":" + jsonString(sites[i].label) + ",\"folder\":" +
                jsonString(folder + "/site") + ",\"keys\":" + jsonString(sites[i].keys) +
                ",\"everyLink\":" + (sites[i].everyLink ? "true" : "false") +
                (sites[i].search.empty() ? "" : ",\"search\":" + jsonString(sites[i].search)) +
                (sites[i].readers.empty() ? "" : ",\"readers\":" + sites[i].readers) + "}";
    }
    // An archive's catalogue with many results (more than one batch), and a subject's pages in it.
    plan += ",{\"label\":\"archive\",\"folder\":" + jsonString(smallArchiveSite(work, "archive")) +
            ",\"keys\":\"\",\"everyLink\":true,\"search\":\"page\",\"files\":[\"index.html\",\"subjects/disk1/index.html\","
            "\"subjects/disk1/AUTO.SJT/index.html\",\"subjects/disk1/AUTO.SJT/page6.html\","
            "\"subjects/disk2/ODD.SJT/contents.html\"],\"readers\":[{\"file\":\"index.html\"},"
            "{\"file\":\"subjects/disk1/AUTO.SJT/page6.html\",\"once\":\"Page numbers are labels chosen by the author\","
            "\"choice\":\"A heart and a sun\"},{\"file\":\"subjects/disk2/index.html\"}]}";
    // The screen of the idle page as nothing but a <pre>: the yardstick of a page at rest.
    PublishedSubject demo;
    ASSERT_EQ(openPublished(test::demoSubjectPath(), {}, demo).error, "");
    fs::create_directory(work.file("bare"));
    test::writeFile(work.file("bare/bare.html"),
                    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Page 6</title></head><body><pre>" +
                        escapeHtml(screenText(pageScreen(demo, static_cast<std::size_t>(pageIndex(demo, 6))).screen)) +
                        "</pre></body></html>\n");
    plan += "],\"space\":{\"site\":\"space\",\"page\":\"index.html\",\"to\":\"page2.html\"},"
            "\"idle\":{\"site\":\"demo\",\"page\":\"page6.html\",\"bare\":" + jsonString(work.file("bare")) + "}}";
    test::writeFile(work.file("plan.json"), plan);
    expectWebCheckPasses("site_audit.mjs", {GetParam(), work.file("plan.json")});
}

INSTANTIATE_TEST_SUITE_P(Browsers, HtmlSiteForEveryReader, testing::Values("chromium", "firefox"),
                         [](const testing::TestParamInfo<std::string>& browser) { return browser.param; });

// Lighthouse scores every page of the demo (index.html with its search) and a small archive's
// catalogue (its first page and a folder's) 100 in all its four categories, as a phone and as a desktop.
TEST(HtmlSiteLighthouse, EveryDemoPageAndACatalogueScoreFullMarksOnPhoneAndDesktop) {
    TempFolder work;
    ASSERT_EQ(exportOne(test::demoSubjectPath(), work.file("site")).error, "");
    const std::string archive = smallArchiveSite(work, "archive");
    ASSERT_TRUE(fs::exists(archive + "/subjects/disk1/index.html"));
    expectWebCheckPasses("site_lighthouse.mjs", {work.file("site"), archive, archive + "/subjects/disk1"});
}

}  // namespace
}  // namespace quorin
