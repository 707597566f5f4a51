// ViewerState: the one record of program-wide values. A fresh one is all zeros, empty texts, false
// flags and no file open.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/field_editor.h"
#include "subject/page_directory.h"
#include "subject/subject_file.h"
#include "viewer/page_view.h"

namespace quorin {

struct ViewerState {
    Console console;

    std::string subjectName;   // as typed, case and drive prefix kept; at most 10 characters
    std::string subjectTitle;  // exactly 40 bytes once a subject is open
    SubjectFile subjectFile;
    PageDirectory directory;

    std::int16_t currentPage = 0;
    std::int16_t currentRecord = 0;
    std::int16_t nextRecord = 0;
    LookupStatus lookupStatus = LookupStatus::NotFound;

    HistoryRing history;
    PageTextMemory pageText;
    ChoiceTable choices{};
    std::int16_t responseRow = 0;
    std::int16_t responseColumn = 0;
    std::int16_t defaultPage = 0;
    std::int16_t previousMenuPage = 0;

    std::string message;
    std::string fieldText;
    FunctionKeyCode functionKey = FunctionKeyCode::Enter;
    std::int16_t gotoPage = 0;
    std::string drive;  // the drive letter as typed, or "*" for the current drive
    bool browsing = false;

    // Where names without a drive letter are looked up, and where drive folders live. The program
    // uses the working directory; tests point it at a fixture folder.
    std::string workingFolder = ".";
};

}  // namespace quorin
