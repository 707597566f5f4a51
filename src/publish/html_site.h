// sjt html: a subject file as a static web site. DIR/index.html is the opening (record 10 as the
// viewer shows it on opening), DIR/pageN.html each page number of the directory (page-7.html for -7),
// with one shared stylesheet and script. Every screen is the viewer's own, drawn headless; the script
// then answers keys as the viewer does, from data the viewer's own runs produced for each page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/output_file.h"
#include "publish/page_screens.h"

namespace quorin {

// Every folder output carries this marker; with only the site's own files beside it, it tells an
// earlier export from a user's folder (output_file.h has the rule).
inline constexpr const char* kSiteMarker = kFolderOutputMark;

std::string htmlPageFile(std::int16_t number);

struct HtmlExportResult {
    std::string error{};    // "" on success; otherwise names the file or folder and the reason
    std::string warning{};  // "" or what reading the subject file warned of (it was exported all the same)
    int pagesWritten = 0;
};

// The screens of all the subject's pages, screens[i] of subject.pages[i].
std::vector<PageScreen> subjectScreens(const PublishedSubject& subject);

// Where a subject's pages stand in a site: `folder` inside the site ("" the top, or ending in '/'),
// `assets` the way from there to the stylesheet and script ("" or "../../"), `home` a link from each
// page back to the collection's catalogue ("" for none), `search` the search box on index.html (whose
// script and stylesheet are beside it).
struct SubjectSiteLayout {
    std::string folder;
    std::string assets;
    std::string home;
    bool search = false;
};

// The stylesheet and script every page links, at the top of the output.
[[nodiscard]] OutputStatus writeSiteAssets(FolderOutput& output);

// The subject's pages (index.html and pageN.html) into an output a caller began.
[[nodiscard]] OutputStatus writeSubjectPages(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                                             FolderOutput& output, const SubjectSiteLayout& layout);

// Writes the whole site, its search included, as one folder output (output_file.h): `folder` may be missing, empty, or an
// earlier export (which is replaced whole); anything else is refused, and so is an earlier export that
// a file of the user's has joined meanwhile.
HtmlExportResult exportHtmlSite(const std::string& subjectPath, const std::string& folder);

}  // namespace quorin
