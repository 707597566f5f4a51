// The list of subject files on a drive, offered by F1 at the subject prompt.
#pragma once

#include <string>

namespace quorin {

struct ViewerState;

void listSubjects(ViewerState& state);
// Writes the entries of the files matching `pattern` ("X:*.SJT" or "*.SJT") at the cursor; false
// when nothing matches, the drive does not exist or cannot be read.
[[nodiscard]] bool writeFileList(ViewerState& state, const std::string& pattern);

}  // namespace quorin
