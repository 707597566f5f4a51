// Programs run through the shell with their standard output and error collected.
#pragma once

#include <sys/types.h>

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

// The built sjt started in the background: standard input and output /dev/null, standard error to
// `errPath`, every signal at its default action and none blocked, no core file. With `pauseFlag`, sjt is
// loaded with the paused_sync library: at its first flush to disk it makes that file and waits until
// it is removed, so a test can act while an output is whole in its temporary.
pid_t startSjtBinary(const std::vector<std::string>& args, const std::string& errPath,
                     const std::string& pauseFlag = "");

// True once `flag` exists; false (and a failure of the calling test) when the run ended first or
// took more than 30 seconds.
bool waitForPause(pid_t run, const std::string& flag);

// How the run ended, as waitpid gives it.
int waitForEnd(pid_t run);
#endif

}  // namespace quorin::test
