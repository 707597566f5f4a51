// The subject files a command is given, as an archive holds them: files as named, folders read
// through for the files whose names end in ".SJT" (any case, as the viewer's subject list matches
// them), whatever else the name holds (a dot first, a newline, bytes of no character). As grep -r
// does, links met inside a folder are not followed, to a file or to a folder: a link loop cannot trap
// the walk, a link cannot take a file from outside the folder into a site, and sjt serve, which
// watches the folder, would never see a change to what a link leads to. A link of a subject file's
// name is named in a warning; a link named on the command line is followed.
//
// Catalogue order: by folder, then by file name within a folder (byte order), so each folder's
// subjects stand together as they do in the viewer's list of a drive, and every run and every share
// of one (see site_export.h) agrees on it.
#pragma once

#include <filesystem>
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
    std::vector<std::string> warnings;  // each link of a subject file's name left alone (linkNotFollowed)
};

// The one rule for a link inside a folder (list, find, html and serve): false, it is not followed;
// and the warning that names one of a subject file's (or source's) name.
bool followedInFolder(const std::filesystem::directory_entry& entry);
std::string linkNotFollowed(const std::string& shown);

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
