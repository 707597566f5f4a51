// The search of a published site, one subject or thousands: a static index the site's script
// (site/search.js) reads piece by piece, from a web server or from a folder opened from disk.
//
// Every file the script reads is a script that hands its data to QuorinSearch.add, because a page
// opened from disk may load scripts but not fetch files. A query loads only what it needs:
//   search-root.js          the first term of every terms part
//   search-terms-N.js       a sorted run of terms, each with the blocks that hold it
//   search-rows-B.js        block B: a subject's folder, name and title, and the text rows (3 to 22)
//                           of a few of its pages
// all at the top of the site, beside index.html, so that a lone subject's site has no folders and can
// be written in place (output_file.h).
// Blocks are numbered across the whole site in catalogue order; a subject's own blocks follow one
// another. Terms are the words of search_words.h, and each word's first one, two and three
// characters behind a "*" ("*c", "*ca", "*cat"), so that a query's last word, still being typed,
// needs one term while it is short.
//
// Each subject's share of the index is written beside its pages as its part (a text file, .sjt-part):
// what the catalogue shows of it, its terms and its blocks. The site's index is made from the parts alone, by a
// merge that holds a few lines of each part at a time, so a collection exported in shares on several
// machines, or only partly again, is indexed the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/fingerprint.h"
#include "files/output_file.h"
#include "publish/page_screens.h"
#include "publish/screen_words.h"

namespace quorin {

inline constexpr const char* kSearchScriptFile = "search.js";
inline constexpr const char* kSubjectPartFile = ".sjt-part";
// The files above as a folder output names them (output_file.h): the search's part of a site. An
// earlier sjt also wrote search.css (now in the site's one stylesheet): its sites are still ours.
inline const OwnFiles kSearchFiles = {"search.js", "search.css", "search-root.js", "search-terms-#.js", "search-rows-#.js"};

// A subject's rows as the search holds them.
struct SubjectSearch {
    std::vector<std::string> blocks;  // each block's script
    std::vector<std::pair<std::string, std::vector<int>>> terms;  // by term: the blocks holding it
};

// `screens[i]` is the screen of subject.pages[i] and readings[i] its reading, `folder` where its pages
// are in the site. The pages
// an export gives (exportedPages) are searched, each under its page number and the file showing it.
SubjectSearch subjectSearch(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                            const std::vector<ScreenReading>& readings, const std::string& folder);

// What the catalogue and the search show of a subject, and how its part names its source.
struct SubjectEntry {
    std::string key;     // its file relative to the collection: "disk1/GAMES.SJT"; "" for a lone subject
    std::string folder;  // its pages' folder in the site, "" or ending in '/': "subjects/disk1/GAMES.SJT/"
    std::string name;    // as the viewer's header shows it
    std::string title;   // UTF-8, trailing blanks left out
    int pages = 0;       // the directory's pages
    int records = 0;
    int blocks = 0;
    std::string stamp;   // the program that wrote the part
    std::string source;  // the subject file's fingerprint (contentFingerprint)
    // The other files of its folder by name, each with its fingerprint, as the part was written: an
    // earlier site's folder, or a share's, is taken as it is only while it still holds just these.
    std::vector<std::pair<std::string, std::string>> files;
};

// A field of a part (or a share's marker, site_export.h) on its line: '%', control bytes and DEL as
// %XX; and back.
std::string escapedField(std::string_view text);
std::string unescapedField(std::string_view text);

// The part's text: the entry, then the terms.
std::string subjectPartText(const SubjectEntry& entry, const SubjectSearch& search);

// The entry a part file holds (its terms are not read). False when the file is missing or is not a
// part this program reads.
[[nodiscard]] bool readSubjectEntry(const std::string& partPath, SubjectEntry& entry);

// Where a subject's terms and blocks are: its part file, or in memory for a subject just exported.
struct SubjectTerms {
    std::string partPath;
    const SubjectSearch* search = nullptr;
};

// The site's search-*.js files from the subjects' terms (catalogue order), `entries[i]` and
// `terms[i]` of one subject. The entries' block counts place each subject's blocks.
[[nodiscard]] OutputStatus writeSearchIndex(FolderOutput& output, const std::vector<SubjectEntry>& entries,
                                            const std::vector<SubjectTerms>& terms);

// The script and stylesheet of the search, at the top of the site.
[[nodiscard]] OutputStatus writeSearchAssets(FolderOutput& output);


// The search field and its results, in the bar at the top of every page of a site.
std::string searchRegion();

}  // namespace quorin
