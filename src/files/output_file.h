// Writing files a user owns without ever losing them: every output goes to a temporary file (or
// folder) beside its target, is flushed to disk, and only then renamed over the target. On any
// failure the target is as it was and the temporary is removed. Errors name the file and the reason.
//
// A target that is a symbolic link is written through it: the file it leads to is replaced and the
// link stays. A target that is a character device or a FIFO (/dev/null, a pipe) is written straight
// into, as there is no file there to keep; a folder or a disk device is refused.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "files/status.h"
#include "files/temporaries.h"

namespace quorin {

// The whole of `bytes` as the file `path`: written to PATH.sjt-tmp-XXXXXX, fsync'd, renamed over PATH.
// Temporaries for PATH that a killed run left behind are removed first. A chain of links that loops
// is refused (the system's ELOOP), never replaced by a file.
// A replaced file keeps its permissions (and its owner, where the system allows). A target that is a
// folder is refused before anything is written.
[[nodiscard]] Status writeFileSafely(const std::string& path, std::string_view bytes);

// The whole of `bytes` as a new file `path` (sjt new), which must not exist, not even as a link
// leading nowhere: nothing is ever replaced. A write that fails removes the file it made.
[[nodiscard]] Status writeNewFile(const std::string& path, std::string_view bytes);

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

// What tells a file from any other that took its name since: its inode, size and last change
// (nanoseconds), as fstat gives them. A later run that finds them unchanged finds the file it wrote.
struct FileIdentity {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the regular file `name` in the open folder `folderFd` (not through a link); false
// for anything else.
bool fileIdentityAt(int folderFd, const char* name, FileIdentity& identity);
std::string identityText(const FileIdentity& identity);  // "INODE:SIZE:MODIFIED"
bool parseIdentity(std::string_view text, FileIdentity& identity);

struct FolderOutput {
    std::string shown;     // the name given, for messages
    std::string target;    // the folder it goes to: absolute, through any link
    OwnFiles own;          // the names of the files this kind of output writes, the marker aside
    bool inPlace = false;  // the target's files are replaced where they are
    bool update = false;   // the target is changed where it stands (beginFolderUpdate)
    bool flush = true;     // its files reach the disk before they take the target's place
    bool flushAsWritten = false;  // each file sent on its way to the disk as it is written (many writers)
    Temporary temporary;
    int lockFd = -1;
    std::vector<std::string> written;       // kept for an output in place or an update
    std::vector<std::string> wholeFolders;  // an update's folders put in place whole
    std::vector<std::string> removed;       // an update's names to remove from the target
    std::unordered_set<std::string> madeFolders;
    std::uint64_t generation = 0;  // tells this output from any before it at the same address
    bool quiet = false;    // holds the write signals ignored (output_file.cpp)
    std::mutex lock;       // files may be written from several threads at once

    FolderOutput() = default;
    FolderOutput(const FolderOutput&) = delete;
    FolderOutput& operator=(const FolderOutput&) = delete;
    ~FolderOutput();
};
[[nodiscard]] Status beginFolderOutput(const std::string& target, const OwnFiles& ownFiles,
                                             FolderOutput& output);
// One file inside the folder: a name ("page1.html", or a path inside it, "search/root.js", whose
// folders are made as needed) that `ownFiles` matches. Anything else is refused, and so is a name
// written twice. A path with folders is refused for an output replaced in place.
// `written`, when given, is the file's identity once it is whole.
[[nodiscard]] Status writeFolderFile(FolderOutput& output, const std::string& name, std::string_view bytes,
                                           FileIdentity* written = nullptr);
// The same with the bytes of the file `from` (an earlier output's file, which stays as it is): a hard
// link where the file system allows, a copy otherwise.
[[nodiscard]] Status linkFolderFile(FolderOutput& output, const std::string& name, const std::string& from,
                                          FileIdentity* written = nullptr);
[[nodiscard]] Status commitFolderOutput(FolderOutput& output);
void abandonFolderOutput(FolderOutput& output);

// An update: an earlier output changed where it stands, so that what did not change is never
// touched (an archive's site run again after a few of its subjects changed). It begins by the one
// rule above, and its files are written into a temporary beside the target as any output's are;
// commitFolderOutput then moves each into place in one step, in the order they were written: a
// folder named by replaceWholeFolder swapped with the one of its name (which is then removed, or
// swapped back and the update refused should it hold a file sjt did not write), a file renamed over
// the one of its name. Then the names given to removeFromTarget go: a file of the output's own, or
// the output's own files of a folder and the folders they leave empty. A reader meanwhile sees each
// file and each whole folder as it was or as it is now, never half of one; a run killed in the middle
// leaves some moved and some not, each whole, for the next run to mend.
[[nodiscard]] Status beginFolderUpdate(const std::string& target, const OwnFiles& ownFiles, FolderOutput& output);
void replaceWholeFolder(FolderOutput& output, const std::string& folder);  // "subjects/a/X.SJT", no '/' at the end
void removeFromTarget(FolderOutput& output, const std::string& name);

}  // namespace quorin
