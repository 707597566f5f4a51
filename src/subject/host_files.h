// Subject files on the host. A name without a drive letter is looked up in state.workingFolder; a
// drive letter X (either case) names the folder "X" (or else "x") inside it, a link to a folder
// included, and a letter with no such folder is a drive that does not exist. A file name that is not
// there exactly is matched ignoring the case of ASCII letters, since files copied from old disks are
// often lower case. Only regular files count, and nothing here ever creates or writes a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subject/host_system.h"

namespace quorin {

struct ViewerState;

// The folder of a drive: "" or "*" -> state.workingFolder; a letter -> its folder inside it.
// nullopt when there is no such folder (or the letter is not a letter).
std::optional<std::string> driveFolder(const ViewerState& state, std::string_view driveLetterOrEmpty);

// ASCII letters compared without case; every other byte exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The path of the regular file `fileName` in `folder`: the exact name when that is a regular file,
// otherwise the first (in byte order) regular file whose name matches it ignoring case.
std::optional<std::string> findRegularFile(const std::string& folder, const std::string& fileName);

// Where a subject's file is ("A:NAME" or "NAME" + ".SJT"); nullopt when it does not exist. Names
// holding '/' or a zero byte are refused, so a lookup never leaves its folder.
std::optional<std::string> subjectFilePath(const ViewerState& state, const std::string& subjectName);

}  // namespace quorin
