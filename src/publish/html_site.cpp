#include "publish/html_site.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "publish/html_screen.h"
#include "publish/page_screens.h"
#include "publish/page_text.h"
#include "publish/screen_words.h"
#include "publish/site_page.h"
#include "publish/search_index.h"
#include "publish/site_files.h"
#include "publish/subject_summary.h"
#include "files/output_file.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

const std::string kStylesheetFile = "screen.css";
const std::string kScriptFile = "screen.js";
const std::string kViewerFile = "viewer.js";
const std::string kSubjectDataFile = "subject.js";
const std::string kIconFile = "favicon.svg";

// The site's own files and nothing else: no inline script or style, nothing from elsewhere (a
// preview server's own script, which reloads the page, is the site's own too), nothing evaluated but
// the viewer's WebAssembly. It is a meta element because a site opened from a disk has no headers.
const std::string kContentPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; base-uri 'none'; form-action 'none'";

constexpr int kDeepestContents = 16;              // deeper menus are listed at this depth

const std::string kDash = " \xE2\x80\x94 ";

// The link back to the catalogue of the collection the subject is in, or "".
std::string homeLink(const SubjectSiteLayout& layout) {
    return layout.home.empty() ? "" : "<a href=\"" + escapeHtml(layout.home) + "\">All subjects</a>";
}

// The page's own data for the script: which page it is.
std::string pageData(const PageScreen& page) {
    return "{\"page\":" + std::to_string(page.page.number) + (page.page.opening ? ",\"opening\":true}" : "}");
}

std::string pageDocument(const std::string& subjectTitle, const PageScreen& page, const SiteIndex& index,
                         const SubjectSiteLayout& layout) {
    SitePageView view;
    view.number = page.page.number;
    view.opening = page.page.opening;
    view.screen = &page.screen;
    view.menu = page.menu;
    view.stopped = page.stopped;
    if (!page.page.opening) view.heading = &index.headings.at(page.page.number);  // made from this same screen
    const SitePageParts parts = sitePageParts(subjectTitle, view, index);
    SiteDocument doc;
    doc.assets = layout.assets;
    doc.heading = parts.h1;
    doc.title = parts.title;
    doc.description = parts.description;
    doc.skipTo = "screen";
    doc.body = "<div id=\"screen\" class=\"screen\" tabindex=\"0\" role=\"region\" aria-label=\"" + parts.label +
               "\" data-screen='" + pageData(page) + "'>\n" + parts.grid + "\n" + parts.words +
               "\n</div>\n" + (kSiteViewer.empty() ? "" : "<div class=\"keys\"></div>\n") + parts.menu + "\n" +
               "<nav class=\"site\" aria-label=\"Subject\"><a href=\"" + kContentsFile + "\">Contents</a>" +
               homeLink(layout) + "</nav>\n";
    if (!kSiteViewer.empty()) doc.scripts = {kSubjectDataFile, layout.assets + kViewerFile, layout.assets + kScriptFile};
    if (page.page.opening && layout.search) {
        doc.body += searchRegion();
        doc.scripts.push_back(kSearchScriptFile);
    }
    return siteDocumentHtml(doc);
}

// Every page with its heading, each under its previous menu (page 1 for a page that names none).
std::string contentsDocument(const std::string& title, const SiteIndex& index,
                             const std::map<std::int16_t, std::int16_t>& previousMenus, const SubjectSiteLayout& layout) {
    std::map<std::int16_t, std::vector<std::int16_t>> children;
    std::vector<std::int16_t> roots;
    for (const auto& [number, heading] : index.headings) {
        const auto found = previousMenus.find(number);
        std::int16_t parent = found != previousMenus.end() && found->second > 0 ? found->second : 1;
        if (!index.has(parent)) parent = 1;
        if (parent == number || !index.has(parent)) roots.push_back(number);
        else children[parent].push_back(number);
    }
    std::set<std::int16_t> listed;
    std::string list;
    // Depth first from each root; a page in a loop of previous menus that no root reaches starts one.
    // Past the deepest level a page's own pages follow it as its neighbours.
    auto walk = [&](auto&& self, std::int16_t number, int depth) -> void {
        if (!listed.insert(number).second) return;
        list += "<li><a href=\"" + sitePageFile(index, number) + "\">" + escapeHtml(index.nameOf(number)) +
                "</a> <span class=\"n\">page " + std::to_string(number) +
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
    for (const auto& [number, heading] : index.headings) walk(walk, number, 1);

    SiteDocument doc;
    doc.assets = layout.assets;
    // No skip link here: the way back to the catalogue comes first.
    if (!layout.home.empty()) doc.before = "<nav class=\"home\" aria-label=\"Collection\">" + homeLink(layout) + "</nav>\n";
    doc.heading = "Contents";
    doc.title = "Contents" + kDash + title;
    doc.description = "Every page of " + title + ", each under the menu it belongs to";
    doc.body = "<nav class=\"contents\" aria-label=\"Pages\">\n<p><a href=\"" + std::string(kIndexFile) +
               "\">The opening page</a></p>\n<ul>\n" + list + "</ul>\n</nav>\n";
    return siteDocumentHtml(doc);
}

}  // namespace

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

std::vector<std::pair<std::string, std::string_view>> siteAssets() {
    std::vector<std::pair<std::string, std::string_view>> assets;
    for (auto [name, bytes] : {std::pair<std::string, std::string_view>{kStylesheetFile, kSiteStylesheet},
                               {kScriptFile, kSiteScript},
                               {kViewerFile, kSiteViewer},
                               {kIconFile, kSiteIcon}})
        // Without the viewer (a build without Emscripten) the pages are links only, and need no script.
        if (!(kSiteViewer.empty() && (name == kViewerFile || name == kScriptFile))) assets.emplace_back(name, bytes);
    return assets;
}

OutputStatus writeSiteAssets(FolderOutput& output) {
    for (const auto& [name, bytes] : siteAssets())
        if (OutputStatus status = writeFolderFile(output, name, bytes); !status.ok) return status;
    return {};
}

OutputStatus writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                               FolderOutput& output, const SubjectSiteLayout& layout) {
    SiteIndex index;
    std::map<std::int16_t, std::int16_t> previousMenus;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (isOpeningAgain(subject, i)) index.oneIsOpening = true;
        if (subject.pages[i].opening) continue;
        index.headings[subject.pages[i].number] = pageHeading(screens[i].screen);
        previousMenus[subject.pages[i].number] = screens[i].menu.previousMenuPage;
    }
    const std::string title = subjectTitleWords(subject.title, subject.subjectName);

    // What the viewer in the page runs on: the subject's name and bytes, and the site's pages.
    if (!kSiteViewer.empty()) {
        std::string data = "var quorinSubject = {\"name\":" + jsonString(subject.subjectName) + ",\"index\":" +
                           jsonString(siteIndexText(index)) + ",\"bytes\":";
        data += jsByteString(subject.bytes);
        data += "};\n";
        if (OutputStatus status = writeFolderFile(output, layout.folder + kSubjectDataFile, data); !status.ok) return status;
    }
    const std::string contents = contentsDocument(title, index, previousMenus, layout);
    if (OutputStatus status = writeFolderFile(output, layout.folder + kContentsFile, contents); !status.ok) return status;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (isOpeningAgain(subject, i)) continue;  // index.html is this page too
        const PageRef& ref = subject.pages[i];
        const std::string name = layout.folder + (ref.opening ? std::string(kIndexFile) : htmlPageFile(ref.number));
        const std::string html = pageDocument(title, screens[i], index, layout);
        if (OutputStatus status = writeFolderFile(output, name, html); !status.ok) return status;
    }
    return {};
}

const OwnFiles& sharedSiteFiles() {
    static const OwnFiles names = {kStylesheetFile, kScriptFile, kViewerFile, kIconFile};
    return names;
}

const OwnFiles& subjectPageFiles() {
    static const OwnFiles names = {kIndexFile, kContentsFile, kSubjectDataFile, "page#.html", "page-#.html"};
    return names;
}

}  // namespace quorin
