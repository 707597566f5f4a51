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
};

struct RunResult {
    RunEnd end = RunEnd::Normal;
    int exitStatus = 0;
    int signalNumber = 0;
};

// The entry point's one call: a real terminal, the working directory. Ends the process.
[[noreturn]] void runProgram();
// The whole run on the given state (tests: headless console and a fixture folder).
RunResult runProgram(ViewerState& state, bool useTerminal);

[[nodiscard]] bool openSubject(ViewerState& state);
void shutDown(ViewerState& state);

}  // namespace quorin
