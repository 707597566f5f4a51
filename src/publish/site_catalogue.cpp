/*
 * Builds the catalogue pages of an archive: listings of folders and subjects, linked to one
 * another by relative addresses. The subjects' keys are first turned into a map of folders with
 * totals for everything below them; a recursive walk from the top then makes the rows of each
 * folder, cuts them into pages by size and adds the finished pages to a shared list. A folder that
 * only leads to one other folder gets no page, and listings point past it. The small path
 * functions at the end are shared by the rows, the page links and the file names.
 */
#include "publish/site_catalogue.h"

#include <map>
#include <set>
#include <utility>

#include "files/shown_name.h"
#include "publish/site_export.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

// An archive's folder as the catalogue sees it: its own subjects, and the folders just below it that
// hold subjects somewhere, in catalogue order.
struct Folder {
    std::vector<const SubjectEntry*> subjects;
    std::vector<std::string> children;
    // Guards `children` against repeats, while the vector keeps the order in which the entries
    // first name them.
    std::set<std::string> seen;
    std::size_t below = 0;  // subjects here and in every folder below
    long pages = 0;         // theirs
};
using Folders = std::map<std::string, Folder>;

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

Folders foldersOf(const std::vector<const SubjectEntry*>& entries) {
    Folders folders;
    // The top exists even when there are no entries, since the walk looks it up with at(), which
    // throws for a missing folder.
    folders[""];
    for (const SubjectEntry* entry : entries) {
        const std::string folder = folderOfKey(entry->key);
        std::string at;
        // Walks from the top down to the subject's folder, counting the subject at each level. For
        // "disk1/a/X.SJT" the stops are "", "disk1" and "disk1/a"; children are kept as full
        // paths, not as last names.
        for (std::size_t start = 0;;) {
            Folder& here = folders[at];
            ++here.below;
            here.pages += entry->pages;
            if (at == folder) break;
            const std::size_t slash = folder.find('/', start);
            const std::string child = folder.substr(0, slash);
            if (here.seen.insert(child).second) here.children.push_back(child);
            at = child;
            start = slash == std::string::npos ? folder.size() : slash + 1;
        }
        folders[folder].subjects.push_back(entry);
    }
    return folders;
}

// Whether the folder has a page of its own: the top, and every folder that holds subjects or parts
// into more than one folder that does.
bool hasPage(const Folders& folders, const std::string& folder) {
    const Folder& here = folders.at(folder);
    return folder.empty() || !here.subjects.empty() || here.children.size() != 1;
}

// The folder a listing of `child` leads to: the first at or below it with a page.
std::string listedFolder(const Folders& folders, std::string child) {
    while (!hasPage(folders, child)) child = folders.at(child).children.front();
    // The loop comes to an end because a folder is in the map only when it holds a subject or
    // leads to one.
    return child;
}

// `folder` as named from `above`, the folder whose page lists it: the path between them.
std::string nameBelow(const std::string& above, const std::string& folder) {
    // The 1 skips the slash after `above`: "disk1/a/b" listed from "disk1" reads "a/b/", which
    // also shows a folder that was passed over.
    return shownName((above.empty() ? folder : folder.substr(above.size() + 1)) + "/");
}

std::string pageFile(const std::string& folder, std::size_t number) {
    // The first page has the plain index name, so a link to the folder needs no number; the second
    // is "index-2.html" beside it.
    if (number == 1) return folderPagePath(folder);
    return (folder.empty() ? "" : subjectFolder(folder)) + "index-" + std::to_string(number) + ".html";
}

// Leaves the table and its body open for folderPages to close. The caption is escaped here, but
// the two column heads go in as they are, so they must be fixed text that needs no escaping.
std::string tableHead(const std::string& caption, const char* first, const char* second) {
    return "<table>\n<caption>" + escapeHtml(caption) +
           "</caption>\n<colgroup><col class=\"file\"><col class=\"title\"><col class=\"pages\"></colgroup>\n"
           "<thead><tr><th scope=\"col\">" + first + "</th><th scope=\"col\">" + second +
           "</th><th scope=\"col\" class=\"pages\">Pages</th></tr></thead>\n<tbody>\n";
}

std::string row(const std::string& href, const std::string& name, const std::string& second, long pages) {
    // Callers pass plain text and plain paths: the path is first encoded as an address and then
    // escaped for the attribute.
    return "<tr><td><a href=\"" + escapeHtml(urlPath(href)) + "\">" + escapeHtml(name) + "</a></td><td>" +
           escapeHtml(second) + "</td><td class=\"pages\">" + std::to_string(pages) + "</td></tr>\n";
}

struct Row {
    // Tells which of the two tables the row belongs to.
    bool folder = false;
    std::string html;
};

// The links between the numbered pages of one folder's listing, "" when it is one page.
std::string pager(const std::string& dir, const std::string& folder, std::size_t number, std::size_t count) {
    if (count < 2) return "";
    std::string html = "<nav class=\"pager\" aria-label=\"Pages of this list\">";
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string label = std::to_string(n);
        html += n == number ? "<span aria-current=\"page\">" + label + "</span>"
                            : "<a href=\"" + escapeHtml(urlPath(linkFrom(dir, pageFile(folder, n)))) + "\">" + label + "</a>";
    }
    return html + "</nav>\n";
}

// What the whole recursion shares. It refers to the folders and the site identity without owning
// them, so both must outlive it.
struct Walk {
    const Folders& folders;
    const SiteIdentity& site;
    std::size_t rowBytes;
    std::vector<CataloguePage> pages;
};

// The pages of `folder`, then those of the folders it lists; `above` the folders with pages on the
// way from the top to it.
void folderPages(Walk& walk, const std::string& folder, std::vector<std::string> above) {
    const Folder& here = walk.folders.at(folder);
    const std::string dir = folder.empty() ? "" : subjectFolder(folder);
    const std::string shown = folder.empty() ? "" : shownName(folder + "/");
    const std::string siteName = quorin::siteName(walk.site, true, "");
    const std::string where = folder.empty() ? "the archive's top folder" : shown;

    std::vector<std::string> listed;
    std::vector<Row> rows;
    for (const std::string& child : here.children) {
        // The row links to the first folder with a page, and its counts are that folder's. They
        // match the child's own, since a folder passed over holds no subjects and has one child.
        const std::string target = listedFolder(walk.folders, child);
        const Folder& below = walk.folders.at(target);
        listed.push_back(target);
        rows.push_back({true, row(linkFrom(dir, folderPagePath(target)), nameBelow(folder, target),
                                  plural(below.below, "subject", "subjects"), below.pages)});
    }
    for (const SubjectEntry* entry : here.subjects)
        rows.push_back({false, row(linkFrom(dir, entry->folder) + kIndexFile, shownName(fileOfKey(entry->key)), entry->title,
                                   entry->pages)});

    // Cut where the next row would pass the bound; a page holds at least one row.
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    // One round past the last row closes the last page. With a bound of 100 and rows of 60, 30 and
    // 40 bytes, 60 + 30 fits and 90 + 40 does not, so the cuts are (0, 2) and (2, 3). An empty
    // list still gives the cut (0, 0), hence one page. Only the rows are counted, not the rest of
    // the page.
    for (std::size_t from = 0, bytes = 0, i = 0; i <= rows.size(); ++i) {
        if (i == rows.size() || (i > from && bytes + rows[i].html.size() > walk.rowBytes)) {
            if (i > from || rows.empty()) cuts.emplace_back(from, i);
            from = i;
            bytes = 0;
        }
        if (i < rows.size()) bytes += rows[i].html.size();
    }

    const std::size_t own = here.subjects.size();
    std::string summary = folder.empty() ? plural(here.below, "subject", "subjects") + ", each a site of its own"
                                         : plural(own, "subject", "subjects") + " here";
    // `below` includes the folder's own subjects, so they are taken off: 5 below with 3 own reads
    // "3 subjects here and 2 in the folders below".
    if (!folder.empty() && here.below > own) summary += " and " + std::to_string(here.below - own) + " in the folders below";
    if (!folder.empty()) summary += ", each a site of its own";
    summary += ".";

    for (std::size_t p = 0; p < cuts.size(); ++p) {
        const std::size_t number = p + 1;
        SiteDocument doc;
        doc.lang = walk.site.lang;
        doc.assets = linkFrom(dir, "");
        doc.kind = "catalogue";
        doc.bar.siteName = siteName;
        doc.bar.home = linkFrom(dir, kIndexFile);
        if (folder.empty() && number == 1) doc.bar.current = "home";
        // Starts at 1 because above[0] is the top folder, which the bar's home link already
        // covers.
        for (std::size_t a = 1; a < above.size(); ++a)
            doc.bar.folders.push_back({linkFrom(dir, folderPagePath(above[a])), nameBelow(above[a - 1], above[a])});
        // On the first page the folder's own entry has no address, as it is the page being read;
        // later pages link back to the first.
        if (!folder.empty())
            doc.bar.folders.push_back({number == 1 ? "" : linkFrom(dir, folderPagePath(folder)), nameBelow(above.back(), folder)});
        const std::string file = pageFile(folder, number);
        if (!walk.site.baseUrl.empty()) doc.canonical = publishedAddress(walk.site.baseUrl, file);
        const std::string part = cuts.size() > 1 ? ", page " + std::to_string(number) + " of " + std::to_string(cuts.size()) : "";
        doc.heading = folder.empty() ? siteName : shown;
        doc.title = (folder.empty() ? siteName : shown + kTitleDash + siteName) + part;
        doc.description = folder.empty() ? plural(here.below, "subject", "subjects") + ", each a site of its own, and a search of every page"
                                         : "The subjects in " + shown + ", each a site of its own, and a search of every page";
        const std::string links = pager(dir, folder, number, cuts.size());
        std::string& html = doc.body;
        html = "<p>" + escapeHtml(summary) + "</p>\n" + links;
        bool open = false, folders = false;
        for (std::size_t i = cuts[p].first; i < cuts[p].second; ++i) {
            // A new table starts at the top of each page and where folders give way to subjects.
            // Folder rows were added first, so a page has at most two tables, and one cut between
            // pages gets its head again.
            if (!open || rows[i].folder != folders) {
                if (open) html += "</tbody>\n</table>\n";
                open = true;
                folders = rows[i].folder;
                html += folders ? tableHead(folder.empty() ? "Folders in the archive" : "Folders in " + shown, "Folder", "Subjects")
                                : tableHead("Subjects in " + where, "Subject", "Title");
            }
            html += rows[i].html;
        }
        if (open) html += "</tbody>\n</table>\n";
        html += links;
        walk.pages.push_back({file, siteDocumentHtml(doc)});
    }
    // `above` is this call's own copy, so the addition reaches the folders below but not the
    // caller's other folders.
    above.push_back(folder);
    for (const std::string& child : listed) folderPages(walk, child, above);
}

}  // namespace

std::string folderOfKey(const std::string& key) {
    // "disk1/GAMES.SJT" gives "disk1"; a key without a slash belongs to the top folder, "".
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? "" : key.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole key is returned.
std::string fileOfKey(const std::string& key) { return key.substr(key.rfind('/') + 1); }

std::string folderPagePath(const std::string& folder) {
    return (folder.empty() ? "" : subjectFolder(folder)) + kIndexFile;
}

// Gives the relative address of `to` as seen from the folder `from`, which must be "" or end in a
// slash. From "subjects/a/" to "subjects/b/index.html" the shared part is "subjects/", one folder
// is left behind, and the result is "../b/index.html".
std::string linkFrom(const std::string& from, const std::string& to) {
    std::size_t common = 0;
    // Only a slash moves `common` forward, so "subjects/ab/" and "subjects/ac/" share "subjects/"
    // and not the "a" after it.
    for (std::size_t i = 0; i < from.size() && i < to.size() && from[i] == to[i]; ++i)
        if (from[i] == '/') common = i + 1;
    std::string up;
    for (std::size_t i = common; i < from.size(); ++i)
        if (from[i] == '/') up += "../";
    return up + to.substr(common);
}

std::vector<CataloguePage> cataloguePages(const std::vector<const SubjectEntry*>& entries, const SiteIdentity& site,
                                          std::size_t rowBytes) {
    const Folders folders = foldersOf(entries);
    Walk walk{folders, site, rowBytes, {}};
    folderPages(walk, "", {});
    // The move is written out because returning a member of a local object would otherwise copy
    // the pages.
    return std::move(walk.pages);
}

// These patterns have to follow the names that pageFile makes; a change to those names needs one
// here and in cataloguePageFiles.
const OwnFiles& folderPageNames() {
    static const OwnFiles names = {kIndexFile, "index-#.html"};
    return names;
}

const OwnFiles& cataloguePageFiles() {
    static const OwnFiles names = {kIndexFile, "index-#.html", std::string("subjects/**/") + kIndexFile, "subjects/**/index-#.html"};
    return names;
}

}  // namespace quorin
