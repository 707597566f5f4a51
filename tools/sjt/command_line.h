// sjt's command line as a function, for callers in the same process (the fuzz target): what
// `sjt ARGS...` does, with its output on std::cout and std::cerr, giving the exit status. Exceptions
// pass through; sjt's main turns them into one line and status 1. Built without main when
// SJT_IN_PROCESS is defined (the sjt_in_process library).
#pragma once

#include <string>
#include <vector>

int runSjt(std::vector<std::string> args);

namespace sjt {

// Every command's exit statuses: done, failed (a one-line reason on stderr), the command line wrong.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

}  // namespace sjt
