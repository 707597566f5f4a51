// The sjt commands that publish a subject: text, find, map and png. The work is in src/publish.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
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
#include "files/shown_name.h"

namespace sjt {

namespace {

std::optional<std::int16_t> pageNumber(const std::string& text) {
    const std::optional<long long> value = wholeNumber(text, -32768, 32767);
    if (!value || *value == 0) return std::nullopt;  // 0 is no page's number
    return static_cast<std::int16_t>(*value);
}

// What text, map and png take: one subject, an output, and for text and png a page.
struct PublishArguments {
    std::string subject;
    std::string output;
    // Empty means that no page was asked for; a malformed page number never gets this far.
    std::optional<std::int16_t> page;
};

// The arguments, or nullopt when --page is not a page number (said, with kUsage in `status`).
std::optional<PublishArguments> publishArguments(const ParsedCommand& command, int& status) {
    // front() needs at least one operand, so a command without one must be turned away before this
    // is called.
    PublishArguments a{command.operands.front(), command.value("output"), std::nullopt};
    if (command.has("page")) {
        a.page = pageNumber(command.value("page"));
        if (!a.page) {
            // `status` is written only on this path; callers return it only when they get nullopt.
            status = usageError(command, "--page takes a page number, -32768 to 32767 but not 0");
            return std::nullopt;
        }
    }
    return a;
}

// An output that would replace the subject being read is refused before anything is read.
bool outputIsTheSubject(const PublishArguments& a) {
    // An empty output means that no file was named, so there is nothing to compare.
    if (a.output.empty() || !quorin::sameFile(a.output, a.subject)) return false;
    reportError("will not write " + a.output + ": it is the subject file being read");
    return true;
}

bool open(const std::string& path, quorin::PublishedSubject& subject) {
    std::string error = quorin::openPublished(path, {}, subject).error;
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
    // The sign has to be tested before the cast below, which would turn a negative "not found"
    // into a huge index.
    if (index < 0) {
        reportError(subject.path + " has no page " + std::to_string(*page) + " in its directory");
        return std::nullopt;
    }
    return std::vector<std::size_t>{static_cast<std::size_t>(index)};
}

// This only reports: the page is still published and the exit status does not change.
void warnIfStopped(const std::string& path, const quorin::PageScreen& page) {
    if (page.stopped)
        reportError(path + ": page " + std::to_string(page.page.number) + ": the viewer stops with \"" + page.stopNotice +
                    "\"");
}

int writeOutput(const std::string& path, const std::string& bytes) {
    quorin::Status status = quorin::writeFileSafely(path, bytes);
    if (status.ok) return kOk;
    reportError(status.error);
    return kFailed;
}

int flushStandardOutput() { return flushedStandardOutput() ? kOk : kFailed; }

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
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
    // The file is written in one call after all the pages are rendered, while standard output has
    // already received them and only needs its flush checked.
    return a.output.empty() ? flushStandardOutput() : writeOutput(a.output, text);
}

namespace {

// grep's colours (its GREP_COLORS defaults): file names, numbers, separators, what matched.
constexpr const char* kFileColour = "35";
constexpr const char* kNumberColour = "32";
constexpr const char* kSeparatorColour = "36";
constexpr const char* kMatchColour = "01;31";

std::string coloured(const char* colour, std::string_view text, bool on) {
    if (!on) return std::string(text);
    return std::string("\x1b[") + colour + "m\x1b[K" + std::string(text) + "\x1b[m\x1b[K";
}

// A row found, as formatMatch gives it, with grep's colours when `on`, its matches marked unless the
// rows are the ones that do not match.
std::string shownMatch(const std::string& file, const quorin::RowMatch& match, const quorin::RowPattern& pattern,
                       bool on, bool inverted) {
    if (!on) return quorin::formatMatch(file, match);
    const std::string separator = coloured(kSeparatorColour, ":", true);
    std::string line = coloured(kFileColour, quorin::shownName(file), true) + separator;
    if (match.row == 0)
        line += coloured(kNumberColour, "title", true) + separator;
    else
        line += coloured(kNumberColour, std::to_string(match.page), true) + separator +
                coloured(kNumberColour, std::to_string(match.row), true) + separator;
    std::size_t at = 0;
    if (!inverted)
        for (const auto& [first, last] : quorin::matchedParts(pattern, match.text)) {
            line += match.text.substr(at, first - at) + coloured(kMatchColour, match.text.substr(first, last - first), true);
            at = last;
        }
    return line + match.text.substr(at);
}

// --color's WHEN: true to mark, false not to, nullopt when it is none of grep's three words. auto
// marks on a terminal that can show colours, as grep does.
std::optional<bool> colourWanted(const ParsedCommand& command) {
    if (!command.has("color")) return false;
    const std::string when = command.value("color");
    if (when == "never") return false;
    if (when == "always") return true;
    if (when.empty() || when == "auto") {
        const char* term = std::getenv("TERM");
        return ::isatty(STDOUT_FILENO) && term && std::string_view(term) != "dumb";
    }
    return std::nullopt;
}

}  // namespace

int findCommand(const ParsedCommand& command) {
    // The patterns: each -e, or else the first operand; several are alternatives, as lines of one.
    std::string patternText;
    std::vector<std::string> files = command.operands;
    if (command.has("regexp")) {
        bool first = true;
        for (const auto& [option, value] : command.options)
            if (option->name == std::string_view("regexp")) {
                patternText += (first ? "" : "\n") + value;
                first = false;
            }
    } else {
        patternText = files.front();
        files.erase(files.begin());
    }
    const std::optional<bool> colour = colourWanted(command);
    if (!colour) return usageError(command, "--color takes never, always or auto, not " + command.value("color"));
    quorin::RowSelection selection;
    selection.invert = command.has("invert-match");
    if (command.has("max-count")) {
        const std::string text = command.value("max-count");
        const std::optional<long long> most = wholeNumber(text, 0, std::numeric_limits<long long>::max());
        if (!most) return usageError(command, "-m takes a number of rows, 0 or more, not " + text);
        selection.most = static_cast<std::size_t>(*most);
    }
    quorin::RowPattern pattern;
    const quorin::RowPatternOptions patternOptions{.ignoreCase = command.has("ignore-case"),
                                                   .wholeWords = command.has("word-regexp"),
                                                   .wholeRows = command.has("line-regexp"),
                                                   .marks = *colour};
    if (const quorin::Status compiled = quorin::compileRowPattern(patternText, patternOptions, pattern); !compiled.ok) {
        reportError("bad pattern: " + compiled.error);
        return kUsage;
    }

    // What is printed: nothing (-q, which ends at the first row), the files with or without a row
    // (-l, -L), each file's count (-c), or the rows. Only whether a file has a row matters to the
    // first three but -c, so they stop at its first.
    const bool quiet = command.has("quiet");
    const bool withRow = command.has("files-with-matches");
    const bool withoutRow = command.has("files-without-match");
    const bool count = command.has("count");
    if (quiet || ((withRow || withoutRow) && !count)) selection.most = std::min<std::size_t>(selection.most, 1);
    const bool messages = !command.has("no-messages");

    bool chosen = false;  // a row selected, or with -L a file listed
    // Folders are read through for their subject files, as grep -r reads them.
    const quorin::SubjectCollection collection = quorin::collectSubjects(files, quorin::CollectOrder::Arguments);
    bool failed = !collection.problems.empty();
    if (messages) {
        for (const std::string& unread : collection.problems) reportError(unread);
        for (const std::string& warning : collection.warnings) reportLine(warning);
    }
    for (const quorin::CollectedSubject& found : collection.subjects) {
        const std::string& file = found.path;
        quorin::PublishedSubject subject;
        const std::string error = quorin::openPublished(file, {}, subject).error;
        if (messages && !subject.inputWarning.empty()) reportLine(subject.inputWarning);
        if (!error.empty()) {
            if (messages) reportError(error);
            failed = true;
            continue;
        }
        const std::vector<quorin::RowMatch> rows = quorin::findInSubject(subject, pattern, selection);
        if (quiet) {
            if (rows.empty()) continue;
            chosen = true;
            break;
        }
        if (withoutRow && !count) {
            if (rows.empty()) std::cout << coloured(kFileColour, quorin::shownName(file), *colour) << '\n';
            chosen = chosen || rows.empty();
            continue;
        }
        chosen = chosen || !rows.empty();
        if (withRow && !count) {
            if (!rows.empty()) std::cout << coloured(kFileColour, quorin::shownName(file), *colour) << '\n';
        } else if (count) {
            std::cout << coloured(kFileColour, quorin::shownName(file), *colour)
                      << coloured(kSeparatorColour, ":", *colour) << rows.size() << '\n';
        } else {
            for (const quorin::RowMatch& row : rows)
                std::cout << shownMatch(file, row, pattern, *colour, selection.invert) << '\n';
        }
    }
    if (flushStandardOutput() != kOk) failed = true;
    if (quiet && chosen) return kOk;
    if (failed) return kUsage;
    return chosen ? kOk : kFailed;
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
    if (const quorin::Status drawn = quorin::drawMap(map, how, svg); !drawn.ok) {
        reportError("cannot draw " + a.output + ": " + drawn.error);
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
    if (const quorin::Status available = quorin::picturesAvailable(); !available.ok) {
        reportError("cannot draw " + a.output + ": " + available.error);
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
    if (const quorin::Status drawn = quorin::pagePicture(page.screen, png); !drawn.ok) {
        reportError("cannot draw " + a.output + ": " + drawn.error);
        return kFailed;
    }
    return writeOutput(a.output, png);
}

}  // namespace sjt
