// Writing files a user owns without ever losing them: every output goes to a temporary file (or
// folder) beside its target, is flushed to disk, and only then renamed over the target. On any
// failure the target is as it was and the temporary is removed. Errors name the file and the reason.
//
// A target that is a symbolic link is written through it: the file it leads to is replaced and the
// link stays. A target that is a character device or a FIFO (/dev/null, a pipe) is written straight
// into, as there is no file there to keep; a folder or a disk device is refused.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/temporaries.h"

namespace quorin {

struct OutputStatus {
    bool ok = true;
    std::string error;  // "cannot write PATH: reason" when !ok
};

// The whole of `bytes` as the file `path`: written to PATH.sjt-tmp-XXXXXX, fsync'd, renamed over PATH.
// Temporaries for PATH that a killed run left behind are removed first. A chain of links that loops
// is refused (the system's ELOOP), never replaced by a file.
// A replaced file keeps its permissions (and its owner, where the system allows). A target that is a
// folder is refused before anything is written.
[[nodiscard]] OutputStatus writeFileSafely(const std::string& path, std::string_view bytes);

// The whole of `bytes` as a new file `path` (sjt new), which must not exist, not even as a link
// leading nowhere: nothing is ever replaced. A write that fails removes the file it made.
[[nodiscard]] OutputStatus writeNewFile(const std::string& path, std::string_view bytes);

// True when both names reach the same file (same device and inode, through any link). False when
// either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// A folder written as a whole: files go into a temporary folder (made by beginFolderOutput), then
// commitFolderOutput puts them in place of `target` (which may not exist yet, or may be an earlier
// output that it replaces whole). abandonFolderOutput, or the end of the FolderOutput, removes the
// temporary. Normally the temporary is made beside the target and the two swap in one step, so a
// reader sees the old folder or the new one, never neither. A target that cannot be moved (a mount
// point; the working folder, which a shell may be in) gets the temporary inside it, and its files are
// replaced one by one instead.
//
// One rule decides whether a folder may be replaced, checked when the output begins, again just before
// the swap, and on the old folder just after it (swapping back if it fails): a folder that does not
// exist or is empty, or one that an earlier output made and that holds nothing but its files: the
// marker kFolderOutputMark and regular files whose names the output's `ownFiles` holds, in folders
// of its own. "-o ." or "-o ~" never remove a user's own files, and a
// file a user adds to an earlier output while the new one is written is kept, and the output fails
// saying so. A file in a folder inside the output is named by its path there ("subjects/A/index.html")
// and matched so; a folder inside the output is its own when everything in it is.
//
// Folder outputs made in one folder are written one at a time: that folder (the target's parent) is
// locked (flock) from begin to commit, so two runs into one target never mix or lose it.
inline constexpr const char* kFolderOutputMark = ".sjt-output";

// The names of the files a kind of folder output writes, as forms compared piece by piece with a
// file's path inside the output, by plain comparison: no pattern language, so that no byte of a name
// (a newline, say) can slip past the rule or trip it. A form is names joined by '/'; in a name '#'
// stands for one or more digits and every other byte for itself, and a folder "**" stands for one or
// more folders of any names: {"index.html", "page#.html", "subjects/**/index.html"}.
using OwnFiles = std::vector<std::string>;
bool isOwnFile(const OwnFiles& forms, std::string_view path);

struct FolderOutput {
    std::string shown;     // the name given, for messages
    std::string target;    // the folder it goes to: absolute, through any link
    OwnFiles own;          // the names of the files this kind of output writes, the marker aside
    bool inPlace = false;  // the target's files are replaced where they are
    Temporary temporary;
    int lockFd = -1;
    std::vector<std::string> written;
    std::mutex lock;       // files may be written from several threads at once

    FolderOutput() = default;
    FolderOutput(const FolderOutput&) = delete;
    FolderOutput& operator=(const FolderOutput&) = delete;
    ~FolderOutput();
};
[[nodiscard]] OutputStatus beginFolderOutput(const std::string& target, const OwnFiles& ownFiles,
                                             FolderOutput& output);
// One file inside the folder: a name ("page1.html", or a path inside it, "search/root.js", whose
// folders are made as needed) that `ownFiles` matches. Anything else is refused, and so is a name
// written twice. A path with folders is refused for an output replaced in place.
[[nodiscard]] OutputStatus writeFolderFile(FolderOutput& output, const std::string& name, std::string_view bytes);
// The same with the bytes of the file `from` (an earlier output's file, which stays as it is): a hard
// link where the file system allows, a copy otherwise.
[[nodiscard]] OutputStatus linkFolderFile(FolderOutput& output, const std::string& name, const std::string& from);
[[nodiscard]] OutputStatus commitFolderOutput(FolderOutput& output);
void abandonFolderOutput(FolderOutput& output);

}  // namespace quorin
