// The program driver: start-up, opening a subject, every way the run ends.
#pragma once

#include "console/fault.h"

namespace quorin {

struct ViewerState;

enum class RunEnd {
    Normal,       // F10 or an empty subject name
    Fault,
    Halt,
    Break,
    Signal,
    ScriptEnded,  // headless only
    NoTerminal,
    Failure,      // an exception that is none of the program's own stops (std::bad_alloc, say)
};

struct RunResult {
    RunEnd end = RunEnd::Normal;
    int exitStatus = 0;
    int signalNumber = 0;
    char failure[160] = {};  // Failure: what the exception said (a fixed buffer: memory may be short)
};

// The entry point's one call: a real terminal, the working directory. Ends the process.
[[noreturn]] void runProgram();
// The whole run on the given state (tests: headless console and a fixture folder).
RunResult runProgram(ViewerState& state, bool useTerminal);

[[nodiscard]] bool openSubject(ViewerState& state);
void shutDown(ViewerState& state);

}  // namespace quorin
