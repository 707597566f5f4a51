// Noticing when an author saves: an inotify watch on the folder that holds a source or subject file
// (or on a folder of them, and on every folder below it, as they come and go), so that an editor saving by writing a new file and renaming it over the
// old one is seen as well as one that writes in place. sjt preview and sjt serve poll `fd` among
// their other descriptors; nothing here runs by itself.
//
// A save is often several steps, so a change is taken once it has settled: once the folder has been
// quiet for a moment, or after a short bound however long it goes on. The time is an argument, so
// that a caller with other work (serve's requests) never waits here.
//
// A folder removed or moved away is no longer watched; renewSourceWatch watches it again once a
// folder of its name is there again.
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>

#include "files/status.h"

namespace quorin {

struct SourceWatch {
    using Time = std::chrono::steady_clock::time_point;
    int fd = -1;           // readable when something was written, moved or removed in the folder
    int watched = -1;      // the folder's watch; -1 while the folder is gone
    std::string folder;
    std::string fileName;  // the one file that counts; "" for every source and subject file there and below
    std::unordered_map<int, std::string> below;  // the watches of the folders below a folder watched, by descriptor
    std::string skipped;   // a folder below it that is never watched (what serve writes, should it be there)
    bool changed = false;  // a change that counts has been read and not yet taken
    Time firstChange{};
    Time lastChange{};
};

// Watches `path`: a file (its folder is watched, the file's name counted) or a folder (its sources
// and subject files counted, and those of the folders below it, links not followed, as
// subject_collection.h walks them; a folder that comes, goes or is renamed counts too). False with `error` naming the path and the reason.
[[nodiscard]] Status openSourceWatch(SourceWatch& watch, const std::string& path, const std::string& skipped = "");

// Reads what the descriptor holds now, without waiting, and notes at `now` any change that counts
// (the folder's loss is one).
void readSourceChanges(SourceWatch& watch, SourceWatch::Time now);

// Milliseconds until the change noted has settled (0: it has); -1 when none is noted.
int millisecondsUntilSettled(const SourceWatch& watch, SourceWatch::Time now);

// True once a change noted has settled; it is then taken (forgotten).
bool takeSettledChange(SourceWatch& watch, SourceWatch::Time now);

// While the folder is gone: watches it again if a folder of its name is there now, and notes that as
// a change. True when the folder is watched (again or still).
bool renewSourceWatch(SourceWatch& watch, SourceWatch::Time now);

// Reads what the watch holds and, when any of it counts, waits until it has settled. True when there
// was a change that counts, taken now. (sjt preview, which has nothing else to do meanwhile.)
bool takeSourceChanges(SourceWatch& watch);

void closeSourceWatch(SourceWatch& watch);

// A name sjt serve and the watch take for a source (NAME.sjs) or a subject file (NAME.SJT, any case).
bool isSourceName(const std::string& name);
bool isSubjectFileName(const std::string& name);

}  // namespace quorin
