// Writing files a user owns without ever losing them: every output goes to a temporary file (or
// folder) beside its target, is flushed to disk, and only then renamed over the target. On any
// failure the target is as it was and the temporary is removed. Errors name the file and the reason.
//
// A target that is a symbolic link is written through it: the file it leads to is replaced and the
// link stays. A target that is a character device or a FIFO (/dev/null, a pipe) is written straight
// into, as there is no file there to keep; a folder or a disk device is refused.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

struct OutputStatus {
    bool ok = true;
    std::string error;  // "cannot write PATH: reason" when !ok
};

// The whole of `bytes` as the file `path`: written to PATH.tmp-XXXXXX, fsync'd, renamed over PATH.
// A replaced file keeps its permissions (and its owner, where the system allows). A target that is a
// folder is refused before anything is written.
[[nodiscard]] OutputStatus writeFileSafely(const std::string& path, std::string_view bytes);

// The whole of `bytes` as a new file `path` (sjt new), which must not exist, not even as a link
// leading nowhere: nothing is ever replaced. A write that fails removes the file it made.
[[nodiscard]] OutputStatus writeNewFile(const std::string& path, std::string_view bytes);

// True when both names reach the same file (same device and inode, through any link). False when
// either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// A folder written as a whole: files go into `temporary` (made beside `target` by beginFolderOutput),
// then commitFolderOutput puts it in place of `target` (which may not exist yet, or may be an earlier
// output that it replaces whole) and removes the old one. abandonFolderOutput removes the temporary.
//
// Only a folder that holds nothing, or one that an earlier output made (it holds the file
// kFolderOutputMark, which every output gets), is ever replaced: "-o ." or "-o ~" must never remove
// a user's own files.
inline constexpr const char* kFolderOutputMark = ".sjt-output";
struct FolderOutput {
    std::string target;
    std::string temporary;
};
[[nodiscard]] OutputStatus beginFolderOutput(const std::string& target, FolderOutput& output);
// One file inside the temporary folder, `name` relative to it: "page-1.html" or "pages/1.html" (the
// folders on the way are made). Empty names, absolute ones and ".." are refused; so is a name
// written twice.
[[nodiscard]] OutputStatus writeFolderFile(const FolderOutput& output, const std::string& name,
                                           std::string_view bytes);
[[nodiscard]] OutputStatus commitFolderOutput(FolderOutput& output);
void abandonFolderOutput(FolderOutput& output);

}  // namespace quorin
