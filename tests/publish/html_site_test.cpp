#include "publish/html_site.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "console/cp437.h"
#include "console/keys.h"
#include "publish/html_screen.h"
#include "publish/page_screens.h"
#include "publish/publish_fixtures.h"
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

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The screen a page file holds, read back from its markup: per row the glyphs and the attribute of
// each cell (from the classes of the span around it; none is light grey on black).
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
    const std::size_t open = html.find("<pre class=\"screen\"");
    const std::size_t start = html.find('>', open) + 1;
    const std::size_t end = html.find("</pre>", start);
    std::smatch label;
    const std::string tag = html.substr(open, start - open);
    if (std::regex_search(tag, label, std::regex("aria-label=\"([^\"]*)\""))) screen.label = label[1];
    std::vector<std::string> classStack;
    std::string glyphs;
    std::string attributes;
    auto endRow = [&] {
        screen.glyphs.push_back(glyphs);
        screen.attributes.push_back(attributes);
        glyphs.clear();
        attributes.clear();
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
        }
    }
    endRow();
    return screen;
}

// Every file of the site against the viewer's own screen of that page, cell by cell.
void expectPagesAreTheViewers(const std::string& subjectPath, const std::string& label) {
    TempFolder out;
    const std::string site = out.file("site");
    const HtmlExportResult result = exportHtmlSite(subjectPath, site);
    ASSERT_EQ(result.error, "") << label;
    PublishedSubject subject;
    ASSERT_EQ(openPublished(subjectPath, {}, subject), "");
    std::set<std::string> expectedFiles{".sjt-output", "screen.css", "screen.js", "search-root.js", "search.css", "search.js"};
    for (const std::string& name : filesIn(site))
        if (std::regex_match(name, std::regex("search-(terms|rows)-[0-9]+\\.js"))) expectedFiles.insert(name);
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        const PageRef& ref = subject.pages[i];
        const std::string name = ref.opening ? "index.html" : htmlPageFile(ref.number);
        expectedFiles.insert(name);
        SCOPED_TRACE(label + ": " + name);
        const std::string html = readFile(site + "/" + name);
        ASSERT_NE(html.find("<html lang=\"en\">"), std::string::npos);
        ASSERT_NE(html.find("<title>"), std::string::npos);
        const ReadScreen shown = readScreen(html);
        const PageScreen page = pageScreen(subject, i);
        ASSERT_EQ(shown.glyphs.size(), static_cast<std::size_t>(kRows));
        EXPECT_NE(shown.label.find(ref.opening ? "opening" : "page " + std::to_string(ref.number)), std::string::npos);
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

// Without script the choices, default pages and previous menus are links that reach every page of
// the demo from its opening, and every link is a file of the site.
TEST(HtmlSite, LinksWalkTheDemoWithoutScript) {
    TempFolder out;
    const std::string site = out.file("site");
    ASSERT_EQ(exportHtmlSite(test::demoSubjectPath(), site).error, "");
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> toVisit{"index.html"};
    const std::regex link("href=\"([^\"]*)\"");
    while (!toVisit.empty()) {
        std::string html = readFile(site + "/" + toVisit.back());
        toVisit.pop_back();
        html = html.substr(0, html.find("<details"));  // the opening's list of all pages is no choice
        for (std::sregex_iterator m(html.begin(), html.end(), link), end; m != end; ++m) {
            const std::string target = (*m)[1];
            ASSERT_TRUE(fs::exists(site + "/" + target)) << target;
            ASSERT_EQ(target.find('/'), std::string::npos) << "not a relative link: " << target;
            if (target.ends_with(".html") && reached.insert(target).second) toVisit.push_back(target);
        }
    }
    std::set<std::string> pages = filesIn(site);
    std::erase_if(pages, [](const std::string& name) { return !name.ends_with(".html"); });
    EXPECT_EQ(reached, pages);
}

// A one-page site: the page, its stylesheet and script, and the search of its rows.
const std::set<std::string> kSmallSite{".sjt-output",    "index.html",       "page1.html",        "screen.css", "screen.js",
                                       "search-root.js", "search-rows-0.js", "search-terms-0.js", "search.css", "search.js"};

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
    EXPECT_EQ(filesIn(work.file("site")),
              kSmallSite);
    EXPECT_EQ(filesIn(work.path), (std::set<std::string>{"AUTO.SJT", "site"}));
    // An empty folder is taken too.
    fs::create_directory(work.file("empty"));
    EXPECT_EQ(runSjtBinary({"html", work.file("AUTO.SJT"), "-o", work.file("empty")}).status, 0);
    EXPECT_TRUE(fs::exists(work.file("empty/index.html")));
}

// The files a small export holds: a subject with only its opening and page 1.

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
        EXPECT_EQ(listings[0], ".sjt-output index.html lost+found page1.html screen.css screen.js search-root.js "
                               "search-rows-0.js search-terms-0.js search.css search.js ");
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
};

// What a test listing shows of a walk: its label, not its bytes.
void PrintTo(const BrowserWalk& walk, std::ostream* out) { *out << walk.label; }

// Every key a group of its own.
KeyGroups each(std::initializer_list<std::vector<std::string>> parts) {
    KeyGroups groups;
    for (const auto& part : parts)
        for (const std::string& key : part) groups.push_back({key});
    return groups;
}

const std::string F1 = functionKey(1), F2 = functionKey(2), F3 = functionKey(3), F4 = functionKey(4);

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
    return {
        {"demo",
         "",
         each({{"x", kBackspace, "x", kEnter, "q", F1, kEsc, "1", kEnter, kEnter, F1, F1, F2, F3},
               {"5", kEnter, "y", kEnter, F2, F3, F4, "9", "9", "9", kEnter, kEsc, F4, "2", kBackspace, "-", "-", "1",
                ".", ".", "5", "5", kEnter, F4, "3", ".", "5", kEnter, F4, kEnter, "6", kEnter, "a", kEnter, F2, F1, F1,
                F1, kCursorUp, F4, kEsc, "7", kCursorLeft, "1", kEnter, F4, "-", "4", kEnter, kEsc, " ", kEnter, kEsc},
               {F4, "1", "2", kEsc, "3", kEnter}}),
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
         {{2, "a[data-page='2']"}, {5, "nav.menu li:has(kbd:text-is('Enter')) a"}}},
    };
}

class HtmlSiteInBrowser : public testing::TestWithParam<BrowserWalk> {};

TEST_P(HtmlSiteInBrowser, ScreensFollowTheViewerKeyForKey) {
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/web/site_check.mjs";
    {
        const BrowserWalk& walk = GetParam();
        TempFolder work;
        const std::string subject = work.file("AUTO.SJT");
        test::writeFile(subject, walk.bytes.empty() ? readFile(test::demoSubjectPath()) : walk.bytes);
        ASSERT_EQ(exportHtmlSite(subject, work.file("site")).error, "");

        std::string steps;
        std::vector<std::string> sofar;
        for (std::size_t n = 0; n <= walk.groups.size(); ++n) {
            if (n) sofar = sofar + walk.groups[n - 1];
            auto viewer = test::openBytes(readFile(subject));
            const test::LoopResult loop = test::press(*viewer, sofar);
            const test::LoopEnd end = loop.end;
            Screen expected = viewer->screen();
            if (end == test::LoopEnd::Halt) {
                // The halt's notice as the viewer writes it; the page then is that screen, waiting for
                // nothing. Given back to the terminal, it is the whole program's last screen.
                ASSERT_EQ(n, walk.groups.size()) << "keys after the halt";
                writeStopNotice(viewer->state.console, loop.notice);
                expected = viewer->screen();
                expected.cursorVisible = false;
                closeConsole(viewer->state.console);
                const test::Journey program = test::runJourney(work.path, sofar);
                ASSERT_EQ(program.result.end, RunEnd::Halt);
                EXPECT_EQ(screenText(viewer->screen()), program.text());
            } else {
                ASSERT_EQ(end, test::LoopEnd::KeysRanOut) << "the viewer stopped at group " << n;
            }
            const auto click = walk.clicks.find(n - 1);
            steps += (n ? ",\n" : "") + expectedStep(expected, n ? walk.groups[n - 1] : std::vector<std::string>{},
                                                      n && click != walk.clicks.end() ? click->second : "");
        }
        test::writeFile(work.file("walk.json"), "{\"start\":" + jsonString("file://" + work.file("site/index.html")) +
                                                    ",\"screenshot\":" + (walk.screenshot ? "true" : "false") +
                                                    ",\"steps\":[" + steps + "]}");
        const CapturedRun browser = runCapturing({"node", script, work.file("walk.json")});
        EXPECT_EQ(browser.status, 0) << "node " << script << " failed (is node, chromium and tests/web/node_modules "
                                     << "there? `make setup` installs them):\n"
                                     << browser.err << browser.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, HtmlSiteInBrowser, testing::ValuesIn(browserWalks()),
                         [](const testing::TestParamInfo<BrowserWalk>& walk) {
                             std::string name;
                             for (char c : walk.param.label)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace quorin
