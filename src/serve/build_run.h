// A build of the served site in a process of its own, forked from sjt serve, which answers requests
// meanwhile from the build before. However long it takes and whatever its inputs do, serve can end it
// at once (SIGKILL to its process group, which takes what it started with it), and nothing it was in
// the middle of is left to finish inside serve.
#pragma once

#include <sys/types.h>

#include <string>

#include "serve/served_site.h"

namespace quorin {

struct BuildRun {
    pid_t pid = -1;      // also its process group; -1 when none runs
    int output = -1;     // what it sends back (its errors), readable until it ends
    std::string path;    // what it builds
    std::string workFolder;
    ArchivePlace place;  // a folder's (its lock is serve's)
    bool archive = false;
    int number = 0;
    std::string received;
};

// Starts buildSite(path, workFolder, number, place) in a new process. False with `error` when it cannot.
[[nodiscard]] bool startBuild(BuildRun& build, const std::string& path, const std::string& workFolder,
                              const ArchivePlace* place, int number, std::string& error);

// Takes what the build has sent, without waiting. True once it has ended (it is then reaped, and
// `result` is what buildSite gave, or why the build ended without giving it).
bool collectBuild(BuildRun& build, SiteBuildResult& result);

// Ends a running build and everything it started, and reaps it.
void stopBuild(BuildRun& build);

}  // namespace quorin
