// The sjt commands that publish a subject: text, find, map and png. The work is in src/publish.
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <optional>

#include "publish/page_find.h"
#include "publish/page_map.h"
#include "publish/page_picture.h"
#include "publish/page_screens.h"
#include "publish/page_text.h"
#include "publish/subject_collection.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"
#include "files/output_file.h"

namespace sjt {

namespace {

std::optional<std::int16_t> pageNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// What text, map and png take: one subject, an output, and for text and png a page.
struct PublishArguments {
    std::string subject;
    std::string output;
    std::optional<std::int16_t> page;
};

// The arguments, or nullopt when --page is not a page number (said, with kUsage in `status`).
std::optional<PublishArguments> publishArguments(const ParsedCommand& command, int& status) {
    PublishArguments a{command.operands.front(), command.value("output"), std::nullopt};
    if (command.has("page")) {
        a.page = pageNumber(command.value("page"));
        if (!a.page) {
            status = usageError(command, "--page takes a page number, -32768 to 32767 but not 0");
            return std::nullopt;
        }
    }
    return a;
}

// An output that would replace the subject being read is refused before anything is read.
bool outputIsTheSubject(const PublishArguments& a) {
    if (a.output.empty() || !quorin::sameFile(a.output, a.subject)) return false;
    reportError("will not write " + a.output + ": it is the subject file being read");
    return true;
}

bool open(const std::string& path, quorin::PublishedSubject& subject) {
    std::string error = quorin::openPublished(path, {}, subject);
    if (!subject.inputWarning.empty()) reportLine(subject.inputWarning);
    if (error.empty()) return true;
    reportError(error);
    return false;
}

// The pages a command gives: all of them, or the one a lookup of `page` shows.
std::optional<std::vector<std::size_t>> selectedPages(const quorin::PublishedSubject& subject,
                                                      std::optional<std::int16_t> page) {
    if (!page) return quorin::exportedPages(subject);
    long index = quorin::pageIndex(subject, *page);
    if (index < 0) {
        reportError(subject.path + " has no page " + std::to_string(*page) + " in its directory");
        return std::nullopt;
    }
    return std::vector<std::size_t>{static_cast<std::size_t>(index)};
}

void warnIfStopped(const std::string& path, const quorin::PageScreen& page) {
    if (page.stopped)
        reportError(path + ": page " + std::to_string(page.page.number) + ": the viewer stops with \"" + page.stopNotice +
                    "\"");
}

int writeOutput(const std::string& path, const std::string& bytes) {
    quorin::OutputStatus status = quorin::writeFileSafely(path, bytes);
    if (status.ok) return kOk;
    reportError(status.error);
    return kFailed;
}

int flushStandardOutput() { return flushedStandardOutput() ? kOk : kFailed; }

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int textCommand(const ParsedCommand& command) {
    int status = kOk;
    const std::optional<PublishArguments> given = publishArguments(command, status);
    if (!given) return status;
    const PublishArguments& a = *given;
    if (outputIsTheSubject(a)) return kFailed;
    quorin::PublishedSubject subject;
    if (!open(a.subject, subject)) return kFailed;
    auto pages = selectedPages(subject, a.page);
    if (!pages) return kFailed;

    std::string text;  // only when it goes to a file: standard output takes each page as it comes
    for (std::size_t index : *pages) {
        quorin::PageScreen page = quorin::pageScreen(subject, index);
        warnIfStopped(a.subject, page);
        if (a.output.empty())
            std::cout << quorin::pageText(page);
        else
            text += quorin::pageText(page);
    }
    return a.output.empty() ? flushStandardOutput() : writeOutput(a.output, text);
}

int findCommand(const ParsedCommand& command) {
    const std::string& patternText = command.operands.front();
    const std::vector<std::string> files(command.operands.begin() + 1, command.operands.end());
    quorin::RowPattern pattern;
    if (std::string problem = quorin::compileRowPattern(patternText, command.has("ignore-case"), pattern);
        !problem.empty()) {
        reportError("bad pattern: " + problem);
        return kUsage;
    }

    bool matched = false;
    // Folders are read through for their subject files, as grep -r reads them.
    const quorin::SubjectCollection collection = quorin::collectSubjects(files, quorin::CollectOrder::Arguments);
    bool failed = !collection.problems.empty();
    for (const std::string& unread : collection.problems) reportError(unread);
    for (const quorin::CollectedSubject& found : collection.subjects) {
        const std::string& file = found.path;
        quorin::PublishedSubject subject;
        if (!open(file, subject)) {
            failed = true;
            continue;
        }
        for (const quorin::RowMatch& match : quorin::findInSubject(subject, pattern)) {
            std::cout << quorin::formatMatch(file, match) << '\n';
            matched = true;
        }
    }
    if (flushStandardOutput() != kOk) failed = true;
    if (failed) return kUsage;
    return matched ? kOk : kFailed;
}

int mapCommand(const ParsedCommand& command) {
    int status = kOk;
    const std::optional<PublishArguments> given = publishArguments(command, status);
    if (!given) return status;
    const PublishArguments& a = *given;
    if (outputIsTheSubject(a)) return kFailed;
    const bool picture = endsWith(a.output, ".svg");
    if (!a.output.empty() && !picture && !endsWith(a.output, ".dot") && !endsWith(a.output, ".gv"))
        return usageError(command, "map writes FILE.dot (or .gv) or FILE.svg, not " + a.output);
    quorin::PublishedSubject subject;
    if (!open(a.subject, subject)) return kFailed;

    quorin::SubjectMap map = quorin::buildMap(subject);
    for (const quorin::MapNode& node : map.nodes)
        if (!node.stopNotice.empty())
            reportError(a.subject + ": page " + std::to_string(node.number) + ": the viewer stops with \"" +
                        node.stopNotice + "\"");
    if (!picture) {
        std::string dot = quorin::mapDot(map);
        if (a.output.empty()) return std::cout << dot, flushStandardOutput();
        return writeOutput(a.output, dot);
    }
    quorin::MapDrawing how;
    how.sayProgress = ::isatty(2);
    std::string svg;
    if (std::string error = quorin::drawMap(map, how, svg); !error.empty()) {
        reportError("cannot draw " + a.output + ": " + error);
        return kFailed;
    }
    return writeOutput(a.output, svg);
}

int pngCommand(const ParsedCommand& command) {
    int status = kOk;
    const std::optional<PublishArguments> given = publishArguments(command, status);
    if (!given) return status;
    const PublishArguments& a = *given;
    if (outputIsTheSubject(a)) return kFailed;
    if (const std::string unavailable = quorin::picturesUnavailable(); !unavailable.empty()) {
        reportError("cannot draw " + a.output + ": " + unavailable);
        return kFailed;
    }
    quorin::PublishedSubject subject;
    if (!open(a.subject, subject)) return kFailed;
    std::size_t index = 0;  // the opening
    if (a.page) {
        auto pages = selectedPages(subject, a.page);
        if (!pages) return kFailed;
        index = pages->front();
    }
    quorin::PageScreen page = quorin::pageScreen(subject, index);
    warnIfStopped(a.subject, page);
    std::string png;
    std::string error;
    if (!quorin::pagePicture(page.screen, png, error)) {
        reportError("cannot draw " + a.output + ": " + error);
        return kFailed;
    }
    return writeOutput(a.output, png);
}

}  // namespace sjt
