// sjt: the command line of the authoring and publishing tools. The commands and their options are in
// one table (commands.cpp); the work is done in src/authoring (the source language, dump and check)
// and src/publish (text, find, map, png, html). This file holds build, dump and check.
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/subject_file_name.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/shown_name.h"
#include "authoring/source_build.h"
#include "authoring/source_guess.h"
#include "authoring/subject_check.h"
#include "authoring/subject_dump.h"
#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"
#include "files/temporaries.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"

namespace sjt {

namespace {

// The input read within its bounds (input_file.h); a warning goes to stderr, an error too (nullopt).
std::optional<std::string> readInput(const std::string& path, bool source) {
    quorin::InputFile input = source ? quorin::readSourceInput(path) : quorin::readSubjectInput(path);
    if (!input.status.ok) {
        reportError(input.status.error);
        return std::nullopt;
    }
    if (!input.warning.empty()) reportLine(input.warning);
    return std::move(input.bytes);
}

// An output that is the input itself (through any link, or a second name of it) or a folder is
// refused before anything is read or written.
bool outputRefused(const std::string& input, const std::string& output) {
    std::string reason;
    std::error_code ignored;
    if (quorin::sameFile(input, output))
        reason = "it is the same file as the input " + input;
    else if (std::filesystem::is_directory(output, ignored))
        reason = "it is a folder";
    if (reason.empty()) return false;
    reportError("cannot write " + output + ": " + reason);
    return true;
}

bool written(const quorin::Status& status) {
    if (!status.ok) reportError(status.error);
    return status.ok;
}

}  // namespace

int buildCommand(const ParsedCommand& command) {
    const std::string& source = command.operands.front();
    const std::string output = command.value("output");
    // "-" is the standard input, read within the same bounds as a named source.
    const bool fromStdin = source == "-";
    const std::string input = fromStdin ? "/dev/stdin" : source;
    if (outputRefused(input, output)) return kFailed;
    auto text = readInput(input, true);
    if (!text) return kFailed;
    const quorin::SubjectFileNameAdvice advice = quorin::adviseSubjectFileName(output);
    const quorin::SourceBuild build = quorin::buildSourceInto(fromStdin ? "<stdin>" : source, *text, output);
    for (const std::string& diagnostic : build.diagnostics) reportLine(diagnostic);
    if (!build.writeError.empty()) reportError(build.writeError);
    if (!build.written) return kFailed;
    if (!advice.problems.empty()) reportLine(quorin::subjectFileNameWarning(output, advice));
    if (command.has("verbose"))
        std::cout << quorin::shownName(output) << ": " << build.bytes / quorin::kRecordSize << " records, " << build.bytes
                  << " bytes\n";
    return kOk;
}

int dumpCommand(const ParsedCommand& command) {
    const std::string& subject = command.operands.front();
    const std::string output = command.value("output");
    if (!output.empty() && outputRefused(subject, output)) return kFailed;
    auto bytes = readInput(subject, false);
    if (!bytes) return kFailed;
    quorin::SubjectDump result = quorin::dumpSubject(*bytes);
    if (!result.error.empty()) {
        reportError("cannot dump " + subject + ": " + result.error);
        return kFailed;
    }
    for (const std::string& warning : result.warnings) reportLine(subject + ": warning: " + warning);
    if (output.empty()) {
        std::cout << result.text;
        return flushedStandardOutput() ? kOk : kFailed;
    }
    return written(quorin::writeFileSafely(output, result.text)) ? kOk : kFailed;
}

int checkCommand(const ParsedCommand& command) {
    const std::string& subject = command.operands.front();
    auto bytes = readInput(subject, false);
    if (!bytes) return kFailed;
    if (quorin::looksLikeSubjectSource(*bytes)) {
        reportError(subject + " is a subject source, not a subject file; build it first:");
        reportLine("  sjt build " + quorin::commandWord(subject) + " -o NAME.SJT && sjt check NAME.SJT");
        return kFailed;
    }
    bool error = false;
    for (const quorin::CheckFinding& finding : quorin::checkSubject(*bytes)) {
        std::cout << quorin::formatFinding(subject, finding) << "\n";
        error = error || finding.severity == quorin::Severity::Error;
    }
    if (!flushedStandardOutput()) return kFailed;
    return error ? kFailed : kOk;
}

}  // namespace sjt

#ifndef SJT_IN_PROCESS
int main(int argc, char** argv) {
    quorin::removeTemporariesOnSignals();  // a signal never leaves a half-written output behind
    // Whatever goes wrong ends in one line and status 1, never an abort: outputs are only ever
    // renamed into place once whole, so stopping here leaves every file as it was.
    try {
        return runSjt(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        sjt::reportError("out of memory");
    } catch (const std::exception& e) {
        sjt::reportError(e.what());
    } catch (...) {
        sjt::reportError("an unexpected failure");
    }
    return sjt::kFailed;
}
#endif
