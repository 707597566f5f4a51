// Running a helper program (Graphviz's dot) so that it never outlives sjt: it runs in a process group
// of its own, which stopChild (a time limit) ends whole; sjt's signal path kills it before sjt ends
// (registerChildProcess, temporaries.h); and the kernel kills it when sjt ends however it does,
// SIGKILL included (PR_SET_PDEATHSIG). Its input is handed over in memory and its standard output and
// error are read as they come, so neither side can block on a full pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "files/status.h"

namespace quorin {

struct Child {
    pid_t pid = -1;  // also its process group
    int output = -1;
    int errors = -1;
    std::string out;
    std::string err;
    bool ended = false;
    int status = 0;        // as waitpid gives it, once ended
    bool tooMuch = false;  // it wrote more than 64 MB to one stream, and was stopped there
};

// Starts `program` (looked up in PATH unless it holds a '/') with `args` after its name, `input` as its
// standard input. When it cannot, why not; with systemError ENOENT when PATH has no such program (the
// caller names the package).
[[nodiscard]] Status startChild(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input, Child& child);

// Collects the child's output until it ends (then reaped: true) or `deadline` passes (false, still
// running). A child that writes too much is stopped (tooMuch) and counts as ended.
bool waitForChild(Child& child, std::chrono::steady_clock::time_point deadline);

// Ends the child and everything it started, and reaps it.
void stopChild(Child& child);

}  // namespace quorin
