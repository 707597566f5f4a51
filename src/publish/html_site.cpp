#include "publish/html_site.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "console/cp437.h"
#include "console/keys.h"
#include "publish/html_screen.h"
#include "publish/page_screens.h"
#include "publish/search_index.h"
#include "publish/subject_summary.h"
#include "publish/site_files.h"
#include "authoring/output_file.h"
#include "authoring/shown_name.h"
#include "viewer/navigator.h"

namespace quorin {

namespace {

using Keys = std::vector<std::string>;

const std::string kStylesheetFile = "screen.css";
const std::string kScriptFile = "screen.js";
const std::string kIndexFile = "index.html";

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Keys typedKeys(const std::string& text) {
    Keys keys;
    for (char c : text) keys.push_back(std::string(1, c));
    return keys;
}

std::string glyphs(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += cp437Glyph(static_cast<std::uint8_t>(c));
    return out;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    text.erase(text.find_last_not_of(' ') + 1);
    return text.substr(first);
}

// The cells that differ between two screens, as runs [row, column, glyphs, attributes]: how the
// script turns a page's first screen into another one the viewer draws on the same page.
std::string changedRuns(const Screen& from, const Screen& to) {
    std::string out = "[";
    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            if (cellAt(from, row, column) == cellAt(to, row, column)) {
                ++column;
                continue;
            }
            int end = column;
            while (end <= kColumns && !(cellAt(from, row, end) == cellAt(to, row, end))) ++end;
            if (out.size() > 1) out += ',';
            out += "[" + std::to_string(row) + "," + std::to_string(column) + "," +
                   jsonString(cellGlyphs(to, row, column, end - column)) + "," +
                   jsonString(cellAttributes(to, row, column, end - column)) + "]";
            column = end;
        }
    }
    return out + "]";
}

std::string position(int row, int column) { return "[" + std::to_string(row) + "," + std::to_string(column) + "]"; }

struct Directory {
    std::set<std::int16_t> numbers;
    bool has(std::int16_t number) const { return numbers.count(number) != 0; }
};

// A page number the directory lacks whose F4 notice text (" 7", "-12", " 1000") has `length`
// characters; none when every such number is a page.
std::optional<std::int16_t> missingNumberOfLength(const Directory& directory, int length) {
    static const int kLow[] = {0, 0, 1, 10, 100, 1000};
    static const int kHigh[] = {0, 0, 9, 99, 999, 9999};
    for (int n = kLow[length]; n <= kHigh[length]; ++n) {
        if (!directory.has(static_cast<std::int16_t>(n))) return static_cast<std::int16_t>(n);
        if (length < 5 && !directory.has(static_cast<std::int16_t>(-n))) return static_cast<std::int16_t>(-n);
    }
    return std::nullopt;
}

Keys keysForPage(std::int16_t number) { return Keys{functionKey(4)} + typedKeys(std::to_string(number)) + Keys{kEnter}; }

// Where `text` (code page 437 bytes) stands on the screen, or nothing.
std::optional<std::pair<int, int>> findOnScreen(const Screen& screen, const std::string& text) {
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column + static_cast<int>(text.size()) - 1 <= kColumns; ++column) {
            bool match = true;
            for (std::size_t i = 0; i < text.size() && match; ++i)
                match = cellAt(screen, row, column + static_cast<int>(i)).code == static_cast<std::uint8_t>(text[i]);
            if (match) return std::make_pair(row, column);
        }
    return std::nullopt;
}

// The first entry of each key the answer field can type (32 to 126), in the page's order.
std::vector<ChoiceEntry> usableChoices(const PageMenu& menu) {
    std::vector<ChoiceEntry> usable;
    std::set<std::uint8_t> seen;
    for (const ChoiceEntry& choice : menu.choices)
        if (choice.key >= 32 && choice.key <= 126 && seen.insert(choice.key).second) usable.push_back(choice);
    return usable;
}

// The screens the viewer shows while it stays on a page, as changes to the page's first screen: the
// page-number prompt and the bottom rows after it and after a notice (states), the notices. The viewer
// draws them on the two bottom rows and in the answer field only, so pages alike there share them;
// a page whose changes reach further keeps its own.
struct StayingScreens {
    std::string ask;  // where the page-number field starts
    std::string states;
    std::string pageNotices;
    std::string invalid;
    std::optional<std::string> destination;
    bool keep = false;  // a response notice leaves the typed character in the field
    bool shared = true;
};

struct StayingCache {
    std::map<std::string, StayingScreens> byBottom;
};

constexpr int kFirstBottomRow = kRows - 1;

bool onlyBottomAndField(const Screen& first, const Screen& other) {
    for (int row = 1; row < kFirstBottomRow; ++row)
        for (int column = 1; column <= kColumns; ++column)
            if (!(cellAt(first, row, column) == cellAt(other, row, column)) &&
                !(row == first.cursorRow && column == first.cursorColumn))
                return false;
    return true;
}

std::string bottomKey(const Screen& first) {
    std::string key = std::to_string(first.cursorRow) + "," + std::to_string(first.cursorColumn) + ":";
    const Cell& field = cellAt(first, first.cursorRow, first.cursorColumn);
    key += static_cast<char>(field.code);
    key += static_cast<char>(field.attribute);
    for (int row = kFirstBottomRow; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            key += static_cast<char>(cellAt(first, row, column).code);
            key += static_cast<char>(cellAt(first, row, column).attribute);
        }
    return key;
}

// The keys that bring up the notice of a destination the page does not hold, if any do.
std::optional<Keys> keysToDestinationNotice(const PageMenu& menu, const Directory& directory) {
    for (const ChoiceEntry& choice : usableChoices(menu))
        if (choice.targetPage <= 0 || !directory.has(choice.targetPage))
            return Keys{std::string(1, static_cast<char>(choice.key)), kEnter};
    if (menu.defaultPage > 0 && !directory.has(menu.defaultPage)) return Keys{kEnter};
    return std::nullopt;
}

const StayingScreens& stayingScreens(const PublishedSubject& subject, std::size_t index, const PageScreen& page,
                                     const Directory& directory, StayingCache& cache) {
    const Screen& first = page.screen;
    const int fieldRow = first.cursorRow;
    const int fieldColumn = first.cursorColumn;
    const Cell blankField{32, cellAt(first, fieldRow, fieldColumn).attribute};
    const std::optional<Keys> toDestination = keysToDestinationNotice(page.menu, directory);
    auto after = [&](const Keys& keys) { return screenAfterKeys(subject, index, keys).screen; };
    bool shared = true;
    auto changes = [&](const Screen& other) {
        shared = shared && onlyBottomAndField(first, other);
        return changedRuns(first, other);
    };

    const std::string key = bottomKey(first);
    auto found = cache.byBottom.find(key);
    if (found != cache.byBottom.end() && found->second.shared) {
        StayingScreens& known = found->second;
        if (toDestination && !known.destination) {
            Screen destination = after(*toDestination);
            if (known.keep) cellAt(destination, fieldRow, fieldColumn) = blankField;
            known.destination = changes(destination);
            known.shared = shared;
        }
        return known;
    }

    StayingScreens made;
    // The F4 notice for each length of number text, and where its number stands.
    made.pageNotices = "{";
    Keys missingKeys;
    for (int length = 2; length <= 5; ++length) {
        const std::optional<std::int16_t> missing = missingNumberOfLength(directory, length);
        if (!missing) continue;
        const Keys keys = keysForPage(*missing);
        if (missingKeys.empty()) missingKeys = keys;
        const Screen shown = after(keys);
        const std::string notice = pageNotFoundNotice(*missing);
        const auto at = findOnScreen(shown, notice);
        if (!at) continue;
        const int numberOffset = static_cast<int>(notice.find('#')) + 1;  // the number text follows "PAGE #"
        if (made.pageNotices.size() > 1) made.pageNotices += ',';
        made.pageNotices += "\"" + std::to_string(length) + "\":{\"at\":" +
                            position(at->first, at->second + numberOffset) + ",\"runs\":" + changes(shown) + "}";
    }
    made.pageNotices += "}";

    const Keys f4{functionKey(4)};
    const Keys enter{kEnter};
    const Keys again = missingKeys + Keys{kEsc};
    const Screen asking = after(f4);
    made.ask = position(asking.cursorRow, asking.cursorColumn);
    made.states = "{\"FA\":" + changes(asking) + ",\"A0\":" + changes(after(f4 + enter)) +
                  ",\"FA0\":" + changes(after(f4 + enter + f4)) + ",\"G\":" + changes(after(again)) +
                  ",\"FG\":" + changes(after(again + f4)) + ",\"G0\":" + changes(after(again + f4 + enter)) +
                  ",\"FG0\":" + changes(after(again + f4 + enter + f4)) + "}";

    // A probe key the page does not offer shows whether the notice leaves the typed character in
    // the field; the script then puts back what the reader typed.
    char probe = '~';
    for (int c = 126; c >= 32; --c) {
        bool offered = false;
        for (const ChoiceEntry& choice : page.menu.choices) offered = offered || choice.key == c;
        if (!offered) {
            probe = static_cast<char>(c);
            break;
        }
    }
    Screen invalid = after(Keys{std::string(1, probe), kEnter});
    Cell& typedCell = cellAt(invalid, fieldRow, fieldColumn);
    made.keep = typedCell.code == static_cast<std::uint8_t>(probe);
    if (made.keep) typedCell = blankField;
    made.invalid = changes(invalid);
    if (toDestination) {
        Screen destination = after(*toDestination);
        if (made.keep) cellAt(destination, fieldRow, fieldColumn) = blankField;
        made.destination = changes(destination);
    }
    made.shared = shared;
    return cache.byBottom[key] = std::move(made);
}

// What the script needs to answer keys on a page: the page's first screen and, as changes to it,
// every other screen the viewer shows while it stays on the page, each made by the viewer itself
// from the keys that lead to it.
std::string pageData(const PublishedSubject& subject, std::size_t index, const PageScreen& page,
                     const Directory& directory, StayingCache& cache) {
    const Screen& first = page.screen;
    std::string json = "{\"page\":" + std::to_string(page.page.number) +
                       ",\"opening\":" + (page.page.opening ? "true" : "false") + ",\"rows\":[";
    for (int row = 1; row <= kRows; ++row)
        json += (row > 1 ? "," : "") + jsonString(cellGlyphs(first, row, 1, kColumns));
    json += "],\"attrs\":[";
    for (int row = 1; row <= kRows; ++row)
        json += (row > 1 ? "," : "") + jsonString(cellAttributes(first, row, 1, kColumns));
    json += "],\"dir\":[";
    bool comma = false;
    for (std::int16_t number : directory.numbers) {
        json += (comma ? "," : "") + std::to_string(number);
        comma = true;
    }
    json += "]";
    if (page.stopped || !first.cursorVisible) return json + ",\"stopped\":true}";

    const PageMenu& menu = page.menu;
    json += ",\"choices\":[";
    for (std::size_t i = 0; i < menu.choices.size(); ++i)
        json += (i ? "," : "") + std::string("[") + std::to_string(menu.choices[i].key) + "," +
                std::to_string(menu.choices[i].targetPage) + "]";
    json += "],\"default\":" + std::to_string(menu.defaultPage) + ",\"prev\":" + std::to_string(menu.previousMenuPage);

    json += ",\"field\":" + position(first.cursorRow, first.cursorColumn);
    const StayingScreens& staying = stayingScreens(subject, index, page, directory, cache);
    json += ",\"ask\":" + staying.ask + ",\"states\":" + staying.states +
            ",\"keep\":" + (staying.keep ? "true" : "false") + ",\"notices\":{\"invalid\":" + staying.invalid;
    if (staying.destination) json += ",\"dest\":" + *staying.destination;
    json += ",\"page\":" + staying.pageNotices + "}";
    auto after = [&](const Keys& keys) { return screenAfterKeys(subject, index, keys); };

    // Without page 1 the viewer halts at F3, and at F2 when the previous menu is missing too.
    if (!directory.has(1)) {
        json += ",\"halt\":{\"3\":" + changedRuns(first, after(Keys{functionKey(3)}).screen);
        if (page.menu.previousMenuPage <= 0 || !directory.has(page.menu.previousMenuPage))
            json += ",\"2\":" + changedRuns(first, after(Keys{functionKey(2)}).screen);
        json += "}";
    }
    return json + "}";
}

std::string pageTitle(const PublishedSubject& subject, const PageScreen& page) {
    std::string title = trimmed(glyphs(subject.title));
    if (title.empty()) title = glyphs(subject.subjectName);
    if (page.page.opening) return title;
    return title + " \xE2\x80\x94 page " + std::to_string(page.page.number);
}

std::string pageLink(std::int16_t number, const std::map<std::int16_t, std::string>& firstRows) {
    std::string link = "<a href=\"" + htmlPageFile(number) + "\" data-page=\"" + std::to_string(number) +
                       "\">page " + std::to_string(number) + "</a>";
    const auto row = firstRows.find(number);
    if (row != firstRows.end() && !row->second.empty()) link += " <span class=\"row\">" + escapeHtml(trimmed(row->second)) + "</span>";
    return link;
}

std::string keyName(std::uint8_t key) {
    if (key == ' ') return "Space";
    return escapeHtml(std::string(1, static_cast<char>(key)));
}

// The menu as ordinary links, for readers and crawlers without script.
std::string menuLinks(const PageScreen& page, const Directory& directory,
                      const std::map<std::int16_t, std::string>& firstRows) {
    std::string out = "<nav class=\"menu\" aria-label=\"Choices\"><ul>\n";
    auto item = [&](const std::string& key, const std::string& what) {
        out += "<li><kbd>" + key + "</kbd> " + what + "</li>\n";
    };
    auto target = [&](std::int16_t number) {
        if (number <= 0) return std::string("no destination");
        if (!directory.has(number)) return "page " + std::to_string(number) + " (not in this subject)";
        return pageLink(number, firstRows);
    };
    if (!page.stopped) {
        for (const ChoiceEntry& choice : usableChoices(page.menu)) item(keyName(choice.key), target(choice.targetPage));
        if (page.menu.defaultPage > 0) item("Enter", target(page.menu.defaultPage));
        std::int16_t previous = page.menu.previousMenuPage > 0 ? page.menu.previousMenuPage : 1;
        if (!directory.has(previous)) previous = 1;
        if (directory.has(previous)) item("F2", "previous menu: " + pageLink(previous, firstRows));
        if (directory.has(1)) item("F3", "main menu: " + pageLink(1, firstRows));
    }
    out += "</ul></nav>\n";
    return out;
}

std::string allPages(const Directory& directory, const std::map<std::int16_t, std::string>& firstRows) {
    std::string out = "<details class=\"pages\"><summary>All pages</summary><ul>\n";
    for (std::int16_t number : directory.numbers) out += "<li>" + pageLink(number, firstRows) + "</li>\n";
    return out + "</ul></details>\n";
}

std::string pageDocument(const PublishedSubject& subject, std::size_t index, const PageScreen& page,
                         const Directory& directory, const std::map<std::int16_t, std::string>& firstRows,
                         StayingCache& cache, const SubjectSiteLayout& layout) {
    const std::string title = pageTitle(subject, page);
    const std::string label = "Screen of " + (page.page.opening ? std::string("the opening page") : "page " + std::to_string(page.page.number)) +
                              ", " + glyphs(subject.subjectName) + ": " + trimmed(glyphs(subject.title));
    const bool search = layout.search && page.page.opening;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + escapeHtml(title) + "</title>\n"
        "<link rel=\"stylesheet\" href=\"" + layout.assets + kStylesheetFile + "\">\n";
    if (search) html += "<link rel=\"stylesheet\" href=\"" + std::string(kSearchStylesheetFile) + "\">\n";
    html += "</head>\n<body>\n";
    if (!layout.home.empty())
        html += "<nav class=\"home\" aria-label=\"Collection\"><a href=\"" + escapeHtml(layout.home) + "\">All subjects</a></nav>\n";
    html += "<main>\n" + screenPre(page.screen, label) + "\n" + menuLinks(page, directory, firstRows);
    if (page.page.opening) html += allPages(directory, firstRows);
    if (search) html += searchRegion();
    html += "</main>\n<script type=\"application/json\" id=\"page-data\">" + pageData(subject, index, page, directory, cache) +
            "</script>\n<script src=\"" + layout.assets + kScriptFile + "\"></script>\n";
    if (search) html += "<script src=\"" + std::string(kSearchScriptFile) + "\"></script>\n";
    return html + "</body>\n</html>\n";
}

std::string literally(const std::string& name) {
    std::string pattern;
    for (char c : name) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
    return pattern;
}

// The files a site is made of (htmlPageFile names the pages), and all an earlier export may hold
// besides its marker.
const std::string kSiteFiles = literally(kIndexFile) + "|" + literally(kStylesheetFile) + "|" +
                               literally(kScriptFile) + "|page-?[0-9]+\\.html|" + kSearchFiles;

}  // namespace

std::string htmlPageFile(std::int16_t number) { return "page" + std::to_string(number) + ".html"; }

std::vector<PageScreen> subjectScreens(const PublishedSubject& subject) {
    std::vector<PageScreen> screens;
    screens.reserve(subject.pages.size());
    for (std::size_t i = 0; i < subject.pages.size(); ++i) screens.push_back(pageScreen(subject, i));
    return screens;
}

OutputStatus writeSiteAssets(FolderOutput& output) {
    for (auto [name, bytes] : {std::pair<std::string, std::string_view>{kStylesheetFile, kSiteStylesheet},
                               {kScriptFile, kSiteScript}})
        if (OutputStatus status = writeFolderFile(output, name, bytes); !status.ok) return status;
    return {};
}

OutputStatus writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                               FolderOutput& output, const SubjectSiteLayout& layout) {
    Directory directory;
    std::map<std::int16_t, std::string> firstRows;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (subject.pages[i].opening) continue;
        directory.numbers.insert(subject.pages[i].number);
        firstRows[subject.pages[i].number] = firstTextRow(screens[i].screen);
    }
    StayingCache cache;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        const PageRef& ref = subject.pages[i];
        const std::string name = layout.folder + (ref.opening ? kIndexFile : htmlPageFile(ref.number));
        const std::string html = pageDocument(subject, i, screens[i], directory, firstRows, cache, layout);
        if (OutputStatus status = writeFolderFile(output, name, html); !status.ok) return status;
    }
    return {};
}

HtmlExportResult exportHtmlSite(const std::string& subjectPath, const std::string& folder) {
    HtmlExportResult result;
    // The folder first: whether it may be replaced is decided before anything is read.
    FolderOutput output;
    if (OutputStatus status = beginFolderOutput(folder, kSiteFiles, output); !status.ok) return {.error = status.error};
    PublishedSubject subject;
    if (std::string problem = openPublished(subjectPath, {}, subject); !problem.empty()) return {.error = problem};
    result.warning = subject.inputWarning;
    const std::vector<PageScreen> screens = subjectScreens(subject);
    const SubjectSearch search = subjectSearch(subject, screens, "");

    // The site's search, from the one subject's part as a collection's is made from many. Any return
    // before the commit leaves nothing behind: the output removes its temporary as it ends.
    SubjectEntry entry;
    entry.name = headerName(subject);
    entry.title = headerTitle(subject);
    entry.blocks = static_cast<int>(search.blocks.size());
    const std::string part = output.temporary.path + "/.sjt-lone-part";  // gone before the commit
    OutputStatus status = writeSiteAssets(output);
    if (status.ok) status = writeSubjectPages(subject, screens, output, SubjectSiteLayout{"", "", "", true});
    if (status.ok) status = writeSearchAssets(output);
    if (status.ok) {
        std::ofstream scratch(part, std::ios::binary);
        scratch << subjectPartText(entry, search);
        if (!scratch.flush()) status = {false, "cannot write " + part};
    }
    if (status.ok) status = writeSearchIndex(output, {entry}, {part});
    ::unlink(part.c_str());
    if (!status.ok) return {.error = status.error};
    if (status = commitFolderOutput(output); !status.ok) return {.error = status.error};
    result.pagesWritten = static_cast<int>(subject.pages.size());
    return result;
}

}  // namespace quorin
