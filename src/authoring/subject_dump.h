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
    // Why there is no source, without a file name; "" when there is. A file whose pages draw more rows
    // than a subject file can hold again has no source that builds: it is refused rather than written
    // out at any length. So a dump is never longer than about 35 MB (every row of every record written
    // with escapes), below what sjt build reads.
    std::string error;
};

SubjectDump dumpSubject(std::string_view fileBytes);

}  // namespace quorin
