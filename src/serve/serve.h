// sjt serve: a source, a subject file or a folder of them built into a web site and served over HTTP
// (GNU libmicrohttpd) while the author works. Each change on disk builds it again (a folder's site
// updated where it stands, kept for the next run: served_site.h); every open page is told at once,
// its question held until then (site_answer.h), and loads itself again where it was. A build with
// errors leaves the last good site served and its errors shown on the pages and in the terminal.
//
// Only the site is ever served, and only to its own pages: GET and HEAD, no file outside it, no dot
// file, no symbolic link, no Host but its own (site_answer.h). It listens on 127.0.0.1 unless told
// another address. It is one thread: requests are answered between the steps of its loop, and each
// build runs in a process of its own (build_run.h), so that no client and no input can hold it up.
#pragma once

#include <string>

namespace quorin {

struct ServeOptions {
    std::string path;
    std::string address = "127.0.0.1";
    int port = 0;  // 0: a free one
    bool open = false;  // start the desktop's browser on the site (xdg-open)
};

// Serves until SIGINT, SIGTERM or SIGHUP: the site's URL on standard output once it listens, what
// each build did on standard error. At a signal (within a second, whatever a build is doing: the
// build's process ends at once, and what it was writing never takes the site's place) everything
// temporary is removed and the signal raised again, so the caller sees how it ended;
// otherwise the exit status (1 when it could not start).
int runServe(const ServeOptions& options);

}  // namespace quorin
