// sjt html: a subject file as a static web site. DIR/index.html is the opening (record 10 as the
// viewer shows it on opening, and page 1 too when page 1 is record 10's page), DIR/pageN.html each
// other page number of the directory (page-7.html for -7), DIR/contents.html every page under its
// previous menu, with one shared stylesheet, script, icon and data file (subject.js). Every screen is
// the viewer's own, drawn headless, with its words beside it for those who do not see the grid; the
// script then answers keys as the viewer does, from screens the viewer's own runs produced.
#pragma once

#include <cstdint>
#include <string>

#include "authoring/output_file.h"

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

// Writes the whole site as one folder output (output_file.h): `folder` may be missing, empty, or an
// earlier export (which is replaced whole); anything else is refused, and so is an earlier export that
// a file of the user's has joined meanwhile.
HtmlExportResult exportHtmlSite(const std::string& subjectPath, const std::string& folder);

}  // namespace quorin
