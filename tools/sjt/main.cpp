// sjt: the command line of the authoring and publishing tools. The work is done in src/authoring
// (the source language, dump and check) and src/publish (text, find, map, png, html).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/subject_file_name.h"
#include "sjt/command_line.h"
#include "sjt/publish_commands.h"
#include "authoring/input_file.h"
#include "authoring/output_file.h"
#include "authoring/source_guess.h"
#include "authoring/subject_check.h"
#include "authoring/subject_dump.h"
#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"

int htmlCommand(const std::vector<std::string>& args);  // html_command.cpp
namespace sjt {
int listCommand(const std::vector<std::string>& args);  // list_command.cpp
}

namespace {

using sjt::kFailed;
using sjt::kOk;
using sjt::kUsage;

const char* const kMainHelp =
    "usage: sjt COMMAND [ARGUMENTS]\n"
    "\n"
    "Makes and inspects Quorin subject files (NAME.SJT).\n"
    "\n"
    "commands:\n"
    "  build SOURCE -o NAME.SJT   compile a subject source into a subject file\n"
    "  dump NAME.SJT [-o SOURCE]  write the source form of a subject file\n"
    "  check NAME.SJT             report what would trouble a reader\n"
    "  text NAME.SJT [--page N] [-o FILE]    every page's screen as UTF-8 text\n"
    "  list [--json] PATH...                 each subject's name, title, pages, faults\n"
    "  find [-i] PATTERN PATH...             rows that match, as FILE:PAGE:ROW:text\n"
    "  map NAME.SJT [-o FILE.dot|FILE.svg]   the pages and their keys, for Graphviz\n"
    "  png NAME.SJT [--page N] -o FILE.png   a page as the PC showed it\n"
    "  html PATH... -o DIR                   a subject, or an archive, as a static web site\n"
    "\n"
    "'sjt COMMAND --help' tells more about each, 'sjt --version' the version. The\n"
    "formats are described in sjt(5), sjs(5) and docs/subject-format.md.\n";

const char* const kBuildHelp =
    "usage: sjt build SOURCE -o NAME.SJT [-v]\n"
    "\n"
    "Compiles SOURCE (UTF-8 text: a title and pages of rows, choices and settings) into\n"
    "the subject file NAME.SJT. Page 1 goes to record 10, the other pages follow in\n"
    "source order. Mistakes are reported on stderr as FILE:LINE:COLUMN: error: ...,\n"
    "and then nothing is written. Prints nothing on success unless -v is given.\n"
    "SOURCE '-' reads the source from standard input. A NAME.SJT the viewer could\n"
    "never open (not ending in .SJT, a name over 8 characters, characters that\n"
    "the viewer's subject prompt cannot take) is written with a warning saying why.\n";

const char* const kDumpHelp =
    "usage: sjt dump NAME.SJT [-o SOURCE]\n"
    "\n"
    "Writes the source form of NAME.SJT to stdout (or to SOURCE). Building it again\n"
    "gives a file that Quorin shows the same way. What an odd file holds that the\n"
    "source cannot say is reported on stderr as a warning.\n";

const char* const kCheckHelp =
    "usage: sjt check NAME.SJT\n"
    "\n"
    "Reports, one line each with the page, what would trouble a reader: choices and\n"
    "default pages leading nowhere, page 1 missing or not at record 10, pages nothing\n"
    "leads to, directory entries at records 0 or below, response positions that\n"
    "cannot be placed, pages that never end, duplicate page numbers and keys.\n"
    "Exits with status 1 when it finds an error, 0 when it finds only warnings or\n"
    "nothing. Given a subject source instead, it says so (build it first).\n";

int usage(const std::string& problem, const char* help) {
    std::cerr << "sjt: " << problem << "\n" << help;
    return kUsage;
}

// The input read within its bounds (input_file.h); a warning goes to stderr, an error too (nullopt).
std::optional<std::string> readInput(const std::string& path, bool source) {
    quorin::InputFile input = source ? quorin::readSourceInput(path) : quorin::readSubjectInput(path);
    if (!input.ok) {
        std::cerr << "sjt: " << input.error << "\n";
        return std::nullopt;
    }
    if (!input.warning.empty()) std::cerr << input.warning << "\n";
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
    std::cerr << "sjt: cannot write " << output << ": " << reason << "\n";
    return true;
}

// A report that did not reach its reader (a full disk behind a redirection) is a failure too.
bool flushedStandardOutput() {
    if (std::cout.flush()) return true;
    std::cerr << "sjt: cannot write the standard output: " << std::strerror(errno) << "\n";
    return false;
}

bool written(const quorin::OutputStatus& status) {
    if (!status.ok) std::cerr << "sjt: " << status.error << "\n";
    return status.ok;
}

bool isHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// Arguments after the command: one operand, "-o PATH", and the flags named in `flags`.
struct Arguments {
    std::string operand;
    std::string output;
    bool verbose = false;
    bool help = false;
    std::string problem;
};

Arguments parseArguments(const std::vector<std::string>& args, bool allowVerbose) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isHelp(arg)) {
            parsed.help = true;
        } else if (arg == "-o") {
            if (i + 1 == args.size()) {
                parsed.problem = "-o needs a file name";
                return parsed;
            }
            parsed.output = args[++i];
        } else if (arg == "-v" && allowVerbose) {
            parsed.verbose = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            parsed.problem = "unknown option " + arg;
            return parsed;
        } else if (parsed.operand.empty()) {
            parsed.operand = arg;
        } else {
            parsed.problem = "one file at a time: unexpected " + arg;
            return parsed;
        }
    }
    return parsed;
}

int build(const std::vector<std::string>& args) {
    Arguments a = parseArguments(args, true);
    if (a.help) return std::cout << kBuildHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kBuildHelp);
    if (a.operand.empty()) return usage("build needs a source file", kBuildHelp);
    if (a.output.empty()) return usage("build needs -o NAME.SJT", kBuildHelp);
    // "-" is the standard input, read within the same bounds as a named source.
    const bool fromStdin = a.operand == "-";
    const std::string input = fromStdin ? "/dev/stdin" : a.operand;
    if (outputRefused(input, a.output)) return kFailed;
    auto text = readInput(input, true);
    if (!text) return kFailed;
    quorin::CompiledSource compiled = quorin::buildSubject(*text);
    for (const quorin::SourceDiagnostic& d : compiled.diagnostics)
        std::cerr << quorin::formatDiagnostic(fromStdin ? "<stdin>" : a.operand, d) << "\n";
    if (!compiled.bytes) return kFailed;
    quorin::SubjectFileNameAdvice advice = quorin::adviseSubjectFileName(a.output);
    if (!advice.problems.empty()) std::cerr << quorin::subjectFileNameWarning(a.output, advice) << "\n";
    if (!written(quorin::writeFileSafely(a.output, *compiled.bytes))) return kFailed;
    if (a.verbose)
        std::cout << a.output << ": " << compiled.bytes->size() / quorin::kRecordSize << " records, "
                  << compiled.bytes->size() << " bytes\n";
    return kOk;
}

int dump(const std::vector<std::string>& args) {
    Arguments a = parseArguments(args, false);
    if (a.help) return std::cout << kDumpHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kDumpHelp);
    if (a.operand.empty()) return usage("dump needs a subject file", kDumpHelp);
    if (!a.output.empty() && outputRefused(a.operand, a.output)) return kFailed;
    auto bytes = readInput(a.operand, false);
    if (!bytes) return kFailed;
    quorin::SubjectDump result = quorin::dumpSubject(*bytes);
    for (const std::string& warning : result.warnings) std::cerr << a.operand << ": warning: " << warning << "\n";
    if (a.output.empty()) {
        std::cout << result.text;
        return flushedStandardOutput() ? kOk : kFailed;
    }
    return written(quorin::writeFileSafely(a.output, result.text)) ? kOk : kFailed;
}

int check(const std::vector<std::string>& args) {
    Arguments a = parseArguments(args, false);
    if (a.help) return std::cout << kCheckHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kCheckHelp);
    if (!a.output.empty()) return usage("check writes no file", kCheckHelp);
    if (a.operand.empty()) return usage("check needs a subject file", kCheckHelp);
    auto bytes = readInput(a.operand, false);
    if (!bytes) return kFailed;
    if (quorin::looksLikeSubjectSource(*bytes)) {
        std::cerr << "sjt: " << a.operand << " is a subject source, not a subject file; build it first:\n"
                  << "  sjt build " << a.operand << " -o NAME.SJT && sjt check NAME.SJT\n";
        return kFailed;
    }
    bool error = false;
    for (const quorin::CheckFinding& finding : quorin::checkSubject(*bytes)) {
        std::cout << quorin::formatFinding(a.operand, finding) << "\n";
        error = error || finding.severity == quorin::Severity::Error;
    }
    if (!flushedStandardOutput()) return kFailed;
    return error ? kFailed : kOk;
}

}  // namespace

int runSjt(std::vector<std::string> args) {
    if (args.empty()) return usage("no command given", kMainHelp);
    std::string command = args.front();
    args.erase(args.begin());
    if (isHelp(command) || command == "help") return std::cout << kMainHelp, kOk;
    if (command == "text") return sjt::textCommand(args);
    if (command == "find") return sjt::findCommand(args);
    if (command == "map") return sjt::mapCommand(args);
    if (command == "png") return sjt::pngCommand(args);
    if (command == "--version") return std::cout << "sjt (Quorin) " QUORIN_VERSION "\n", kOk;
    if (command == "build") return build(args);
    if (command == "dump") return dump(args);
    if (command == "check") return check(args);
    if (command == "html") return htmlCommand(args);
    if (command == "list") return sjt::listCommand(args);
    return usage("unknown command " + command, kMainHelp);
}

#ifndef SJT_IN_PROCESS
int main(int argc, char** argv) {
    // Whatever goes wrong ends in one line and status 1, never an abort: outputs are only ever
    // renamed into place once whole, so stopping here leaves every file as it was.
    try {
        return runSjt(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::cerr << "sjt: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "sjt: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "sjt: an unexpected failure\n";
    }
    return kFailed;
}
#endif
