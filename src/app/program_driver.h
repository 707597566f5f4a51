// The program driver: start-up, opening a subject, every way the run ends.
#pragma once

#include <cstdint>
#include <string>

#include "console/fault.h"

namespace quorin {

struct Console;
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
    Watched,      // sjt preview: its source changed; the console is still open, the subject file closed
};

struct RunResult {
    RunEnd end = RunEnd::Normal;
    int exitStatus = 0;
    int signalNumber = 0;
    char failure[160] = {};  // Failure: what the exception said (a fixed buffer: memory may be short)
    char notice[80] = {};    // Fault, Halt and Break: the notice the run ended with
};

// The entry point's one call: a real terminal, the working directory. Ends the process.
[[noreturn]] void runProgram();
// The whole run on the given state (tests: headless console and a fixture folder).
RunResult runProgram(ViewerState& state, bool useTerminal);
// What the process does once a run has ended: the one line a NoTerminal or Failure end prints (after
// "PROGRAM: "), the signal of a Signal end raised again so the parent sees it. The exit status.
int finishRun(const RunResult& result, const char* program);

[[nodiscard]] bool openSubject(ViewerState& state);
// The console as every run starts: cursor hidden with its typing shape set, screen cleared.
void prepareConsole(Console& console);
// What openSubject does once the file is open: the title, the directory, and record 10 shown as page
// 1. Faults (a page that cannot be drawn) are raised as ProgramStop. A startPage other than 1 (sjt
// preview's) is looked up as F4 looks a page up and shown instead, when the directory holds it.
void showOpening(ViewerState& state, std::int16_t startPage = 1);

// sjt preview's runs, each on a console opened and prepared by the caller, with
// console.terminal.watchFd set. browseSubjectAt opens state.subjectName at startPage and browses it
// until F10; waitForQuitOrChange leaves the screen as it is and waits for F10. Either ends as
// runProgram does, or with RunEnd::Watched when the watch woke a wait for a key.
RunResult browseSubjectAt(ViewerState& state, std::int16_t startPage);
// A web page's run (src/browser): the console opened on the page, the subject file already open in
// state.subjectFile and its name in state.subjectName. The opening is shown, then, when `page` is
// not 0, that page as F4 and its number reach it, so the history is the viewer's after those keys;
// then the subject is browsed until F10. Ends as runProgram does.
RunResult browseFromOpening(ViewerState& state, std::int16_t page);
RunResult waitForQuitOrChange(ViewerState& state);
// How a fault or the halt leaves its notice: on the row after the cursor, followed by a line end.
void writeStopNotice(Console& console, const std::string& notice);
void shutDown(ViewerState& state);

}  // namespace quorin
