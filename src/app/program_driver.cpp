#include "app/program_driver.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/title_screen.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "subject/page_directory.h"
#include "subject/subject_file.h"
#include "viewer/navigator.h"
#include "viewer/page_view.h"

namespace quorin {

namespace {

constexpr int kFaultStatus = 1;
constexpr int kScriptEndedStatus = 3;

// Every early end lands here: the notice (if any) where the run stopped, the file closed, the console
// given back. The screen is left as it is so the notice stays readable.
RunResult endAfterStop(ViewerState& state, const ProgramStop& stop) {
    RunResult result;
    switch (stop.kind) {
        case StopKind::Fault:
        case StopKind::Halt:
            writeStopNotice(state.console, stop.notice);
            result = {stop.kind == StopKind::Fault ? RunEnd::Fault : RunEnd::Halt, kFaultStatus, 0};
            break;
        case StopKind::Break:
            // The beep that met the break request has already written its notice.
            result = {RunEnd::Break, kFaultStatus, 0};
            break;
        case StopKind::Signal:
            result = {RunEnd::Signal, 128 + stop.signalNumber, stop.signalNumber};
            break;
        case StopKind::ScriptEnded:
            result = {RunEnd::ScriptEnded, kScriptEndedStatus, 0};
            break;
    }
    closeSubjectFile(state);
    closeConsole(state.console);
    return result;
}

}  // namespace

void prepareConsole(Console& console) {
    setCursor(console, false, 2, 10);
    clearScreen(console);
}

void writeStopNotice(Console& console, const std::string& notice) {
    lineEnd(console);
    writeText(console, notice);
    lineEnd(console);
}

bool openSubject(ViewerState& state) {
    // Only these two steps may fail quietly; both leave nothing open and nothing changed.
    if (!subjectExists(state, state.subjectName)) return false;
    if (!openSubjectFile(state, state.subjectName)) return false;
    showOpening(state);
    return true;
}

void showOpening(ViewerState& state) {
    state.currentRecord = 1;
    readRecord(state);
    state.subjectTitle.assign(title(state.subjectFile.buffer));
    clearPromptArea(state);
    loadDirectory(state);
    // Record 10 is always the first page and always labelled page 1, whatever the directory says.
    state.currentRecord = kFirstPageRecord;
    state.currentPage = 1;
    showPage(state);
}

void shutDown(ViewerState& state) {
    clearScreen(state.console);
    closeSubjectFile(state);
    closeConsole(state.console);
}

RunResult runProgram(ViewerState& state, bool useTerminal) {
    if (!openConsole(state.console, useTerminal)) return {RunEnd::NoTerminal, kFaultStatus, 0};
    try {
        prepareConsole(state.console);
        state.subjectName = "AUTO";
        bool opened = openSubject(state);
        if (!opened) {
            showTitleScreen(state);
            opened = askSubjectName(state);
        }
        if (opened) runResponseLoop(state);
        shutDown(state);
        return {RunEnd::Normal, 0, 0};
    } catch (const ProgramStop& stop) {
        return endAfterStop(state, stop);
    }
}

void runProgram() {
    static ViewerState state;  // large; kept off the stack
    state.workingFolder = ".";
    RunResult result = runProgram(state, true);
    if (result.end == RunEnd::NoTerminal) {
        std::fputs("quorin: needs a terminal on standard input and output\n", stderr);
    } else if (result.end == RunEnd::Signal) {
        // The console is given back; now let the signal end the process so the parent sees it.
        std::signal(result.signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, result.signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(result.signalNumber);
    }
    std::exit(result.exitStatus);
}

}  // namespace quorin
