// Programs run through the shell with their standard output and error collected.
#pragma once

#include <string>
#include <vector>

namespace quorin::test {

struct CapturedRun {
    int status = -1;  // the exit status
    std::string out;
    std::string err;
};

// The braces let a caller name one field alone ({.input = path}) without a warning.
struct RunOptions {
    std::string input{};        // the file read as standard input; "" for /dev/null
    std::string environment{};  // shell text put before the command ("PATH=/nonexistent"); not quoted
};

// `words` (the program first), each quoted for the shell. A run that a signal ends is a failure of the
// calling test.
CapturedRun runCapturing(const std::vector<std::string>& words, const RunOptions& options = {});

#ifdef SJT_BINARY
// The built sjt with `args`.
CapturedRun runSjtBinary(const std::vector<std::string>& args, const RunOptions& options = {});
#endif

}  // namespace quorin::test
