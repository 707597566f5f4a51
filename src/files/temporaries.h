// sjt's temporaries: the file or folder an output is written into before it is renamed into place,
// and what must end when sjt ends.
//
// A temporary is named TARGET.sjt-tmp-XXXXXX beside its target (FOLDER/.sjt-tmp-XXXXXX for an output
// that replaces a folder's files where they are), and its writer holds a lock on it (flock) for as
// long as it lives. A later run into the same place that finds one unlocked knows its writer is gone,
// however it ended (SIGKILL and power loss included), and removes it.
//
// Once removeTemporariesOnSignals has run, every signal whose default action ends the process first
// ends the child processes registered here (and waits for them), then removes the temporaries in
// progress, then takes its default action (the same status, a core where there would be one). The
// handler does only async-signal-safe work: every temporary's path is stored when it is made, and a
// folder temporary goes with directory reads, an unlink each and an rmdir for each folder in it. A
// process forked from this one without exec (sjt serve's builds) inherits the table, but acts only on
// what it made itself.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

#include "files/status.h"

namespace quorin {

inline constexpr const char* kTemporaryInfix = ".sjt-tmp-";

struct Temporary {
    std::string path;  // "" when there is none
    int fd = -1;       // the file, or the folder (opened as a directory); holds the lock
    bool folder = false;
    int slot = -1;     // where the signal handler finds it; -1 when it is not (or no longer) there
};

// `target` + ".sjt-tmp-XXXXXX", the last name cut so that it fits the longest name a file system
// takes. A target ending in '/' gives a temporary inside that folder: "site/" -> "site/.sjt-tmp-XXXXXX".
std::string temporaryPattern(const std::string& target);

// True for a name temporaryPattern gives for a target of the last name `base` ("" for a temporary
// inside a folder): "site.sjt-tmp-a1B2c3" for "site".
bool isTemporaryName(const std::string& name, const std::string& base);

// Makes a new temporary for `target` (a file of mode 0600, or an empty folder of mode 0700), locked
// and known to the signal handler. False with errno set when it cannot be made.
[[nodiscard]] bool makeTemporary(const std::string& target, bool folder, Temporary& made);

// A folder of the process's own in $TMPDIR (else /tmp), PREFIX-XXXXXX of mode 0700, for work that is
// not an output (sjt preview's subject, sjt serve's sites): locked and known to the signal handler as
// any temporary is, so a signal removes it and everything in it; removeTemporary removes it at the
// end. False with `error` naming the folder it was to be made in and the reason.
[[nodiscard]] Status makeWorkFolder(const std::string& prefix, Temporary& made);

// The signal handler no longer removes it (it has been renamed into place, or is about to be): the
// caller holds the signals (HeldSignals) across the rename and this. The descriptor stays open.
void unregisterTemporary(Temporary& temporary);

// Closes the descriptor (releasing the lock) and forgets the temporary, which stays where it is.
void closeTemporary(Temporary& temporary);

// Removes the temporary: the file, or the folder's files and then the folder. Then closes it.
void removeTemporary(Temporary& temporary);

// Removes the temporaries for `target` (as temporaryPattern names them) that no live writer holds:
// what a killed run left behind. Anything else, and any temporary still locked, is left alone.
void removeStaleTemporaries(const std::string& target);

// A child process that must not outlive sjt (Graphviz's dot, say): a fatal signal to sjt kills it
// (SIGKILL) before sjt ends. Forget it once it has been waited for. False when the table is full.
bool registerChildProcess(pid_t child);
void forgetChildProcess(pid_t child);

// Installs the handler for every signal whose default action ends the process, except those the
// process was started with ignored (nohup's SIGHUP, say), which stay ignored. Call once, early in main.
void removeTemporariesOnSignals();

// Holds back the signals the handler takes while it lives, for a step that must not be cut between
// two system calls (a rename and the registry's update). Signals that arrive meanwhile are taken when
// it ends.
struct HeldSignals {
    sigset_t previous{};
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace quorin
