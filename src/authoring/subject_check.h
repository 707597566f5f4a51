// What would trouble a reader of a subject file: `sjt check`. Each finding names the page it is
// about; errors are what faults, halts or leads nowhere, warnings what is merely dead or odd.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "authoring/subject_source.h"

namespace quorin {

// The page a finding about the title is given (no page can be 0).
constexpr int kTitleFinding = 0;

struct CheckFinding {
    int page = 0;  // kTitleFinding for the title
    Severity severity = Severity::Error;
    std::string message;
};

std::vector<CheckFinding> checkSubject(std::string_view fileBytes);

// "NAME: page N: error: MESSAGE", or "NAME: title: warning: MESSAGE"
std::string formatFinding(std::string_view fileName, const CheckFinding& finding);

}  // namespace quorin
