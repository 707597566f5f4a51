#include "publish/html_site.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "publish/html_screen.h"
#include "publish/html_site_data.h"
#include "publish/page_screens.h"
#include "publish/page_text.h"
#include "publish/screen_words.h"
#include "publish/search_index.h"
#include "publish/site_files.h"
#include "publish/subject_summary.h"
#include "files/output_file.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

const std::string kStylesheetFile = "screen.css";
const std::string kScriptFile = "screen.js";
const std::string kSubjectDataFile = "subject.js";
const std::string kIconFile = "favicon.svg";
const std::string kIndexFile = "index.html";
const std::string kContentsFile = "contents.html";

// The site's own files and nothing else: no inline script or style, nothing from elsewhere (a
// preview server's own script, which reloads the page, is the site's own too). It is a meta element
// because a site opened from a disk has no headers.
const std::string kContentPolicy = "default-src 'self'; base-uri 'none'; form-action 'none'";

constexpr std::size_t kLongestDescription = 155;  // what search engines show of one
constexpr int kDeepestContents = 16;              // deeper menus are listed at this depth

const std::string kDash = " \xE2\x80\x94 ";

// The subject's title in words, or its name when the title has none.
std::string subjectTitle(const PublishedSubject& subject) {
    std::string title = wordsOf(subject.title);
    return title.empty() ? wordsOf(subject.subjectName) : title;
}

// What each page is called: its heading, or its number when it has none.
struct PageNames {
    std::map<std::int16_t, std::string> headings;  // the directory's pages
    std::string of(std::int16_t number) const {
        const auto found = headings.find(number);
        if (found != headings.end() && !found->second.empty()) return found->second;
        return "Page " + std::to_string(number);
    }
};

std::string pageFile(const SiteDirectory& directory, std::int16_t number) {
    return directory.oneIsOpening && number == 1 ? kIndexFile : htmlPageFile(number);
}

std::string pageLink(const SiteDirectory& directory, std::int16_t number, const std::string& name) {
    return "<a href=\"" + pageFile(directory, number) + "\">" + escapeHtml(name) + "</a>";
}

std::string keyName(std::uint8_t key) {
    if (key == ' ') return "Space";
    return escapeHtml(std::string(1, static_cast<char>(key)));
}

// The menu as ordinary links named by the words the page gives them (or by the page they lead to),
// for readers and crawlers with or without script.
std::string menuLinks(const PageScreen& page, const SiteDirectory& directory, const PageNames& names) {
    std::string out = "<nav class=\"menu\" aria-label=\"Choices\"><ul>\n";
    auto item = [&](const std::string& key, const std::string& what) {
        out += "<li><kbd>" + key + "</kbd> " + what + "</li>\n";
    };
    auto target = [&](std::int16_t number, const std::string& name) {
        if (number <= 0) return escapeHtml(name.empty() ? "no destination" : name + " (no destination)");
        if (!directory.has(number))
            return escapeHtml((name.empty() ? "Page " + std::to_string(number) : name) + " (not in this subject)");
        return pageLink(directory, number, name.empty() ? names.of(number) : name);
    };
    if (!page.stopped) {
        for (const ChoiceEntry& choice : usableChoices(page.menu))
            item(keyName(choice.key), target(choice.targetPage, choiceWords(page.screen, choice.key)));
        if (page.menu.defaultPage > 0) item("Enter", target(page.menu.defaultPage, ""));
        std::int16_t previous = page.menu.previousMenuPage > 0 ? page.menu.previousMenuPage : 1;
        if (!directory.has(previous)) previous = 1;
        if (directory.has(previous)) item("F2", "previous menu: " + pageLink(directory, previous, names.of(previous)));
        if (directory.has(1)) item("F3", "main menu: " + pageLink(directory, 1, names.of(1)));
    }
    return out + "</ul></nav>\n";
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

// The link back to the catalogue of the collection the subject is in, or "".
std::string homeLink(const SubjectSiteLayout& layout) {
    return layout.home.empty() ? "" : "<a href=\"" + escapeHtml(layout.home) + "\">All subjects</a>";
}

// Single quotes around an attribute holding JSON, whose own quotes are double.
std::string jsonAttribute(const std::string& json) {
    std::string out;
    for (char c : json) {
        if (c == '&') out += "&amp;";
        else if (c == '\'') out += "&#39;";
        else out += c;
    }
    return out;
}

std::string pageDocument(const PublishedSubject& subject, const PageScreen& page, const std::string& data,
                         const SiteDirectory& directory, const PageNames& names, const SubjectSiteLayout& layout) {
    const std::string title = subjectTitle(subject);
    const bool opening = page.page.opening;
    const std::string number = std::to_string(page.page.number);
    const std::string heading = opening ? "" : names.headings.at(page.page.number);
    SiteDocument doc;
    doc.assets = layout.assets;
    doc.heading = opening || heading.empty() ? title : heading;
    doc.title = opening ? title : "Page " + number + (heading.empty() ? "" : kDash + heading) + kDash + title;
    const std::vector<std::string> words = screenRowWords(page.screen);
    doc.description = pageSummary(words, kLongestDescription);
    if (doc.description.empty()) doc.description = (opening ? "The opening page" : "Page " + number) + " of " + title;
    const std::string label = opening ? "Screen of the opening page" : "Screen of page " + number;
    doc.skipTo = "screen";
    doc.body = "<div id=\"screen\" class=\"screen\" tabindex=\"0\" role=\"region\" aria-label=\"" + label +
               "\" data-screen='" + jsonAttribute(data) + "'>\n" + screenPre(page.screen) + "\n" +
               wordsView(words) + "\n</div>\n<div class=\"keys\"></div>\n" + menuLinks(page, directory, names) +
               "<nav class=\"site\" aria-label=\"Subject\"><a href=\"" + kContentsFile + "\">Contents</a>" +
               homeLink(layout) + "</nav>\n";
    doc.scripts = {kSubjectDataFile, layout.assets + kScriptFile};
    if (opening && layout.search) {
        doc.body += searchRegion();
        doc.scripts.push_back(kSearchScriptFile);
    }
    return siteDocumentHtml(doc);
}

// Every page with its heading, each under its previous menu (page 1 for a page that names none).
std::string contentsDocument(const PublishedSubject& subject, const SiteDirectory& directory,
                             const std::map<std::int16_t, std::int16_t>& previousMenus, const PageNames& names,
                             const SubjectSiteLayout& layout) {
    std::map<std::int16_t, std::vector<std::int16_t>> children;
    std::vector<std::int16_t> roots;
    for (std::int16_t number : directory.numbers) {
        const auto found = previousMenus.find(number);
        std::int16_t parent = found != previousMenus.end() && found->second > 0 ? found->second : 1;
        if (!directory.has(parent)) parent = 1;
        if (parent == number || !directory.has(parent)) roots.push_back(number);
        else children[parent].push_back(number);
    }
    std::set<std::int16_t> listed;
    std::string list;
    // Depth first from each root; a page in a loop of previous menus that no root reaches starts one.
    // Past the deepest level a page's own pages follow it as its neighbours.
    auto walk = [&](auto&& self, std::int16_t number, int depth) -> void {
        if (!listed.insert(number).second) return;
        list += "<li>" + pageLink(directory, number, names.of(number)) + " <span class=\"n\">page " + std::to_string(number) +
                "</span>";
        std::vector<std::int16_t> kids;
        for (std::int16_t child : children[number])
            if (!listed.count(child)) kids.push_back(child);
        const bool nest = !kids.empty() && depth < kDeepestContents;
        list += nest ? "\n<ul>\n" : "</li>\n";
        for (std::int16_t child : kids) self(self, child, nest ? depth + 1 : depth);
        if (nest) list += "</ul>\n</li>\n";
    };
    for (std::int16_t root : roots) walk(walk, root, 1);
    for (std::int16_t number : directory.numbers) walk(walk, number, 1);

    SiteDocument doc;
    doc.assets = layout.assets;
    // No skip link here: the way back to the catalogue comes first.
    if (!layout.home.empty()) doc.before = "<nav class=\"home\" aria-label=\"Collection\">" + homeLink(layout) + "</nav>\n";
    const std::string title = subjectTitle(subject);
    doc.heading = "Contents";
    doc.title = "Contents" + kDash + title;
    doc.description = "Every page of " + title + ", each under the menu it belongs to";
    doc.body = "<nav class=\"contents\" aria-label=\"Pages\">\n<p><a href=\"" + kIndexFile +
               "\">The opening page</a></p>\n<ul>\n" + list + "</ul>\n</nav>\n";
    return siteDocumentHtml(doc);
}

std::string literally(const std::string& name) {
    std::string pattern;
    for (char c : name) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
    return pattern;
}

// The files a site is made of (htmlPageFile names the pages), and all an earlier export may hold
// besides its marker.
const std::string kSiteFiles = literally(kIndexFile) + "|" + literally(kContentsFile) + "|" +
                               literally(kStylesheetFile) + "|" + literally(kScriptFile) + "|" +
                               literally(kSubjectDataFile) + "|" + literally(kIconFile) + "|page-?[0-9]+\\.html|" +
                               kSearchFiles;

}  // namespace

std::string htmlPageFile(std::int16_t number) { return "page" + std::to_string(number) + ".html"; }

std::string siteDocumentHtml(const SiteDocument& doc) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kContentPolicy + "\">\n"
        "<title>" + escapeHtml(doc.title) + "</title>\n"
        "<meta name=\"description\" content=\"" + escapeHtml(doc.description) + "\">\n"
        "<link rel=\"icon\" href=\"" + doc.assets + kIconFile + "\">\n"
        "<link rel=\"stylesheet\" href=\"" + doc.assets + kStylesheetFile + "\">\n";
    for (const std::string& sheet : doc.stylesheets) html += "<link rel=\"stylesheet\" href=\"" + sheet + "\">\n";
    html += "</head>\n<body>\n";
    if (!doc.skipTo.empty()) html += "<a class=\"skip\" href=\"#" + doc.skipTo + "\">Skip to the screen</a>\n";
    html += doc.before + (doc.kind.empty() ? "<main>" : "<main class=\"" + doc.kind + "\">") + "\n<h1>" + escapeHtml(doc.heading) + "</h1>\n" + doc.body + "</main>\n";
    for (const std::string& script : doc.scripts) html += "<script src=\"" + script + "\"></script>\n";
    return html + "</body>\n</html>\n";
}

std::vector<PageScreen> subjectScreens(const PublishedSubject& subject) {
    std::vector<PageScreen> screens;
    screens.reserve(subject.pages.size());
    for (std::size_t i = 0; i < subject.pages.size(); ++i) screens.push_back(pageScreen(subject, i));
    return screens;
}

OutputStatus writeSiteAssets(FolderOutput& output) {
    for (auto [name, bytes] : {std::pair<std::string, std::string_view>{kStylesheetFile, kSiteStylesheet},
                               {kScriptFile, kSiteScript},
                               {kIconFile, kSiteIcon}})
        if (OutputStatus status = writeFolderFile(output, name, bytes); !status.ok) return status;
    return {};
}

OutputStatus writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                               FolderOutput& output, const SubjectSiteLayout& layout) {
    SiteDirectory directory;
    PageNames names;
    std::map<std::int16_t, std::int16_t> previousMenus;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (isOpeningAgain(subject, i)) directory.oneIsOpening = true;
        if (subject.pages[i].opening) continue;
        directory.numbers.insert(subject.pages[i].number);
        names.headings[subject.pages[i].number] = pageHeading(screens[i].screen);
        previousMenus[subject.pages[i].number] = screens[i].menu.previousMenuPage;
    }
    const SiteScriptData data = siteScriptData(subject, screens, directory);

    const std::string shared = "var quorinSubject = " + data.shared + ";\n";
    if (OutputStatus status = writeFolderFile(output, layout.folder + kSubjectDataFile, shared); !status.ok) return status;
    const std::string contents = contentsDocument(subject, directory, previousMenus, names, layout);
    if (OutputStatus status = writeFolderFile(output, layout.folder + kContentsFile, contents); !status.ok) return status;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (isOpeningAgain(subject, i)) continue;  // index.html is this page too
        const PageRef& ref = subject.pages[i];
        const std::string name = layout.folder + (ref.opening ? kIndexFile : htmlPageFile(ref.number));
        const std::string html = pageDocument(subject, screens[i], data.pages[i], directory, names, layout);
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
    result.pagesWritten = static_cast<int>(exportedPages(subject).size());
    return result;
}

}  // namespace quorin
