// Turning a subject file back into source: `sjt dump`. Building the text again gives a file that the
// viewer shows the same way; what an odd file holds that the source cannot say is named in `warnings`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin {

struct SubjectDump {
    std::string text;                   // the source, UTF-8
    std::vector<std::string> warnings;  // "page N: ..." lines, without a file name
};

SubjectDump dumpSubject(std::string_view fileBytes);

}  // namespace quorin
