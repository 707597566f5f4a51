// The viewer in a web page: the program driver, ViewerState, navigator, page view, field editor,
// message line and console that the terminal runs, built for the browser. Only the edge is the
// page's: its console (browser/terminal.cpp) and the subject's bytes it holds (browser/host_system.cpp).
// The page's script (src/publish/site/screen.js) is glue around these calls: it passes keys in and
// paints what quorin_view says, with the same parts the export writes into every page
// (publish/site_page.h).
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "browser/page_console.h"
#include "browser/page_file.h"
#include "browser/page_keys.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "publish/html_screen.h"
#include "publish/screen_words.h"
#include "publish/site_page.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

struct Page {
    ViewerState state;
    SiteIndex index;
    std::string subjectTitle;  // in words
    std::int16_t startPage = 0;  // 0: the opening
    long long readsShown = -1;   // pageFileReads() when the page on screen was last taken in
    bool shownOnce = false;
    Screen firstScreen;          // that page as first drawn, waiting for its answer
    SitePageView view;
    std::string json;            // quorin_view's answer
    RunResult result;
};

Page& page() {
    static Page* made = new Page;  // large, and alive for the whole page
    return *made;
}

// Words of the cells that differ from the page as first drawn: the prompts, notices and echoes the
// viewer has drawn over it since, as a live region reads them out.
std::string wordsOverPage(const Screen& first, const Screen& now) {
    std::string said;
    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            if (cellAt(first, row, column) == cellAt(now, row, column)) {
                ++column;
                continue;
            }
            std::string run;
            for (; column <= kColumns && !(cellAt(first, row, column) == cellAt(now, row, column)); ++column)
                run += static_cast<char>(cellAt(now, row, column).code);
            const std::string words = wordsOf(run);
            if (!words.empty()) said += (said.empty() ? "" : " ") + words;
        }
    }
    return said;
}

bool spaceIsChoice(const ViewerState& state) {
    for (const ChoiceEntry& choice : state.choices)
        if (choice.key == ' ') return true;
    return false;
}

// The response field waits, empty, on the page as first drawn: a link of its menu then stands for
// the key of its item.
bool answering(const Page& p) {
    const Screen& now = p.state.console.terminal.wanted;
    return p.state.console.terminal.open && p.shownOnce && now == p.firstScreen;
}

std::string viewJson(Page& p) {
    const Screen& now = p.state.console.terminal.wanted;
    std::string json = "{\"grid\":" + jsonString(screenPreContent(now));
    const bool newPage = pageFileReads() != p.readsShown;
    if (newPage) {
        // A page has been drawn from the file since the last present: the page the viewer shows now.
        p.readsShown = pageFileReads();
        p.firstScreen = now;
        // The opening as it opens, or page 1 again when page 1 is the opening's own page: index.html
        // shows both.
        p.view.opening = (!p.shownOnce && p.startPage == 0) || (p.state.currentPage == 1 && p.index.oneIsOpening);
        p.view.number = p.view.opening ? 1 : p.state.currentPage;
        p.view.menu = menuOf(p.state);
        p.view.stopped = !p.state.console.terminal.open;  // the viewer's last screen: it stopped on this page
        p.view.screen = &p.firstScreen;
        p.shownOnce = true;
        p.subjectTitle = subjectTitleWords(p.state.subjectTitle, p.state.subjectName);
        const SitePageParts parts = sitePageParts(p.subjectTitle, p.view, p.index);
        json += ",\"page\":{\"number\":" + std::to_string(p.view.number) + ",\"file\":" + jsonString(parts.file) +
                ",\"title\":" + jsonString(parts.title) + ",\"h1\":" + jsonString(parts.h1) +
                ",\"label\":" + jsonString(parts.label) + ",\"words\":" + jsonString(parts.words) +
                ",\"menu\":" + jsonString(parts.menu) + "}";
    }
    // The stop's own notice is what to say of the last screen (quorin_stop).
    if (!newPage && p.state.console.terminal.open) json += ",\"said\":" + jsonString(wordsOverPage(p.firstScreen, now));
    json += std::string(",\"answering\":") + (answering(p) ? "true" : "false");
    json += std::string(",\"last\":") + (p.state.console.terminal.open ? "false" : "true") + "}";
    return json;
}

}  // namespace

}  // namespace quorin

using namespace quorin;

extern "C" {

// Runs the viewer on the page's subject: `name` as the header shows it, the file's `bytes` (made with
// malloc; taken over), the site's page index (site_page.h), and the page to take over from (0 for the
// opening). Returns when the run ends: 0 after F10, 1 after a fault, a halt or the break stop, 2 after
// a failure of the program itself.
EMSCRIPTEN_KEEPALIVE int quorin_run(const char* name, char* bytes, int length, const char* index, int startPage) {
    Page& p = page();
    p.state = ViewerState{};
    p.state.subjectName = name;
    p.state.subjectFile.fd = holdPageFile(std::string(bytes, static_cast<std::size_t>(length)));
    std::free(bytes);
    if (!readSiteIndex(index, p.index)) p.index = SiteIndex{};
    p.startPage = static_cast<std::int16_t>(startPage);
    p.readsShown = -1;
    p.shownOnce = false;
    p.result = browseFromOpening(p.state, p.startPage);
    if (p.result.end == RunEnd::Normal) return 0;
    return p.result.end == RunEnd::Failure ? 2 : 1;
}

// How the run ended, once it has: the notice it stopped with, or what failed.
EMSCRIPTEN_KEEPALIVE const char* quorin_stop() {
    const RunResult& result = page().result;
    return result.end == RunEnd::Failure ? result.failure : result.notice;
}

// A key of the reader's (KeyboardEvent.key): 1 when the viewer takes it.
EMSCRIPTEN_KEEPALIVE int quorin_key(const char* key) {
    Page& p = page();
    if (!p.state.console.terminal.open) return 0;
    const std::optional<std::string> text = pageKeyText(key, spaceIsChoice(p.state));
    if (!text) return 0;
    givePageKey(*text);
    return 1;
}

// A link of the page's menu followed: its item's key ("Enter", "F2", "F3", "Space" or the choice's
// character). When the page waits for its answer the viewer takes that key as typed (a choice's key
// with Enter after it) and the result is 1; otherwise 0, and the link is an ordinary link.
EMSCRIPTEN_KEEPALIVE int quorin_choose(const char* item) {
    Page& p = page();
    if (!answering(p)) return 0;
    const std::string key = item;
    if (key == "Enter") {
        givePageKey(kEnter);
    } else if (key == "F2" || key == "F3") {
        givePageKey(functionKey(key[1] - '0'));
    } else if (key == "Space" || (key.size() == 1 && key[0] > ' ' && key[0] <= '~')) {
        givePageKey(key == "Space" ? " " : key);
        givePageKey(kEnter);
    } else {
        return 0;
    }
    return 1;
}

// What the page shows now, as JSON: "grid" what goes inside the screen's <pre>; "page" the parts of a page newly shown
// (number, file, title, h1, label, words, menu); "said" what the viewer has drawn over that page since
// (for the live region); "answering" whether the page waits for its answer; "last" whether this is the
// screen the viewer stopped with. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* quorin_view() {
    Page& p = page();
    p.json = viewJson(p);
    return p.json.c_str();
}

}  // extern "C"
