#include "app/program_driver.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/title_screen.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "subject/page_directory.h"
#include "subject/subject_file.h"
#include "viewer/navigator.h"
#include "viewer/page_view.h"

namespace quorin {

namespace {

constexpr int kFaultStatus = 1;
constexpr int kScriptEndedStatus = 3;

// The console given back even when drawing its last frame fails (memory may be short): then the
// terminal's modes come back without that frame.
void giveConsoleBack(ViewerState& state) {
    try {
        closeConsole(state.console);
    } catch (...) {
        releaseTerminal(state.console.terminal);
    }
}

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
        case StopKind::Watched:
            // sjt preview runs the next build of its subject on the same console.
            closeSubjectFile(state);
            return {RunEnd::Watched, 0, 0};
    }
    std::strncpy(result.notice, stop.notice.c_str(), sizeof result.notice - 1);
    closeSubjectFile(state);
    giveConsoleBack(state);
    return result;
}

// Anything else thrown: no notice on the screen (drawing may be what failed), the terminal given back;
// runProgram() prints the one line.
RunResult endAfterFailure(ViewerState& state, const char* what) {
    RunResult result{RunEnd::Failure, kFaultStatus, 0};
    std::strncpy(result.failure, what, sizeof result.failure - 1);
    closeSubjectFile(state);
    giveConsoleBack(state);
    return result;
}

// Inside a catch: whatever was thrown, turned into how the run ended.
RunResult endAfterThrow(ViewerState& state) {
    try {
        throw;
    } catch (const ProgramStop& stop) {
        return endAfterStop(state, stop);
    } catch (const std::exception& failure) {
        return endAfterFailure(state, failure.what());
    } catch (...) {
        return endAfterFailure(state, "an unknown exception");
    }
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
    // A subject that is missing or will not open is an answer, not a fault: false, with nothing left
    // open and nothing changed. Every later failure is a fault.
    if (!subjectExists(state, state.subjectName)) return false;
    if (!openSubjectFile(state, state.subjectName)) return false;
    showOpening(state);
    return true;
}

void showOpening(ViewerState& state, std::int16_t startPage) {
    state.currentRecord = 1;
    readRecord(state);
    state.subjectTitle.assign(title(state.subjectFile.buffer));
    clearPromptArea(state);
    loadDirectory(state);
    if (startPage != 1) {
        state.currentPage = startPage;
        lookupPage(state);
        if (state.lookupStatus == LookupStatus::Found) return showPage(state);
    }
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
    try {
        if (!openConsole(state.console, useTerminal)) return {RunEnd::NoTerminal, kFaultStatus, 0};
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
    } catch (...) {
        return endAfterThrow(state);
    }
}

RunResult browseSubjectAt(ViewerState& state, std::int16_t startPage) {
    try {
        if (!subjectExists(state, state.subjectName) || !openSubjectFile(state, state.subjectName))
            raiseFault(Fault::DiskNotReady);
        showOpening(state, startPage);
        runResponseLoop(state);
        shutDown(state);
        return {RunEnd::Normal, 0, 0};
    } catch (...) {
        return endAfterThrow(state);
    }
}

RunResult browseFromOpening(ViewerState& state, std::int16_t page) {
    try {
        if (!openConsole(state.console, true)) return {RunEnd::NoTerminal, kFaultStatus, 0};
        prepareConsole(state.console);
        showOpening(state);
        if (page != 0) {
            state.currentPage = page;
            goToCurrentPage(state);
        }
        runResponseLoop(state);
        shutDown(state);
        return {RunEnd::Normal, 0, 0};
    } catch (...) {
        return endAfterThrow(state);
    }
}

RunResult waitForQuitOrChange(ViewerState& state) {
    try {
        while (pollKey(state.console) != functionKey(10)) {
        }
        shutDown(state);
        return {RunEnd::Normal, 0, 0};
    } catch (...) {
        return endAfterThrow(state);
    }
}

int finishRun(const RunResult& result, const char* program) {
    if (result.end == RunEnd::NoTerminal) {
        std::fprintf(stderr, "%s: needs a terminal on standard input and output\n", program);
    } else if (result.end == RunEnd::Failure) {
        std::fprintf(stderr, "%s: stopped by an unexpected failure: %s\n", program, result.failure);
    } else if (result.end == RunEnd::Signal) {
        // The console is given back; now let the signal end the process so the parent sees it.
        std::signal(result.signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, result.signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(result.signalNumber);
    }
    return result.exitStatus;
}

void runProgram() {
    static ViewerState state;  // large; kept off the stack
    state.workingFolder = ".";
    std::exit(finishRun(runProgram(state, true), "quorin"));
}

}  // namespace quorin
