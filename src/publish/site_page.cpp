/*
 * Turns one screen of a subject into the pieces of its HTML page, and writes and reads back the
 * text form of the index of pages. sitePageParts leads: it settles the page's own file name first,
 * since links are compared with it, then has the screen's text rendered with its choices linked,
 * then the key menu. A ChoiceLinks record passes from the text to the menu, so that a choice
 * visible in the one is not listed again in the other. Link targets are looked up in the
 * SiteIndex, so a page that it does not have gets no link.
 */
#include "publish/site_page.h"

#include <algorithm>

#include "publish/html_screen.h"
#include "publish/screen_words.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

constexpr std::size_t kLongestDescription = 155;  // what search engines show of one

// An em dash in UTF-8 between two spaces. The space after \x94 also ends the escape: a hex digit
// in its place would be read as part of it.
const std::string kDash = " \xE2\x80\x94 ";

constexpr int kArtStep = 5;  // art blocks are sized by their width in cells, to this step (screen.css)

// The result is already escaped and goes as it is into both the data-key attribute and the visible
// kbd. The key has to be printable ASCII, which usableChoices sees to; a byte above 127 alone
// would not be valid UTF-8.
std::string keyName(std::uint8_t key) {
    if (key == ' ') return "Space";
    return escapeHtml(std::string(1, static_cast<char>(key)));
}

// A link that stands for a key of the page (data-key: the page's script gives the viewer that key).
std::string keyLink(const std::string& href, const std::string& key, const std::string& text) {
    // Nothing is escaped here: the callers pass `key` and `text` as finished HTML, and file names
    // made of fixed words and a number.
    return "<a href=\"" + href + "\" data-key=\"" + key + "\">" + text + "</a>";
}

// The file a link to page `number` leads to, or "" when it can lead nowhere but where it is.
std::string targetFile(const SiteIndex& index, std::int16_t number, const std::string& self) {
    // The index can hold negative page numbers (readSiteIndex takes them), but none of them is
    // ever a link's target.
    if (number <= 0 || !index.has(number)) return "";
    const std::string file = sitePageFile(index, number);
    return file == self ? "" : file;
}

// The links of the page's menu that the reading view has no row for: a choice whose row is not text
// (art, or none), the default page, the previous menu and page 1, as ordinary links, for readers and
// crawlers with or without script. None leads to the page itself.
std::string menuLinks(const SitePageView& page, const SiteIndex& index, const std::string& self,
                      const ChoiceLinks& inView) {
    std::string items;
    // Without a target the whole row is dropped, label and all. Only `name` is escaped; `key` and
    // `before` must come as HTML.
    auto item = [&](const std::string& key, const std::string& before, std::int16_t number, const std::string& name) {
        const std::string file = targetFile(index, number, self);
        if (!file.empty()) items += "<li><kbd>" + key + "</kbd> " + before + keyLink(file, key, escapeHtml(name)) + "</li>\n";
    };
    if (!page.stopped) {
        for (const ChoiceEntry& choice : usableChoices(page.menu))
            if (!inView.shown[choice.key]) {
                // The choice's own words on the screen come first; the target's heading, or "Page
                // N", stands in when there are none.
                const std::string words = choiceWords(*page.screen, choice.key);
                item(keyName(choice.key), "", choice.targetPage, words.empty() ? index.nameOf(choice.targetPage) : words);
            }
        if (page.menu.defaultPage > 0) item("Enter", "", page.menu.defaultPage, index.nameOf(page.menu.defaultPage));
        // Page 1 stands in both for a previous menu that is not set (0 or less) and for one that
        // the index does not have. If page 1 is missing too, or is this page, item() drops the
        // row.
        std::int16_t previous = page.menu.previousMenuPage > 0 ? page.menu.previousMenuPage : 1;
        if (!index.has(previous)) previous = 1;
        item("F2", "previous menu: ", previous, index.nameOf(previous));
        item("F3", "main menu: ", 1, index.nameOf(1));
    }
    // The nav element is written even without links, only hidden, so every page has one.
    if (items.empty()) return "<nav class=\"menu\" aria-label=\"Keys\" hidden></nav>";
    return "<nav class=\"menu\" aria-label=\"Keys\"><ul>\n" + items + "</ul></nav>";
}

// The page's text as the reader reads it, its choices linked where their rows stand; `inView` gets
// the keys of the choices it shows.
std::string readingView(const SitePageView& page, const SiteIndex& index, const std::string& self,
                        ChoiceLinks& inView) {
    std::vector<std::uint8_t> keys;
    if (!page.stopped)
        for (const ChoiceEntry& choice : usableChoices(page.menu)) keys.push_back(choice.key);
    const std::vector<ReadingBlock> blocks = page.rows ? readingBlocks(*page.screen, *page.rows, keys)
                                                       : readingBlocks(*page.screen, keys, page.stopped);
    for (const ReadingBlock& block : blocks)
        if (block.kind == ReadingKind::Choice)
            for (const ChoiceEntry& choice : usableChoices(page.menu))
                if (choice.key == block.key) {
                    // Marked as shown even when the target is empty: the row then stands as plain
                    // text, and menuLinks does not repeat it.
                    inView.shown[block.key] = true;
                    inView.file[block.key] = targetFile(index, choice.targetPage, self);
                }
    return "<div class=\"words\">" + readingHtml(blocks, inView) + "</div>";
}

}  // namespace

std::string SiteIndex::nameOf(std::int16_t number) const {
    const auto found = headings.find(number);
    if (found != headings.end() && !found->second.empty()) return found->second;
    return "Page " + std::to_string(number);
}

// One line for the site, then one per page, as in "opening\tMy Site\n3\tFees\n". Line ends in the
// title become spaces, because a newline there would start a false page line. Headings are written
// as they are, so they must hold no newline.
std::string siteIndexText(const SiteIndex& index) {
    std::string site = index.siteTitle;
    for (char& c : site)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    std::string text = (index.oneIsOpening ? "opening\t" : "apart\t") + site + "\n";
    for (const auto& [number, heading] : index.headings) text += std::to_string(number) + "\t" + heading + "\n";
    return text;
}

// The index is emptied first and filled as lines are read, so after a false return it may hold
// part of the pages and must not be used. A first line without a tab is accepted and means no site
// title.
bool readSiteIndex(std::string_view text, SiteIndex& index) {
    index = SiteIndex{};
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return false;
    std::string_view first = text.substr(0, firstEnd);
    if (const std::size_t tab = first.find('\t'); tab != std::string_view::npos) {
        index.siteTitle = std::string(first.substr(tab + 1));
        first = first.substr(0, tab);
    }
    if (first != "opening" && first != "apart") return false;
    index.oneIsOpening = first == "opening";
    text.remove_prefix(firstEnd + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t tab = text.find('\t');
        // Every page line needs a tab before its newline, and the last line needs its newline too,
        // so a text cut off in mid-line is refused.
        if (end == std::string_view::npos || tab == std::string_view::npos || tab > end) return false;
        long number = 0;
        const std::string_view digits = text.substr(0, tab);
        const bool negative = !digits.empty() && digits[0] == '-';
        // At least one digit, and at most six characters with the sign, enough for "-32768". The
        // limit also keeps the sum below from overflowing; "999999" gets through here and is
        // refused by the range check.
        if (digits.size() == (negative ? 1u : 0u) || digits.size() > 6) return false;
        for (char c : digits.substr(negative ? 1 : 0)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (negative) number = -number;
        if (number < -32768 || number > 32767 || number == 0) return false;
        // If a number comes twice, the later heading replaces the earlier.
        index.headings[static_cast<std::int16_t>(number)] = std::string(text.substr(tab + 1, end - tab - 1));
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string readingHtml(const std::vector<ReadingBlock>& blocks, const ChoiceLinks& links) {
    std::string out;
    auto lines = [](const std::vector<std::string>& texts, const char* between) {
        std::string joined;
        for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? between : "") + escapeHtml(texts[i]);
        return joined;
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ReadingBlock& block = blocks[i];
        // Neighbouring blocks of one kind share a list: it opens where the block before is of
        // another kind and closes where the next one is. Item, Item, Choice gives a list of two,
        // then a "choices" list of one.
        const bool listed = block.kind == ReadingKind::Item || block.kind == ReadingKind::Choice;
        if (listed && (i == 0 || blocks[i - 1].kind != block.kind))
            out += block.kind == ReadingKind::Choice ? "<ul class=\"choices\">" : "<ul>";
        switch (block.kind) {
            case ReadingKind::Paragraph: out += "<p>" + lines(block.lines, "<br>") + "</p>"; break;
            case ReadingKind::Heading: out += "<h2>" + lines(block.lines, " ") + "</h2>"; break;
            case ReadingKind::Item: out += "<li>" + lines(block.lines, " ") + "</li>"; break;
            case ReadingKind::Choice: {
                const std::string key = keyName(block.key);
                const std::string text = "<kbd>" + key + "</kbd> " + lines(block.lines, " ");
                // The mask keeps the index below 128 and leaves the keys of usableChoices, 32 to
                // 126, unchanged.
                const std::string& file = links.file[block.key & 127];
                out += "<li>" + (file.empty() ? text : keyLink(file, key, text)) + "</li>";
                break;
            }
            case ReadingKind::Art: {
                // Rounded up to a multiple of 5, and at least 10: 12 columns give w15, 3 columns
                // give w10. The stylesheet needs a class for each width that can come out.
                const int width = std::max(2, (block.columns + kArtStep - 1) / kArtStep) * kArtStep;
                out += "<pre class=\"art w" + std::to_string(width) + "\" aria-hidden=\"true\">" + lines(block.lines, "\n") + "</pre>";
                // The picture is hidden from screen readers by aria-hidden, so its words are given
                // again in a paragraph of their own.
                if (!block.words.empty()) out += "<p class=\"sr\">" + lines(block.words, "<br>") + "</p>";
                break;
            }
        }
        if (listed && (i + 1 == blocks.size() || blocks[i + 1].kind != block.kind)) out += "</ul>";
    }
    return out;
}

std::string htmlPageFile(std::int16_t number) { return "page" + std::to_string(number) + ".html"; }

// Page 1 is the index file only when it is also the opening; otherwise it has its own page1.html.
// Links and the pages' own names both come from here, which is what keeps them matching.
std::string sitePageFile(const SiteIndex& index, std::int16_t number) {
    return index.oneIsOpening && number == 1 ? std::string(kIndexFile) : htmlPageFile(number);
}

std::string subjectTitleWords(std::string_view title, std::string_view name) {
    std::string words = wordsOf(title);
    return words.empty() ? wordsOf(name) : words;
}

std::string pageName(const std::string& heading, std::int16_t number, bool opening, const std::string& subjectTitle) {
    if (!heading.empty()) return heading;
    return opening ? subjectTitle : "Page " + std::to_string(number);
}

// Keeps the menu's order and only printable ASCII keys. The first choice of a key wins: with 'A'
// to page 3 and then 'A' to page 7, only page 3 is reachable. The text and the menu both use this
// list, so they agree on the targets.
std::vector<ChoiceEntry> usableChoices(const PageMenu& menu) {
    std::vector<ChoiceEntry> usable;
    bool seen[256] = {};
    for (const ChoiceEntry& choice : menu.choices)
        if (choice.key >= 32 && choice.key <= 126 && !seen[choice.key]) {
            seen[choice.key] = true;
            usable.push_back(choice);
        }
    return usable;
}

// `page.screen` must be set. The heading, h1, title and label are left as plain text, to be
// escaped by whatever puts them into HTML, while `words` and `menu` are finished HTML.
SitePageParts sitePageParts(const std::string& subjectTitle, const SitePageView& page, const SiteIndex& index) {
    SitePageParts parts;
    const Screen& screen = *page.screen;
    const std::string number = std::to_string(page.number);
    // The opening is the index file whatever its number, even when the index keeps page 1 apart
    // from it.
    parts.file = page.opening ? std::string(kIndexFile) : sitePageFile(index, page.number);
    parts.heading = page.heading ? *page.heading : pageHeading(screen);
    parts.h1 = pageName(parts.heading, page.number, page.opening, subjectTitle);
    // Page 3 headed "Fees" of "Tax Guide" becomes "Page 3 — Fees — Tax Guide". The site's title
    // follows unless it is empty or the same as the subject's, which would say it twice.
    parts.title = page.opening ? subjectTitle
                               : "Page " + number + (parts.heading.empty() ? "" : kDash + parts.heading) + kDash + subjectTitle;
    if (!index.siteTitle.empty() && index.siteTitle != subjectTitle) parts.title += kDash + index.siteTitle;
    parts.label = page.opening ? "Screen of the opening page" : "Screen of page " + number;
    parts.description = pageSummary(screen, kLongestDescription);
    if (parts.description.empty())
        parts.description = (page.opening ? "The opening page" : "Page " + number) + " of " + subjectTitle;
    parts.grid = screenPre(screen);
    ChoiceLinks inView;
    // This has to come before menuLinks, which reads `inView`: with the record still empty, the
    // menu would list every choice that the text already shows.
    parts.words = readingView(page, index, parts.file, inView);
    parts.menu = menuLinks(page, index, parts.file, inView);
    return parts;
}

}  // namespace quorin
