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

// The lines of `text` (a run's output), without their newlines.
std::vector<std::string> linesOf(const std::string& text);

#ifdef SJT_BINARY
// The built sjt with `args`.
CapturedRun runSjtBinary(const std::vector<std::string>& args, const RunOptions& options = {});

// The built sjt started in the background: standard input and output /dev/null, standard error to
// `errPath`, every signal at its default action and none blocked, no core file. With `pauseFlag`, sjt is
// loaded with the pause_at library: at its first flush to disk (`pauseAt` "flush": an output is whole
// in its temporary) or its first renameat2 ("swap": a folder output is about to take its target's
// place) it makes that file and waits until it is removed, so that a test can act just then.
pid_t startSjtBinary(const std::vector<std::string>& args, const std::string& errPath,
                     const std::string& pauseFlag = "", const std::string& pauseAt = "flush");

// True once `flag` exists; false (and a failure of the calling test) when the run ended first or
// took more than 30 seconds.
bool waitForPause(pid_t run, const std::string& flag);

// How the run ended, as waitpid gives it.
int waitForEnd(pid_t run);
#endif

}  // namespace quorin::test
