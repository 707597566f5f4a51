// sjt list PATH...: one line per subject of the files and folders given (src/publish/subject_summary).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "files/shown_name.h"
#include "publish/web_text.h"
#include "publish/html_screen.h"
#include "publish/subject_collection.h"
#include "publish/subject_summary.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"

namespace sjt {

namespace {

// Only exactly 1 takes the singular, so a count of zero reads "0 pages".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string faultCounts(const std::vector<quorin::CheckFinding>& faults) {
    std::size_t errors = 0;
    // Every finding that is not an Error counts as a warning, so three findings with one Error
    // among them give "1 error, 2 warnings".
    for (const quorin::CheckFinding& f : faults) errors += f.severity == quorin::Severity::Error ? 1 : 0;
    const std::size_t warnings = faults.size() - errors;
    // This test has to come first: an empty list also has no warnings, and the next line would
    // give "0 errors".
    if (faults.empty()) return "no faults";
    if (warnings == 0) return counted(errors, "error", "errors");
    if (errors == 0) return counted(warnings, "warning", "warnings");
    return counted(errors, "error", "errors") + ", " + counted(warnings, "warning", "warnings");
}

// The file's name as every message shows one (as sjt find shows it): a terminal acts on none of it.
std::string textLine(const std::string& file, const quorin::SubjectSummary& s) {
    return quorin::shownName(file) + ": " + s.name + ", \"" + s.title + "\", " + counted(s.pages, "page", "pages") + ", " +
           counted(s.records, "record", "records") + ", " + faultCounts(s.faults);
}

// A JSON string holds well-formed UTF-8 only.
std::string jsonText(const std::string& text) { return quorin::jsonString(quorin::withReplacementCharacters(text)); }

// Takes the bytes three at a time as one 24-bit group and writes each group as four digits of 6
// bits; empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        // A short last group is filled with zero bytes, so the shifts below always work on 24
        // bits. The cast keeps a byte of 0x80 or more from being sign-extended over the bytes
        // before it.
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // A group of `count` bytes fills count + 1 digits and the rest are '='. The single byte
        // "M" (0x4D) makes the group 0x4D0000, whose digits 19 and 16 give "TQ==".
        for (std::size_t j = 0; j < 4; ++j) out += j <= count ? kDigits[(group >> (18 - 6 * j)) & 63] : '=';
    }
    return out;
}

// "file" is the name as UTF-8, a byte that is no part of a character as U+FFFD; a name that needed
// that has its exact bytes beside it, in base64, as "file_base64".
std::string jsonObject(const std::string& file, const quorin::SubjectSummary& s) {
    std::string faults;
    for (const quorin::CheckFinding& f : s.faults) {
        if (!faults.empty()) faults += ",";
        // A finding marked kTitleFinding has null for its page instead of a number.
        faults += "{\"page\":" + (f.page == quorin::kTitleFinding ? std::string("null") : std::to_string(f.page)) +
                  ",\"severity\":\"" + (f.severity == quorin::Severity::Error ? "error" : "warning") +
                  "\",\"message\":" + jsonText(f.message) + "}";
    }
    const std::string exact =
        quorin::withReplacementCharacters(file) == file ? "" : ",\"file_base64\":\"" + base64(file) + "\"";
    return "{\"file\":" + jsonText(file) + exact + ",\"name\":" + jsonText(s.name) + ",\"title\":" + jsonText(s.title) +
           ",\"pages\":" + std::to_string(s.pages) +
           ",\"records\":" + std::to_string(s.records) + ",\"faults\":[" + faults + "]}";
}

}  // namespace

// A subject's faults are part of its listing and do not change the exit status; only unread input
// or a failed flush does.
int listCommand(const ParsedCommand& command) {
    const bool json = command.has("json");
    const quorin::SubjectCollection collection = quorin::collectSubjects(command.operands);
    // Set by a path that could not be collected or a subject that could not be summarized: the
    // others are still listed, but the command ends with kFailed.
    bool skipped = !collection.problems.empty();
    for (const std::string& problem : collection.problems) reportError(problem);
    for (const std::string& warning : collection.warnings) reportLine(warning);
    if (json) std::cout << "[";
    bool first = true;
    for (const quorin::CollectedSubject& subject : collection.subjects) {
        const quorin::SubjectSummary summary = quorin::summarizeSubject(subject.path);
        if (!summary.warning.empty()) reportLine(summary.warning);
        if (!summary.error.empty()) {
            reportError(summary.error + "; skipped");
            skipped = true;
            // Leaves before `first` is cleared, so a skipped subject adds no stray comma to the
            // JSON array.
            continue;
        }
        if (json) std::cout << (first ? "\n" : ",\n") << jsonObject(subject.path, summary);
        else std::cout << textLine(subject.path, summary) << "\n";
        first = false;
    }
    // With nothing listed the array closes as "[]"; otherwise the bracket goes on its own line
    // after the last object.
    if (json) std::cout << (first ? "]\n" : "\n]\n");
    if (!flushedStandardOutput()) return kFailed;
    return skipped ? kFailed : kOk;
}

}  // namespace sjt
