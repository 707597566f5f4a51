/*
 * Turns a subject's drawn screens and their readings into the files of a static web site, and
 * builds the missing page and sitemaps that serve the whole site. writeSubjectPages first gathers
 * an index of all headings and previous menus, because the contents, the viewer's data and each
 * page's links are made from it; then it writes the data file, the contents, the pages and last
 * the print page. Pages, screens and readings are matched by position, so the three must stay in
 * one order. Each HTML page is filled in as a SiteDocument and framed by siteDocumentHtml. Writing
 * stops at the first Status that is not ok, while siteEnds only returns names and contents for its
 * caller to write.
 */
#include "publish/html_site.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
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

// These names are used for the files written, for the links to them and in the lists of own files
// at the end, so a name changed here changes in all three together.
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
constexpr std::size_t kSitemapAddresses = 50000;  // the most one sitemap file may list

// A std::string rather than the header's char pointer, so that a literal can stand before it in a
// sum, as in "Contents" + kDash: two char pointers cannot be added.
const std::string kDash = kTitleDash;
const std::string kPrintFile = "print.html";
const std::string kMissingFile = "404.html";

// The current page's name is plain text with aria-current and its href is not looked at, so
// callers may leave that empty.
std::string crumb(const std::string& href, const std::string& name, bool current) {
    if (current) return "<span aria-current=\"page\">" + escapeHtml(name) + "</span>";
    return "<a href=\"" + escapeHtml(href) + "\">" + escapeHtml(name) + "</a>";
}

// The crumbs run from the site's top down: first page, folders, subject, contents. A folder is the
// current page when its href is empty; the other crumbs go by bar.current. Empty subjectName or
// contents leaves that crumb out.
std::string barHtml(const SiteBar& bar) {
    std::string crumbs = crumb(bar.home, bar.siteName, bar.current == "home");
    for (const SiteCrumb& folder : bar.folders) crumbs += crumb(folder.href, folder.name, folder.href.empty());
    if (!bar.subjectName.empty()) crumbs += crumb(bar.subject, bar.subjectName, bar.current == "subject");
    if (!bar.contents.empty()) crumbs += crumb(bar.contents, "Contents", bar.current == "contents");
    return "<header class=\"bar\">\n<nav class=\"crumbs\" aria-label=\"Site\">" + crumbs + "</nav>\n" + searchRegion() +
           "</header>\n";
}

// The bar of a subject's page: the site's first page, the subject's (where that is not the site's
// first page too) and its contents.
SiteBar subjectBar(const std::string& subjectTitle, const SubjectSiteLayout& layout, const std::string& file) {
    SiteBar bar;
    // A home to go back to is what tells an archive from a lone subject here. In an archive the
    // site's first page is the catalogue and the subject gets a crumb of its own; alone, the
    // subject's index.html is the site's first page and a second crumb would lead to the same
    // place.
    const bool archive = !layout.home.empty();
    bar.siteName = siteName(layout.site, archive, subjectTitle);
    bar.home = archive ? layout.home : kIndexFile;
    if (!layout.folderPage.empty()) bar.folders.push_back({layout.folderPage, layout.folderName});
    if (archive) {
        bar.subjectName = subjectTitle;
        bar.subject = kIndexFile;
    }
    bar.contents = kContentsFile;
    // The same index.html is the "subject" crumb in an archive and the "home" crumb of a lone
    // subject. For a numbered page or the print page current stays empty, so every crumb is a
    // link.
    if (file == kIndexFile) bar.current = archive ? "subject" : "home";
    if (file == kContentsFile) bar.current = "contents";
    return bar;
}

// What all of a subject's pages share; the caller adds heading, title, description and body.
// `file` is relative to the subject's folder: layout.folder is put before it for the canonical
// address, which is left empty when the site's address is not known.
SiteDocument subjectDocument(const std::string& subjectTitle, const SubjectSiteLayout& layout, const std::string& file) {
    SiteDocument doc;
    doc.assets = layout.assets;
    doc.lang = layout.site.lang;
    if (!layout.site.baseUrl.empty()) doc.canonical = publishedAddress(layout.site.baseUrl, layout.folder + file);
    doc.bar = subjectBar(subjectTitle, layout, file);
    return doc;
}

// The page's own data for the script: which page it is.
std::string pageData(const PageScreen& page) {
    // Page 7 gives {"page":7}, the opening on page 1 {"page":1,"opening":true}. pageDocument puts
    // this unescaped in an attribute with single quotes, so it must never hold a single quote.
    return "{\"page\":" + std::to_string(page.page.number) + (page.page.opening ? ",\"opening\":true}" : "}");
}

// Adds the site's title after the page's own, unless there is none or it equals the subject's
// title, which would then stand there twice.
std::string titled(const std::string& title, const SiteIdentity& site, const std::string& subjectTitle) {
    return site.title.empty() || site.title == subjectTitle ? title : title + kDash + site.title;
}

// The view points into `page` and does not copy the screen, so `page` must outlive it. Heading and
// rows are not known here: writeSubjectPages sets them before the view is used.
SitePageView viewOf(const PageScreen& page) {
    SitePageView view;
    view.number = page.page.number;
    view.opening = page.page.opening;
    view.screen = &page.screen;
    view.menu = page.menu;
    view.stopped = page.stopped;
    return view;
}

std::string pageDocument(const std::string& subjectTitle, const PageScreen& page, const SitePageParts& parts,
                         const SubjectSiteLayout& layout) {
    SiteDocument doc = subjectDocument(subjectTitle, layout, parts.file);
    doc.heading = parts.h1;
    doc.title = parts.title;
    doc.description = parts.description;
    doc.skipTo = "screen";
    doc.kind = "page";
    // A build without the viewer has an empty kSiteViewer. The page then gets neither the keys
    // element nor these scripts, in step with siteAssets and writeSubjectPages, which leave the
    // same files out.
    const bool viewer = !kSiteViewer.empty();
    doc.body = "<div id=\"screen\" class=\"screen\" tabindex=\"0\" role=\"region\" aria-label=\"" + parts.label +
               "\" data-screen='" + pageData(page) + "'>\n" + parts.grid + "\n" +
               (viewer ? "<div class=\"keys\"></div>\n" : "") + parts.words + "\n</div>\n" + parts.menu + "\n";
    // Plain script elements run in this order, so the subject's data and the viewer are loaded
    // before the glue that uses them. The data file has no assets prefix because it lies in the
    // subject's own folder, while the other two are at the site's top.
    if (viewer) doc.scripts = {kSubjectDataFile, layout.assets + kViewerFile, layout.assets + kScriptFile};
    return siteDocumentHtml(doc);
}

// Every page once with its heading, each under its previous menu (page 1 for a page that names none),
// the opening first when it is no page of the directory.
std::string contentsDocument(const std::string& title, const SiteIndex& index, const std::string& openingName,
                             const std::map<std::int16_t, std::int16_t>& previousMenus, const SubjectSiteLayout& layout) {
    std::map<std::int16_t, std::vector<std::int16_t>> children;
    std::vector<std::int16_t> roots;
    for (const auto& [number, heading] : index.headings) {
        const auto found = previousMenus.find(number);
        // A previous menu of 0 or less counts as none and gives page 1. So does, on the next line,
        // a menu the index does not have: a page naming menu 40 in a subject without page 40 is
        // listed under page 1.
        std::int16_t parent = found != previousMenus.end() && found->second > 0 ? found->second : 1;
        if (!index.has(parent)) parent = 1;
        // A page that would be its own parent is a root, as page 1 is when it names no previous
        // menu. Without a page 1 to fall back on, pages with no usable menu are roots too, so none
        // is lost.
        if (parent == number || !index.has(parent)) roots.push_back(number);
        else children[parent].push_back(number);
    }
    std::set<std::int16_t> listed;
    std::string list;
    auto entry = [](const std::string& file, const std::string& name, const std::string& note) {
        return "<a href=\"" + file + "\">" + escapeHtml(name) + "</a> <span class=\"n\">" + note + "</span>";
    };
    // Depth first from each root; a page in a loop of previous menus that no root reaches starts one.
    // Past the deepest level a page's own pages follow it as its neighbours.
    auto walk = [&](auto&& self, std::int16_t number, int depth) -> void {
        // Marked before its children are visited, which is what ends the walk in a loop of menus
        // and keeps each page to one entry.
        if (!listed.insert(number).second) return;
        const std::string name = index.oneIsOpening && number == 1 ? openingName : index.nameOf(number);
        list += "<li>" + entry(sitePageFile(index, number), name, "page " + std::to_string(number));
        // Filtered before the markup is written, so that no empty list is opened when the only
        // child is already listed. A page has one parent, so nothing below one of these children
        // can list another of them first.
        std::vector<std::int16_t> kids;
        for (std::int16_t child : children[number])
            if (!listed.count(child)) kids.push_back(child);
        // When nesting, the item stays open around the inner list and is closed after it. At depth
        // 16 the item is closed at once and its children are written at depth 16 too, so the
        // markup stays balanced and goes no deeper.
        const bool nest = !kids.empty() && depth < kDeepestContents;
        list += nest ? "\n<ul>\n" : "</li>\n";
        for (std::int16_t child : kids) self(self, child, nest ? depth + 1 : depth);
        if (nest) list += "</ul>\n</li>\n";
    };
    for (std::int16_t root : roots) walk(walk, root, 1);
    // Picks up what the roots did not reach. If pages 5 and 6 name each other, neither is a root:
    // the first one met here is listed at the top level with the other under it. Pages already
    // listed return at once.
    for (const auto& [number, heading] : index.headings) walk(walk, number, 1);

    SiteDocument doc = subjectDocument(title, layout, kContentsFile);
    doc.heading = title;
    doc.title = titled("Contents" + kDash + title, layout.site, title);
    doc.description = "Every page of " + title + ", each under the menu it belongs to";
    doc.body = "<nav class=\"contents\" aria-label=\"Pages\">\n" +
               (index.oneIsOpening ? "" : "<p>" + entry(kIndexFile, openingName, "the opening") + "</p>\n") +
               "<ul>\n" + list + "</ul>\n</nav>\n<p class=\"print\"><a href=\"" + kPrintFile +
               "\">Every page on one page, to print</a></p>\n";
    return siteDocumentHtml(doc);
}

// One page's screen on the print page, under its name, black on white, the words beside it for those
// who do not see it: `grid` its screenPre, `rows` its readTextRows.
std::string printSection(const PageScreen& page, const std::string& heading, const std::string& title,
                         const std::vector<ReadRow>& rows, const std::string& grid) {
    // The opening is noted as "the opening" and not by its number, as it may carry the number of a
    // directory page that has a section of its own.
    const bool opening = page.page.opening;
    const std::string name = pageName(heading, page.page.number, opening, title);
    return "<section>\n<h2>" + escapeHtml(name) + " <span class=\"n\">" +
           (opening ? std::string("the opening") : "page " + std::to_string(page.page.number)) + "</span></h2>\n" + grid +
           "\n<div class=\"sr\">" + readingHtml(readingBlocks(page.screen, rows, {}), ChoiceLinks{}) +
           "</div>\n</section>\n";
}

// Every page's section in the order an export gives them (the opening, then the directory's).
std::string printDocument(const PublishedSubject& subject, std::vector<std::string> sections,
                          const std::string& title, const SubjectSiteLayout& layout) {
    // The page holds every screen: megabytes for a large subject, so each part is held once.
    std::size_t size = 0;
    // Pages that are not exported have empty sections and add nothing to the sum.
    for (const std::string& section : sections) size += section.size();
    std::string body;
    body.reserve(size);
    for (std::size_t i : exportedPages(subject)) {
        body += sections[i];
        // Swapping with an empty string gives the section's memory back at once; clear() could
        // keep it, and the body and all sections would then be held together.
        std::string().swap(sections[i]);
    }
    SiteDocument doc = subjectDocument(title, layout, kPrintFile);
    doc.heading = title;
    doc.title = titled("Every page" + kDash + title, layout.site, title);
    doc.description = "Every page of " + title + " on one page, to print";
    doc.kind = "printed";
    doc.body = std::move(body);
    return siteDocumentHtml(doc);
}

}  // namespace

std::string siteName(const SiteIdentity& site, bool archive, const std::string& subjectTitle) {
    if (!site.title.empty()) return site.title;
    return archive ? "Subjects" : subjectTitle;
}

// "index.html" becomes "" and "a/index.html" becomes "a/", while "a/page7.html" stays. The slash
// in the test keeps a name that merely ends in index.html whole. The result is joined straight to
// baseUrl, which must therefore end in '/'.
std::string publishedAddress(const std::string& baseUrl, const std::string& path) {
    std::string address = path;
    const std::string index = kIndexFile;
    if (address == index) address.clear();
    else if (address.ends_with("/" + index)) address.resize(address.size() - index.size());
    return baseUrl + urlPath(address);
}

// Titles, description, language and addresses are given as plain text and escaped here. The body,
// skipTo and kind go in as they stand, so a caller must escape what it puts into the body itself.
std::string siteDocumentHtml(const SiteDocument& doc) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"" + escapeHtml(doc.lang) + "\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kContentPolicy + "\">\n"
        "<title>" + escapeHtml(doc.title) + "</title>\n"
        "<meta name=\"description\" content=\"" + escapeHtml(doc.description) + "\">\n";
    if (!doc.canonical.empty()) html += "<link rel=\"canonical\" href=\"" + escapeHtml(doc.canonical) + "\">\n";
    html += "<link rel=\"icon\" href=\"" + escapeHtml(doc.assets) + kIconFile + "\">\n"
            "<link rel=\"stylesheet\" href=\"" + escapeHtml(doc.assets) + kStylesheetFile + "\">\n"
            "</head>\n<body>\n";
    if (!doc.skipTo.empty()) html += "<a class=\"skip\" href=\"#" + doc.skipTo + "\">Skip to the screen</a>\n";
    html += barHtml(doc.bar) + (doc.kind.empty() ? "<main>" : "<main class=\"" + doc.kind + "\">") + "\n<h1>" +
            escapeHtml(doc.heading) + "</h1>\n";
    html.reserve(html.size() + doc.body.size() + 1024);  // the body may be megabytes: appended, not copied twice
    html += doc.body;
    html += "</main>\n";
    for (const std::string& script : doc.scripts) html += "<script src=\"" + escapeHtml(script) + "\"></script>\n";
    // Added on every page after the page's own scripts, also where there is no viewer: the search
    // does not depend on it.
    html += "<script src=\"" + escapeHtml(doc.assets) + kSearchScriptFile + "\"></script>\n";
    html += "</body>\n</html>\n";
    return html;
}

std::vector<PageScreen> subjectScreens(const PublishedSubject& subject) {
    std::vector<PageScreen> screens;
    screens.reserve(subject.pages.size());
    for (std::size_t i = 0; i < subject.pages.size(); ++i) screens.push_back(pageScreen(subject, i));
    return screens;
}

// The contents are views of the built-in data, not copies. writeSiteAssets writes just this list,
// so a file left out here is not written by it.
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

Status writeSiteAssets(FolderOutput& output) {
    for (const auto& [name, bytes] : siteAssets())
        if (Status status = writeFolderFile(output, name, bytes); !status.ok) return status;
    return {};
}

std::vector<ScreenReading> readScreens(const std::vector<PageScreen>& screens) {
    std::vector<ScreenReading> readings;
    readings.reserve(screens.size());
    for (const PageScreen& page : screens) readings.push_back(readScreen(page.screen, page.stopped));
    return readings;
}

// screens and readings must have one entry for each of subject.pages, in the same order; they are
// indexed without a check. The readings are taken by value because their rows are given up page by
// page.
Status writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                               std::vector<ScreenReading> readings, FolderOutput& output,
                               const SubjectSiteLayout& layout) {
    SiteIndex index;
    index.siteTitle = layout.site.title;
    std::map<std::int16_t, std::int16_t> previousMenus;
    std::string openingHeading;
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        if (isOpeningAgain(subject, i)) index.oneIsOpening = true;
        // The opening is kept out of the index, which goes by page number: as an entry it could
        // take the place of the directory's page of the same number. Its heading is kept aside for
        // openingName.
        if (subject.pages[i].opening) {
            openingHeading = readings[i].heading;
            continue;
        }
        index.headings[subject.pages[i].number] = readings[i].heading;
        previousMenus[subject.pages[i].number] = screens[i].menu.previousMenuPage;
    }
    const std::string title = subjectTitleWords(subject.title, subject.subjectName);

    // What the viewer in the page runs on: the subject's name and bytes, and the site's pages.
    if (!kSiteViewer.empty()) {
        // A top-level var is a global of the page, which is how the scripts loaded after this file
        // can reach it.
        std::string data = "var quorinSubject = {\"name\":" + jsonString(subject.subjectName) + ",\"index\":" +
                           jsonString(siteIndexText(index)) + ",\"bytes\":";
        data += jsByteString(subject.bytes);
        data += "};\n";
        if (Status status = writeFolderFile(output, layout.folder + kSubjectDataFile, data); !status.ok) return status;
    }
    const std::string openingName = pageName(openingHeading, 1, true, title);
    const std::string contents = contentsDocument(title, index, openingName, previousMenus, layout);
    if (Status status = writeFolderFile(output, layout.folder + kContentsFile, contents); !status.ok) return status;
    std::vector<bool> printed(subject.pages.size(), false);
    // The pages to print and the pages with a file of their own are two different sets. A page in
    // neither is skipped below; a page that index.html already shows may still need its printed
    // section.
    for (std::size_t i : exportedPages(subject)) printed[i] = true;
    std::vector<std::string> sections(subject.pages.size());
    for (std::size_t i = 0; i < subject.pages.size(); ++i) {
        const bool own = !isOpeningAgain(subject, i);  // else index.html is this page too
        if (!own && !printed[i]) continue;
        const PageScreen& page = screens[i];
        const std::vector<ReadRow>& rows = readings[i].rows;
        SitePageParts parts;
        if (own) {
            // The view refers to this page's heading and rows in `readings`, so sitePageParts and
            // printSection must both be done before the rows are released at the end of the round.
            SitePageView view = viewOf(page);
            view.heading = &readings[i].heading;
            view.rows = &rows;
            parts = sitePageParts(title, view, index);
            const std::string name = layout.folder + parts.file;
            if (Status status = writeFolderFile(output, name, pageDocument(title, page, parts, layout)); !status.ok)
                return status;
        }
        // A page with a file of its own reuses the grid already made for it; one without has no
        // parts, so its screen is drawn as HTML here.
        if (printed[i]) sections[i] = printSection(page, readings[i].heading, title, rows, own ? parts.grid : screenPre(page.screen));
        std::vector<ReadRow>().swap(readings[i].rows);  // done with: the print page to come is megabytes
    }
    // Last, since it needs the sections of all pages; they are moved in, not copied.
    return writeFolderFile(output, layout.folder + kPrintFile, printDocument(subject, std::move(sections), title, layout));
}

namespace {

// The path of an address ("https://example.org/docs/" -> "/docs/"): how a page at any depth of the
// site reaches its top, on any host that serves it there.
std::string addressPath(const std::string& baseUrl) {
    const std::size_t scheme = baseUrl.find("://");
    const std::size_t path = scheme == std::string::npos ? std::string::npos : baseUrl.find('/', scheme + 3);
    return path == std::string::npos ? "/" : baseUrl.substr(path);
}

// Lists addresses from `from` up to but not including `to`, which must not pass the end. `kind`
// and `entry` name the outer and inner elements, so the same code writes a list of pages and an
// index of sitemaps.
std::string sitemapOf(const std::vector<std::string>& addresses, std::size_t from, std::size_t to, const char* kind,
                      const char* entry) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + kind +
                      " xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (std::size_t i = from; i < to; ++i) xml += std::string("<") + entry + "><loc>" + escapeHtml(addresses[i]) + "</loc></" + entry + ">\n";
    return xml + "</" + kind + ">\n";
}

}  // namespace

bool sitemapPage(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the file
    // name. The two excluded names are excluded in every folder, not just at the top.
    const std::string file = path.substr(path.rfind('/') + 1);
    return path.ends_with(".html") && file != kMissingFile && file != kPrintFile;
}

std::vector<std::pair<std::string, std::string>> siteEnds(const SiteIdentity& site, bool archive,
                                                          const std::string& subjectTitle, std::vector<std::string> pages) {
    SiteDocument doc;
    // A path from the host's root, as a missing address may lie at any depth and links relative to
    // it would go astray. With no known address the links are relative and reach their files only
    // from the site's top.
    doc.assets = site.baseUrl.empty() ? "" : addressPath(site.baseUrl);
    doc.lang = site.lang;
    doc.bar.siteName = siteName(site, archive, subjectTitle);
    doc.bar.home = doc.assets + kIndexFile;
    if (!archive) doc.bar.contents = doc.assets + kContentsFile;
    doc.heading = "No such page";
    doc.title = doc.heading + kDash + doc.bar.siteName;
    doc.description = "The page a web host shows for an address " + doc.bar.siteName + " has no page at";
    doc.body = "<p>There is no page at this address. The search above finds every page by its words, or start again from <a href=\"" +
               escapeHtml(doc.bar.home) + "\">" + escapeHtml(doc.bar.siteName) + "</a>" +
               (archive ? "" : " or its <a href=\"" + escapeHtml(doc.bar.contents) + "\">contents</a>") + ".</p>\n";
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back(kMissingFile, siteDocumentHtml(doc));
    // A sitemap lists full addresses, so without the site's own there is none to write.
    if (site.baseUrl.empty()) return files;

    // Sorted so that the sitemap, and which part a page falls in, does not depend on the order the
    // caller gathered the pages in.
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> addresses;
    addresses.reserve(pages.size());
    for (const std::string& page : pages) addresses.push_back(publishedAddress(site.baseUrl, page));
    if (addresses.size() <= kSitemapAddresses) {
        files.emplace_back("sitemap.xml", sitemapOf(addresses, 0, addresses.size(), "urlset", "url"));
        return files;
    }
    std::vector<std::string> parts;
    // 120,000 pages make three parts: 0 to 50,000, 50,000 to 100,000 and 100,000 to 120,000, min
    // cutting the last one short. The number in the name is taken before the part is added to
    // `parts`, hence the + 1: sitemap-1.xml to sitemap-3.xml.
    for (std::size_t from = 0; from < addresses.size(); from += kSitemapAddresses) {
        const std::string name = "sitemap-" + std::to_string(parts.size() + 1) + ".xml";
        const std::size_t to = std::min(addresses.size(), from + kSitemapAddresses);
        files.emplace_back(name, sitemapOf(addresses, from, to, "urlset", "url"));
        parts.push_back(site.baseUrl + name);
    }
    // With several parts sitemap.xml is their index, so the address to look for is the same at any
    // size.
    files.emplace_back("sitemap.xml", sitemapOf(parts, 0, parts.size(), "sitemapindex", "sitemap"));
    return files;
}

// Includes the viewer and its script even in a build that does not write them, so an export made
// with the viewer is still covered by these names.
const OwnFiles& sharedSiteFiles() {
    static const OwnFiles names = {kStylesheetFile, kScriptFile, kViewerFile, kIconFile};
    return names;
}

// The '#' stands for a page's number; negative numbers have a pattern of their own. A new kind of
// file written by writeSubjectPages needs its name here too.
const OwnFiles& subjectPageFiles() {
    static const OwnFiles names = {kIndexFile, kContentsFile, kPrintFile, kSubjectDataFile, "page#.html", "page-#.html"};
    return names;
}

// Must cover each name siteEnds can return, the numbered parts included, though a given site may
// have only 404.html.
const OwnFiles& siteEndFiles() {
    static const OwnFiles names = {kMissingFile, "sitemap.xml", "sitemap-#.xml"};
    return names;
}

}  // namespace quorin
