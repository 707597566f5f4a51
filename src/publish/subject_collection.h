// The subject files a command is given, as an archive holds them: files as named, folders read
// through for the files whose names end in ".SJT" (any case, as the viewer's subject list matches
// them). As grep -r does, links met inside a folder are not followed (a link loop cannot trap the
// walk); a link named on the command line is.
//
// Catalogue order: by folder, then by file name within a folder (byte order), so each folder's
// subjects stand together as they do in the viewer's list of a drive, and every run and every share
// of one (see site_export.h) agrees on it.
#pragma once

#include <string>
#include <vector>

namespace quorin {

struct CollectedSubject {
    std::string path;  // as a user names it: the argument, or the folder argument and the way below it
    std::string key;   // relative to the collection's root (no "..", no leading '/'): "disk1/GAMES.SJT"
};

struct SubjectCollection {
    std::vector<CollectedSubject> subjects;
    std::vector<std::string> problems;  // "cannot read PATH: reason", one per argument or folder
};

enum class CollectOrder {
    Catalogue,  // every subject once, by folder, then by file name
    Arguments,  // each argument's in turn (a folder's by folder, then by name), as grep -r gives them
};

// The root is the common folder of the arguments' folders (a file's folder, a folder argument's
// parent), or the folder itself when the one folder is all the arguments name: `sjt html archive/` gives keys
// such as "disk1/GAMES.SJT", `sjt html a/X.SJT b/X.SJT` gives "a/X.SJT" and "b/X.SJT". In catalogue
// order a file named twice is listed once.
SubjectCollection collectSubjects(const std::vector<std::string>& paths, CollectOrder order = CollectOrder::Catalogue);

// Sorts subjects into the order above by their keys.
void sortByFolder(std::vector<CollectedSubject>& subjects);

}  // namespace quorin
