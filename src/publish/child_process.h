// Running a helper program (Graphviz's dot) so that it never outlives sjt: it runs in a process group
// of its own, which a time limit or sjt's signal path ends at once (stopChildrenNow), and it is told
// by the kernel to die with sjt (PR_SET_PDEATHSIG) however sjt ends, SIGKILL included. Its input is
// handed over in memory and its standard output and error are read as they come, so neither side
// can block on a full pipe. One child at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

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
// standard input. "" when it runs; otherwise why not, and "not installed" when PATH has no such
// program (the caller names the package).
[[nodiscard]] std::string startChild(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& input, Child& child);

// Collects the child's output until it ends (then reaped: true) or `deadline` passes (false, still
// running). A child that writes too much is stopped (tooMuch) and counts as ended.
bool waitForChild(Child& child, std::chrono::steady_clock::time_point deadline);

// Ends the child and everything it started, and reaps it.
void stopChild(Child& child);

// For a signal handler: kills the running child's process group, if there is one. Only
// async-signal-safe calls.
void stopChildrenNow() noexcept;

}  // namespace quorin
