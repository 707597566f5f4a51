#include "publish/site_page.h"

#include "publish/html_screen.h"
#include "publish/screen_words.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

constexpr std::size_t kLongestDescription = 155;  // what search engines show of one

const std::string kDash = " \xE2\x80\x94 ";

std::string pageLink(const SiteIndex& index, std::int16_t number, const std::string& name) {
    return "<a href=\"" + sitePageFile(index, number) + "\">" + escapeHtml(name) + "</a>";
}

std::string keyName(std::uint8_t key) {
    if (key == ' ') return "Space";
    return escapeHtml(std::string(1, static_cast<char>(key)));
}

// The menu as ordinary links named by the words the page gives them (or by the page they lead to),
// for readers and crawlers with or without script.
std::string menuLinks(const SitePageView& page, const SiteIndex& index) {
    std::string out = "<nav class=\"menu\" aria-label=\"Choices\"><ul>\n";
    auto item = [&](const std::string& key, const std::string& what) {
        out += "<li><kbd>" + key + "</kbd> " + what + "</li>\n";
    };
    auto target = [&](std::int16_t number, const std::string& name) {
        if (number <= 0) return escapeHtml(name.empty() ? "no destination" : name + " (no destination)");
        if (!index.has(number))
            return escapeHtml((name.empty() ? "Page " + std::to_string(number) : name) + " (not in this subject)");
        return pageLink(index, number, name.empty() ? index.nameOf(number) : name);
    };
    if (!page.stopped) {
        for (const ChoiceEntry& choice : usableChoices(page.menu))
            item(keyName(choice.key), target(choice.targetPage, choiceWords(*page.screen, choice.key)));
        if (page.menu.defaultPage > 0) item("Enter", target(page.menu.defaultPage, ""));
        std::int16_t previous = page.menu.previousMenuPage > 0 ? page.menu.previousMenuPage : 1;
        if (!index.has(previous)) previous = 1;
        if (index.has(previous)) item("F2", "previous menu: " + pageLink(index, previous, index.nameOf(previous)));
        if (index.has(1)) item("F3", "main menu: " + pageLink(index, 1, index.nameOf(1)));
    }
    return out + "</ul></nav>";
}

// The screen's words, a line a row, for readers who do not see the grid (shown on narrow windows).
std::string wordsView(const std::vector<std::string>& rows) {
    std::string out = "<div class=\"words\">";
    for (const std::vector<std::string>& paragraph : screenParagraphs(rows)) {
        out += "<p>";
        for (std::size_t i = 0; i < paragraph.size(); ++i) out += (i ? "\n" : "") + escapeHtml(paragraph[i]);
        out += "</p>";
    }
    return out + "</div>";
}

}  // namespace

std::string SiteIndex::nameOf(std::int16_t number) const {
    const auto found = headings.find(number);
    if (found != headings.end() && !found->second.empty()) return found->second;
    return "Page " + std::to_string(number);
}

std::string siteIndexText(const SiteIndex& index) {
    std::string text = index.oneIsOpening ? "opening\n" : "apart\n";
    for (const auto& [number, heading] : index.headings) text += std::to_string(number) + "\t" + heading + "\n";
    return text;
}

bool readSiteIndex(std::string_view text, SiteIndex& index) {
    index = SiteIndex{};
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return false;
    const std::string_view first = text.substr(0, firstEnd);
    if (first != "opening" && first != "apart") return false;
    index.oneIsOpening = first == "opening";
    text.remove_prefix(firstEnd + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t tab = text.find('\t');
        if (end == std::string_view::npos || tab == std::string_view::npos || tab > end) return false;
        long number = 0;
        const std::string_view digits = text.substr(0, tab);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (digits.size() == (negative ? 1u : 0u) || digits.size() > 6) return false;
        for (char c : digits.substr(negative ? 1 : 0)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (negative) number = -number;
        if (number < -32768 || number > 32767 || number == 0) return false;
        index.headings[static_cast<std::int16_t>(number)] = std::string(text.substr(tab + 1, end - tab - 1));
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string htmlPageFile(std::int16_t number) { return "page" + std::to_string(number) + ".html"; }

std::string sitePageFile(const SiteIndex& index, std::int16_t number) {
    return index.oneIsOpening && number == 1 ? std::string(kIndexFile) : htmlPageFile(number);
}

std::string subjectTitleWords(std::string_view title, std::string_view name) {
    std::string words = wordsOf(title);
    return words.empty() ? wordsOf(name) : words;
}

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

SitePageParts sitePageParts(const std::string& subjectTitle, const SitePageView& page, const SiteIndex& index) {
    SitePageParts parts;
    const Screen& screen = *page.screen;
    const std::string number = std::to_string(page.number);
    parts.file = page.opening ? std::string(kIndexFile) : sitePageFile(index, page.number);
    parts.heading = page.opening ? "" : page.heading ? *page.heading : pageHeading(screen);
    parts.h1 = parts.heading.empty() ? subjectTitle : parts.heading;
    parts.title = page.opening ? subjectTitle
                               : "Page " + number + (parts.heading.empty() ? "" : kDash + parts.heading) + kDash + subjectTitle;
    parts.label = page.opening ? "Screen of the opening page" : "Screen of page " + number;
    const std::vector<std::string> words = screenRowWords(screen);
    parts.description = pageSummary(words, kLongestDescription);
    if (parts.description.empty())
        parts.description = (page.opening ? "The opening page" : "Page " + number) + " of " + subjectTitle;
    parts.grid = screenPre(screen);
    parts.words = wordsView(words);
    parts.menu = menuLinks(page, index);
    return parts;
}

}  // namespace quorin
