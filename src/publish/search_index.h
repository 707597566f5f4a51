// The search of a published site, one subject or thousands: a static index the site's script
// (site/search.js) reads piece by piece, from a web server or from a folder opened from disk.
//
// Every file the script reads is a script that hands its data to QuorinSearch.add, because a page
// opened from disk may load scripts but not fetch files. A query loads only what it needs:
//   search-root.js          the first term of every terms part, and the part's name
//   search-terms-N.js       a sorted run of terms, each with the first segment of its blocks and where
//                           the others are
//   search-keys-N.js        a further segment of one term's blocks
//   search-rows-S-B.js      block B of subject S (its place in the catalogue): the subject's folder,
//                           name and title, and the text rows (3 to 22) of a few of its pages
// all at the top of the site, beside index.html, so that a lone subject's site has no folders and can
// be written in place (output_file.h). N is a fingerprint of the file's bytes (term_index.h says why).
// A block is numbered as the script numbers it, S * 128 + B: a subject has at most 128 blocks, and a
// change to one subject's pages renumbers no other's. Terms are the words of search_words.h, and each
// word's first one, two and three characters behind a "*" ("*c", "*ca", "*cat"), so that a query's
// last word, still being typed, needs one term while it is short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/output_file.h"
#include "publish/page_screens.h"
#include "publish/screen_words.h"

namespace quorin {

inline constexpr const char* kSearchScriptFile = "search.js";
// The files above as a folder output names them (output_file.h): the search's part of a site. An
// earlier sjt also wrote search.css (now in the site's one stylesheet) and numbered its blocks across
// the site (search-rows-B.js): its sites are still ours.
inline const OwnFiles kSearchFiles = {"search.js",          "search.css",        "search-root.js",    "search-terms-#.js",
                                      "search-keys-#.js",   "search-rows-#-#.js", "search-rows-#.js"};
inline constexpr std::size_t kMostBlocks = 128;  // of one subject

// A subject's rows as the search holds them.
struct SubjectSearch {
    std::vector<std::string> blocks;  // each block's script, at most kMostBlocks
    std::vector<std::pair<std::string, std::vector<int>>> terms;  // by term: the blocks holding it
};

// `screens[i]` is the screen of subject.pages[i] and readings[i] its reading, `folder` where its pages
// are in the site. The pages
// an export gives (exportedPages) are searched, each under its page number and the file showing it.
SubjectSearch subjectSearch(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                            const std::vector<ScreenReading>& readings, const std::string& folder);

// The file of block `block` of the subject numbered `subject`.
std::string rowsFile(std::size_t subject, std::size_t block);

// A field of a part (or a share's marker, site_export.h) on its line: '%', control bytes and DEL as
// %XX; and back.
std::string escapedField(std::string_view text);
std::string unescapedField(std::string_view text);

// The script and stylesheet of the search, at the top of the site.
[[nodiscard]] Status writeSearchAssets(FolderOutput& output);


// The search field and its results, in the bar at the top of every page of a site.
std::string searchRegion();

}  // namespace quorin
