// sjt html: a subject file as a static web site. DIR/index.html is the opening (record 10 as the
// viewer shows it on opening, and page 1 too when page 1 is record 10's page), DIR/pageN.html each
// other page number of the directory (page-7.html for -7), DIR/contents.html every page under its
// previous menu, with the shared stylesheet, scripts and icon, the subject's data file (subject.js:
// its bytes and its pages), and the search on index.html. Every screen is the viewer's own, drawn
// headless, with its words beside it for those who do not see the grid. In a browser the viewer
// itself then takes over (viewer.js, the viewer built for the page; screen.js, the glue), from the
// page the reader opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/output_file.h"
#include "publish/page_screens.h"
#include "publish/site_page.h"

namespace quorin {

// Every folder output carries this marker; with only the site's own files beside it, it tells an
// earlier export from a user's folder (output_file.h has the rule).
inline constexpr const char* kSiteMarker = kFolderOutputMark;

// The screens of all the subject's pages, screens[i] of subject.pages[i].
std::vector<PageScreen> subjectScreens(const PublishedSubject& subject);

// Where a subject's pages stand in a site: `folder` inside the site ("" the top, or ending in '/'),
// `assets` the way from there to the shared stylesheet, script and icon ("" or "../../"), `home` a link
// from each page back to the collection's catalogue ("" for none), `search` the search box on
// index.html (whose script and stylesheet are beside it).
struct SubjectSiteLayout {
    std::string folder;
    std::string assets;
    std::string home;
    bool search = false;
};

// One page of a site as every page is framed: the content policy, the title and description, the
// icon, the stylesheets, one heading, the scripts. The names of the files are relative to the page.
struct SiteDocument {
    std::string title;
    std::string description;
    std::string heading;
    std::string body;                       // what goes inside <main>, after the heading
    std::string assets;                     // the way to the shared files ("" or "../../")
    std::vector<std::string> stylesheets;   // after the shared one
    std::vector<std::string> scripts;       // in order
    std::string skipTo;                     // the id a skip link leads to, "" for none
    std::string before;                     // what comes before <main> (a link back to a catalogue)
    std::string kind;                       // the class of <main>, "" for none
};
std::string siteDocumentHtml(const SiteDocument& doc);

// The stylesheet, script and icon every page links, at the top of the output; and those files, by name.
[[nodiscard]] OutputStatus writeSiteAssets(FolderOutput& output);
std::vector<std::pair<std::string, std::string_view>> siteAssets();

// The subject's pages (index.html, pageN.html, contents.html) and its data file into an output a
// caller began.
[[nodiscard]] OutputStatus writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                                             FolderOutput& output, const SubjectSiteLayout& layout);

// The files of a subject's pages (at the top of its site, or in its folder) and the files shared at
// the top of every site, as folder outputs name them (output_file.h).
const OwnFiles& subjectPageFiles();
const OwnFiles& sharedSiteFiles();

}  // namespace quorin
