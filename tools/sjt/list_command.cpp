// sjt list PATH...: one line per subject of the files and folders given (src/publish/subject_summary).
#include <iostream>
#include <string>
#include <vector>

#include "publish/html_screen.h"
#include "publish/subject_collection.h"
#include "publish/subject_summary.h"
#include "sjt/command_line.h"

namespace sjt {

namespace {

const char* const kListHelp =
    "usage: sjt list [--json] PATH...\n"
    "\n"
    "Lists the subjects of the files and folders given, folders read through for\n"
    "their NAME.SJT files: one line each with the file, the name and title Quorin\n"
    "shows, its pages and records, and how many errors and warnings 'sjt check'\n"
    "would report (which 'sjt check FILE' lists). --json writes a JSON array of\n"
    "objects (file, name, title, pages, records, faults: each with page, null for\n"
    "the title, severity and message) instead. A file that is not a subject file\n"
    "is named on stderr and skipped, and the status is then 1.\n";

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string faultCounts(const std::vector<quorin::CheckFinding>& faults) {
    std::size_t errors = 0;
    for (const quorin::CheckFinding& f : faults) errors += f.severity == quorin::Severity::Error ? 1 : 0;
    const std::size_t warnings = faults.size() - errors;
    if (faults.empty()) return "no faults";
    if (warnings == 0) return counted(errors, "error", "errors");
    if (errors == 0) return counted(warnings, "warning", "warnings");
    return counted(errors, "error", "errors") + ", " + counted(warnings, "warning", "warnings");
}

std::string textLine(const std::string& file, const quorin::SubjectSummary& s) {
    return file + ": " + s.name + ", \"" + s.title + "\", " + counted(s.pages, "page", "pages") + ", " +
           counted(s.records, "record", "records") + ", " + faultCounts(s.faults);
}

std::string jsonObject(const std::string& file, const quorin::SubjectSummary& s) {
    std::string faults;
    for (const quorin::CheckFinding& f : s.faults) {
        if (!faults.empty()) faults += ",";
        faults += "{\"page\":" + (f.page == quorin::kTitleFinding ? std::string("null") : std::to_string(f.page)) +
                  ",\"severity\":\"" + (f.severity == quorin::Severity::Error ? "error" : "warning") +
                  "\",\"message\":" + quorin::jsonString(f.message) + "}";
    }
    return "{\"file\":" + quorin::jsonString(file) + ",\"name\":" + quorin::jsonString(s.name) +
           ",\"title\":" + quorin::jsonString(s.title) + ",\"pages\":" + std::to_string(s.pages) +
           ",\"records\":" + std::to_string(s.records) + ",\"faults\":[" + faults + "]}";
}

}  // namespace

int listCommand(const std::vector<std::string>& args) {
    bool json = false;
    bool optionsEnd = false;
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h") return std::cout << kListHelp, kOk;
            if (arg == "--json") json = true;
            else if (arg == "--") optionsEnd = true;
            else return std::cerr << "sjt: unknown option " << arg << "\n" << kListHelp, kUsage;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) return std::cerr << "sjt: list needs a subject file or folder\n" << kListHelp, kUsage;

    const quorin::SubjectCollection collection = quorin::collectSubjects(paths);
    bool skipped = !collection.problems.empty();
    for (const std::string& problem : collection.problems) std::cerr << "sjt: " << problem << "\n";
    if (json) std::cout << "[";
    bool first = true;
    for (const quorin::CollectedSubject& subject : collection.subjects) {
        const quorin::SubjectSummary summary = quorin::summarizeSubject(subject.path);
        if (!summary.warning.empty()) std::cerr << summary.warning << "\n";
        if (!summary.error.empty()) {
            std::cerr << "sjt: " << summary.error << "; skipped\n";
            skipped = true;
            continue;
        }
        if (json) std::cout << (first ? "\n" : ",\n") << jsonObject(subject.path, summary);
        else std::cout << textLine(subject.path, summary) << "\n";
        first = false;
    }
    if (json) std::cout << (first ? "]\n" : "\n]\n");
    if (!std::cout.flush()) return std::cerr << "sjt: cannot write standard output\n", kFailed;
    return skipped ? kFailed : kOk;
}

}  // namespace sjt
