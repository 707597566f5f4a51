// Noticing when an author saves: an inotify watch on the folder that holds a source or subject file
// (or on a folder of them), so that an editor saving by writing a new file and renaming it over the
// old one is seen as well as one that writes in place. sjt preview and sjt serve poll `fd` among
// their other descriptors; nothing here runs by itself.
#pragma once

#include <string>

namespace quorin {

struct SourceWatch {
    int fd = -1;           // readable when something was written, moved or removed in the folder
    std::string folder;
    std::string fileName;  // the one file that counts; "" for every source and subject file there
};

// Watches `path`: a file (its folder is watched, the file's name counted) or a folder (its sources
// and subject files counted). False with `error` naming the path and the reason.
[[nodiscard]] bool openSourceWatch(SourceWatch& watch, const std::string& path, std::string& error);

// Takes everything the watch holds, without waiting, and waits on for as long as more keeps coming
// (a save is often several steps) up to a short bound. True when any of it concerned a file that
// counts.
bool takeSourceChanges(SourceWatch& watch);

void closeSourceWatch(SourceWatch& watch);

// A name sjt serve and the watch take for a source (NAME.sjs) or a subject file (NAME.SJT, any case).
bool isSourceName(const std::string& name);
bool isSubjectFileName(const std::string& name);

}  // namespace quorin
