/*
 * Maps fault codes to fixed notices and ends a run by throwing a ProgramStop, with signalNumber
 * left at 0.
 */
#include "console/fault.h"

namespace quorin {

const char* faultText(Fault fault) {
    switch (fault) {
        case Fault::BadRecordNumber: return "Bad record number";
        case Fault::IllegalFunctionCall: return "Illegal function call";
        case Fault::DiskNotReady: return "Disk not Ready";
        case Fault::DiskMediaError: return "Disk Media Error";
    }
    // Reached only by a value outside the enumerators; flowing off the end would be undefined.
    return "Illegal function call";
}

void raiseFault(Fault fault) { throw ProgramStop{StopKind::Fault, faultText(fault)}; }

void raiseHalt(const std::string& notice) { throw ProgramStop{StopKind::Halt, notice}; }

}  // namespace quorin
