// An archive's catalogue as plain pages, a page per folder, so that the first page a reader opens
// weighs what one folder holds, never the whole archive. The site's index.html is the page of the
// archive's top: the folders below it and the subjects at its top. Each folder's page is
// subjects/FOLDER/index.html (its names as subjectFolder makes them): the folders below it and its
// own subjects, every table with the same columns, so that they line up from one to the next. A
// folder that holds no subject and only one folder on the way to some gets no page: its parent lists
// the folder below it by the path between them, so a reader never clicks through an empty page.
// A page whose rows would pass a bound is cut into numbered pages (index-2.html, ...) linked from
// each other. Every page's bar leads up through the folders above it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "publish/html_site.h"
#include "publish/site_cache.h"

namespace quorin {

struct CataloguePage {
    std::string file;  // from the site's top
    std::string html;
};

// The bytes of rows one page of the catalogue holds at most (the rest of a page is a kilobyte or two).
inline constexpr std::size_t kCatalogueRowBytes = 48 * 1024;

// Every page of the catalogue of `entries` (in catalogue order), the site's index.html first.
std::vector<CataloguePage> cataloguePages(const std::vector<const SubjectEntry*>& entries, const SiteIdentity& site,
                                          std::size_t rowBytes = kCatalogueRowBytes);

// The folder of a key ("disk1/games" of "disk1/games/X.SJT", "" at the top) and its file's name.
std::string folderOfKey(const std::string& key);
std::string fileOfKey(const std::string& key);

// The catalogue's (first) page of the archive's folder `folder` ("" its top), from the site's top.
std::string folderPagePath(const std::string& folder);

// The way from the site's folder `from` ("" its top, or ending in '/') to its file or folder `to`.
std::string linkFrom(const std::string& from, const std::string& to);

// The names a folder's pages take in their folder, which no folder of a subject may take
// (subjectFolder escapes them); and the catalogue's files as folder outputs name them.
const OwnFiles& folderPageNames();
const OwnFiles& cataloguePageFiles();

}  // namespace quorin
