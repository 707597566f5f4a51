// How the run stops early. A fault, the halt, the break stop and the other ends are raised where they
// happen as a ProgramStop and reach exactly one place: the program driver, which writes the notice,
// closes the subject file, gives the console back and picks the exit status.
#pragma once

#include <string>

namespace quorin {

enum class Fault {
    BadRecordNumber,
    IllegalFunctionCall,
    DiskNotReady,
    DiskMediaError,
};

// The exact text shown for a fault.
const char* faultText(Fault fault);

enum class StopKind {
    Fault,        // notice = the fault text
    Halt,         // page 1 missing; notice says which key halted
    Break,        // a beep met a pending break request; "*Break*" is already on screen
    Signal,       // a signal from outside that ends the process (SIGTERM, say); signalNumber says which
    ScriptEnded,  // headless only: the scripted keys ran out while the program waited for one
    Watched,      // sjt preview: the descriptor the key wait also watches (Terminal::watchFd) woke it
};

struct ProgramStop {
    StopKind kind;
    std::string notice;
    int signalNumber = 0;
};

[[noreturn]] void raiseFault(Fault fault);
[[noreturn]] void raiseHalt(const std::string& notice);

}  // namespace quorin
