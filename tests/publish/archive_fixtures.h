// A small archive on disk for the commands that read many subjects (list, find, html of a folder):
// subjects in nested folders, two of one name, a subject long enough to fill several search blocks,
// and, in the middle of a folder, files that are not subjects.
#pragma once

#include <string>
#include <vector>

#include "support/journey.h"

namespace quorin::test {

struct ArchiveOnDisk {
    TempFolder folder;
    std::string root;                   // the archive's folder
    std::vector<std::string> subjects;  // the subject files' paths below root, in catalogue order
    std::vector<std::string> broken;    // the files named .SJT that are not subjects, below root
    ArchiveOnDisk();
    std::string path(const std::string& below) const { return root + "/" + below; }
};

// A subject of `pages` pages (1 to pages), page 1 leading to each other page by its number, each
// page holding `rows` (code page 437) and then "page N of TITLE".
std::string archiveSubject(const std::string& title, const std::vector<std::vector<std::string>>& pages);

}  // namespace quorin::test
