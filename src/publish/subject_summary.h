// What a list of an archive tells of each subject (`sjt list`, a collection's catalogue): its name and
// title as the viewer shows them, its pages and records, and what `sjt check` would report.
#pragma once

#include <string>
#include <vector>

#include "authoring/subject_check.h"
#include "publish/page_screens.h"

namespace quorin {

struct SubjectSummary {
    std::string error;    // "" for a subject; otherwise why the file is none, naming it
    std::string warning;  // "" or what reading it warned of ("PATH: warning: ...")
    std::string name;     // as the viewer's header shows it
    std::string title;    // UTF-8, trailing blanks left out
    int pages = 0;        // page numbers in the directory
    int records = 0;      // 256-byte records, a short last one counted
    std::vector<CheckFinding> faults;
};

// Reads the file within the bounds of input_file.h: a subject source, a file the viewer cannot open
// as a subject, or one that cannot be read gives `error`.
SubjectSummary summarizeSubject(const std::string& path);

// The subject's name and title as UTF-8 glyphs, the title's trailing blanks left out.
std::string headerName(const PublishedSubject& subject);
std::string headerTitle(const PublishedSubject& subject);

// The directory's pages (the opening is not one of them) and the file's records.
int directoryPages(const PublishedSubject& subject);
int recordCount(std::size_t fileBytes);

}  // namespace quorin
