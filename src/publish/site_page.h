// What a subject's page on its web site shows around the viewer's screen: the grid itself, its words,
// the menu as links, the titles. The export writes these parts into every page it draws; the viewer's
// module in the page makes them again, with these same functions, for every page it shows.
//
// Nothing here reads or writes a file: the module (src/browser) is built from it too.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "publish/page_screens.h"
#include "publish/screen_words.h"

namespace quorin {

inline constexpr const char* kIndexFile = "index.html";
inline constexpr const char* kContentsFile = "contents.html";

// The pages a subject's site has, each under the heading its screen gives (possibly "").
struct SiteIndex {
    std::map<std::int16_t, std::string> headings;  // every page number of the directory
    bool oneIsOpening = false;  // page 1 is record 10's page: index.html shows it, it has no file of its own
    std::string siteTitle;      // what every title ends with when the site has a title of its own; "" none

    bool has(std::int16_t number) const { return headings.count(number) != 0; }
    // A page's name in links: its heading, or "Page N" when it has none.
    std::string nameOf(std::int16_t number) const;
};

// The index as the module reads it from the subject's data file: a line a page, "NUMBER TAB HEADING",
// after a first line saying whether page 1 is the opening ("opening" or "apart"), a tab and the site's
// title. Headings are words (screen_words.h), which hold no tab or line end; the site's title has
// them made blanks.
std::string siteIndexText(const SiteIndex& index);
// False when `text` is not such an index.
[[nodiscard]] bool readSiteIndex(std::string_view text, SiteIndex& index);

std::string htmlPageFile(std::int16_t number);  // page7.html, page-7.html
// The file that shows page `number`: index.html for page 1 when it is the opening.
std::string sitePageFile(const SiteIndex& index, std::int16_t number);

// The subject's title in words, or its name when the title has none.
std::string subjectTitleWords(std::string_view title, std::string_view name);

// What a page is called in its h1, the contents, the search's results and its title: its heading, or
// "Page N" when it has none (the opening: the subject's title).
std::string pageName(const std::string& heading, std::int16_t number, bool opening, const std::string& subjectTitle);

// The first entry of each key the answer field can type (32 to 126), in the page's order.
std::vector<ChoiceEntry> usableChoices(const PageMenu& menu);

// One page as the viewer shows it when it waits for the reader: `screen` at that moment, its menu,
// and whether the viewer stopped there instead (a fault or a halt: no menu then).
struct SitePageView {
    std::int16_t number = 1;
    bool opening = false;
    const Screen* screen = nullptr;
    PageMenu menu;
    bool stopped = false;
    // What the caller has worked out of the screen already: its pageHeading, its readTextRows.
    const std::string* heading = nullptr;
    const std::vector<ReadRow>* rows = nullptr;
};

struct SitePageParts {
    std::string file;         // the page's own file name
    std::string title;        // the document's title
    std::string heading;      // the page's heading ("" for none)
    std::string h1;           // what the page's one h1 says: pageName
    std::string label;        // the screen region's name
    std::string description;  // what search engines show of the page
    std::string grid;         // the screen as the site's <pre>
    std::string words;        // the reading view: the page's text as a reader reads it, its choices as
                              // links where their rows stand (readingView)
    std::string menu;         // the links the reading view has no row for: other choices, Enter, F2, F3
};

// The choices a page's text shows where their rows stand, by key: the file each leads to, "" for
// one that leads nowhere it can link to.
struct ChoiceLinks {
    bool shown[128] = {};
    std::string file[128];
};

// A screen's text as HTML (screen_words.h's readingBlocks): paragraphs with their lines, headings,
// lists, art as drawn with its words beside it for screen readers, and each choice of `links` as a link
// where its row stands. What goes inside the reading view.
std::string readingHtml(const std::vector<ReadingBlock>& blocks, const ChoiceLinks& links);

SitePageParts sitePageParts(const std::string& subjectTitle, const SitePageView& page, const SiteIndex& index);

}  // namespace quorin
