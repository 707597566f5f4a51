// sjt html: a subject file as a static web site. DIR/index.html is the opening (record 10 as the
// viewer shows it on opening, and page 1 too when page 1 is record 10's page), DIR/pageN.html each
// other page number of the directory (page-7.html for -7), DIR/contents.html every page under its
// previous menu, DIR/print.html every screen on one page to print, with the shared stylesheet,
// scripts and icon, the subject's data file (subject.js: its bytes and its pages), and the search
// field on every page. Every screen is the viewer's own, drawn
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

// What parts a page's own name from its site's in a title: "Contents — Old lessons".
inline constexpr const char* kTitleDash = " \xE2\x80\x94 ";

// The screens of all the subject's pages, screens[i] of subject.pages[i].
std::vector<PageScreen> subjectScreens(const PublishedSubject& subject);
// Each screen read once (readings[i] of screens[i]): its page, the contents, the print page and the
// search all work from its rows and name it by its heading.
std::vector<ScreenReading> readScreens(const std::vector<PageScreen>& screens);

// What every page of a site says of the site: its title, where it is published, its language.
struct SiteIdentity {
    std::string title;    // the site's own (sjt html --title); "" for none
    std::string baseUrl;  // its address, ending in '/' (sjt html --base-url): canonical links, sitemap.xml; "" none
    std::string lang = "en";
};

// The title the top of a site's pages names it by: its own, or else an archive's "Subjects" and a
// lone subject's own title.
std::string siteName(const SiteIdentity& site, bool archive, const std::string& subjectTitle);

// Where a subject's pages stand in a site: `folder` inside the site ("" the top, or ending in '/'),
// `assets` the way from there to the site's top with its shared files and search ("" or "../../"),
// `home` the collection's catalogue from there ("" for a lone subject's site), and the catalogue's
// page of the archive's folder the subject is in, with that folder's name ("" for none: a subject
// at the archive's top, or alone).
struct SubjectSiteLayout {
    std::string folder;
    std::string assets;
    std::string home;
    SiteIdentity site;
    std::string folderPage;
    std::string folderName;
};

// The bar at the top of every page: the site's name (a link to its first page), the subject's name
// and its contents where the page is a subject's, and the search field. Where a link would lead to
// the page itself it is its name only.
struct SiteCrumb {
    std::string href;  // from here; "" where it is this page
    std::string name;
};
struct SiteBar {
    std::string siteName;
    std::string home;         // the site's first page from here
    std::vector<SiteCrumb> folders;  // the catalogue's pages of the folders on the way to this page
    std::string subjectName;  // "" on a page of no subject (the catalogue, the missing page)
    std::string subject;      // the subject's opening from here ("" where it is the site's first page)
    std::string contents;     // the subject's contents from here, "" for none
    std::string current;      // which of those is this page: "home", "subject", "contents" or ""
};

// One page of a site as every page is framed: the content policy, the language, the title and
// description, the canonical address, the icon, the stylesheet, the bar with the search, one
// heading, the scripts. The names of the files are relative to the page.
struct SiteDocument {
    std::string title;
    std::string description;
    std::string heading;
    std::string body;                       // what goes inside <main>, after the heading
    std::string assets;                     // the way to the site's top ("" or "../../"), or its address
    std::vector<std::string> scripts;       // in order, before the search's
    std::string skipTo;                     // the id a skip link leads to, "" for none
    std::string kind;                       // the class of <main>, "" for none
    std::string lang = "en";
    std::string canonical;                  // the page's address, "" when the site's is not known
    SiteBar bar;
};
std::string siteDocumentHtml(const SiteDocument& doc);

// Where `path` (a file of the site, from its top) is published: index.html as its folder.
std::string publishedAddress(const std::string& baseUrl, const std::string& path);

// The stylesheet, script and icon every page links, at the top of the output; and those files, by name.
[[nodiscard]] Status writeSiteAssets(FolderOutput& output);
std::vector<std::pair<std::string, std::string_view>> siteAssets();

// The files at the top of a site that answer for all of it, by name: 404.html, the page a web host
// shows for an address the site does not have (its links from the site's address, where it is known,
// so that they work at any depth), and with the site's address sitemap.xml, every one of `pages` (the
// site's pages, from its top; sitemap-N.xml parts and sitemap.xml their index past 50,000).
// `archive`: whether the first page is a catalogue (a lone subject's has contents.html beside it).
std::vector<std::pair<std::string, std::string>> siteEnds(const SiteIdentity& site, bool archive,
                                                          const std::string& subjectTitle, std::vector<std::string> pages);
// Whether the site file `path` (from its top) is a page the sitemap lists.
bool sitemapPage(const std::string& path);

// The subject's pages (index.html, pageN.html, contents.html, print.html) and its data file into an
// output a caller began.
[[nodiscard]] Status writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                                             std::vector<ScreenReading> readings, FolderOutput& output,
                                             const SubjectSiteLayout& layout);

// The files of a subject's pages (at the top of its site, or in its folder), the files shared at the
// top of every site and those siteEnds names, as folder outputs name them (output_file.h).
const OwnFiles& subjectPageFiles();
const OwnFiles& sharedSiteFiles();
const OwnFiles& siteEndFiles();

}  // namespace quorin
