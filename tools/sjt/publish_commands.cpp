#include "sjt/publish_commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "publish/page_map.h"
#include "publish/page_picture.h"
#include "publish/page_screens.h"
#include "publish/page_text.h"
#include "publish/subject_collection.h"
#include "sjt/command_line.h"
#include "authoring/output_file.h"

extern char** environ;

namespace sjt {

namespace {

const char* const kTextHelp =
    "usage: sjt text NAME.SJT [--page N] [-o FILE]\n"
    "\n"
    "Writes every page's screen as Quorin shows it, as UTF-8 text (code page 437 as\n"
    "its Unicode glyphs, trailing blanks left out): the opening first, then the pages\n"
    "in directory order, each introduced by a line '--- page N ---'. --page N gives\n"
    "the one page a lookup of N shows; -o FILE writes FILE instead of stdout. A page\n"
    "the viewer cannot draw is given as the viewer leaves it, its fault in its line,\n"
    "and named on stderr.\n";

const char* const kFindHelp =
    "usage: sjt find [-i] PATTERN PATH...\n"
    "\n"
    "Prints each screen row (1 to 25, header and key rows included) that the\n"
    "extended regular expression PATTERN (as grep -E) finds something in, as\n"
    "FILE:PAGE:ROW:text. A folder is read through for its NAME.SJT files, as grep -r\n"
    "reads one. -i ignores the case of ASCII letters; -- ends the options.\n"
    "Open the page in Quorin with F4 and PAGE. Exits with 0 when a row matched, 1\n"
    "when none did, 2 on an error (a bad pattern, a file that cannot be read).\n";

const char* const kMapHelp =
    "usage: sjt map NAME.SJT [-o FILE.dot|FILE.gv|FILE.svg]\n"
    "\n"
    "Writes the subject's pages and where their keys lead as Graphviz input: one box\n"
    "per page (its number and first row), an edge per choice labelled with its key,\n"
    "the default page dashed, the previous menu dotted; pages nothing leads to are\n"
    "shaded, pages that do not exist are red octagons, pages the viewer cannot draw\n"
    "are red. A name ending in .svg is drawn with Graphviz's dot (apt-get install\n"
    "graphviz).\n";

const char* const kPngHelp =
    "usage: sjt png NAME.SJT [--page N] -o FILE.png\n"
    "\n"
    "Draws a page's 25x80 screen with the IBM PC's 8x16 font and colours (640x400\n"
    "pixels, through libansilove, the cursor not drawn): the opening page, or with\n"
    "--page N the page a lookup of N shows.\n";

bool isHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

int usage(const std::string& problem, const char* help) {
    std::cerr << "sjt: " << problem << "\n" << help;
    return kUsage;
}

struct PublishArguments {
    std::string subject;
    std::string output;
    std::optional<std::int16_t> page;
    bool help = false;
    std::string problem;
};

std::optional<std::int16_t> pageNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

PublishArguments parse(const std::vector<std::string>& args, bool allowPage) {
    PublishArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool last = i + 1 == args.size();
        if (isHelp(arg)) {
            parsed.help = true;
        } else if (arg == "-o") {
            if (last) return parsed.problem = "-o needs a file name", parsed;
            parsed.output = args[++i];
        } else if (arg == "--page" && allowPage) {
            if (last) return parsed.problem = "--page needs a page number", parsed;
            parsed.page = pageNumber(args[++i]);
            if (!parsed.page) return parsed.problem = "--page takes a page number, -32768 to 32767 but not 0", parsed;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return parsed.problem = "unknown option " + arg, parsed;
        } else if (parsed.subject.empty()) {
            parsed.subject = arg;
        } else {
            return parsed.problem = "one file at a time: unexpected " + arg, parsed;
        }
    }
    return parsed;
}

// An output that would replace the subject being read is refused before anything is read.
bool outputIsTheSubject(const PublishArguments& a) {
    if (a.output.empty() || !quorin::sameFile(a.output, a.subject)) return false;
    std::cerr << "sjt: will not write " << a.output << ": it is the subject file being read\n";
    return true;
}

bool open(const std::string& path, quorin::PublishedSubject& subject) {
    std::string error = quorin::openPublished(path, {}, subject);
    if (error.empty()) return true;
    std::cerr << "sjt: " << error << "\n";
    return false;
}

// The pages a command gives: all of them, or the one a lookup of `page` shows.
std::optional<std::vector<std::size_t>> selectedPages(const quorin::PublishedSubject& subject,
                                                      std::optional<std::int16_t> page) {
    if (!page) return quorin::exportedPages(subject);
    long index = quorin::pageIndex(subject, *page);
    if (index < 0) {
        std::cerr << "sjt: " << subject.path << " has no page " << *page << " in its directory\n";
        return std::nullopt;
    }
    return std::vector<std::size_t>{static_cast<std::size_t>(index)};
}

void warnIfStopped(const std::string& path, const quorin::PageScreen& page) {
    if (page.stopped)
        std::cerr << "sjt: " << path << ": page " << page.page.number << ": the viewer stops with \""
                  << page.stopNotice << "\"\n";
}

int writeOutput(const std::string& path, const std::string& bytes) {
    quorin::OutputStatus status = quorin::writeFileSafely(path, bytes);
    if (status.ok) return kOk;
    std::cerr << "sjt: " << status.error << "\n";
    return kFailed;
}

int flushStandardOutput() {
    if (std::cout.flush()) return kOk;
    std::cerr << "sjt: cannot write standard output\n";
    return kFailed;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// dot -Tsvg over `input`, its picture in `svg`. The input goes through a temporary file so that
// neither side can block on a full pipe.
bool drawWithDot(const std::string& input, std::string& svg, std::string& error) {
    std::string name = (std::filesystem::temp_directory_path() / "sjt-map-XXXXXX").string();
    int in = ::mkstemp(name.data());
    if (in < 0) return error = std::string("cannot make a temporary file: ") + std::strerror(errno), false;
    ::unlink(name.c_str());
    bool written = ::write(in, input.data(), input.size()) == static_cast<ssize_t>(input.size()) &&
                   ::lseek(in, 0, SEEK_SET) == 0;
    int out[2] = {-1, -1};
    if (!written || ::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot hand the map to dot: ") + std::strerror(errno);
        ::close(in);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char dot[] = "dot";
    char format[] = "-Tsvg";
    char* argv[] = {dot, format, nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, "dot", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        error = spawned == ENOENT ? "Graphviz's dot is not installed; get it with: apt-get install graphviz"
                                  : std::string("cannot run dot: ") + std::strerror(spawned);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        svg.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return error = "Graphviz's dot is not installed; get it with: apt-get install graphviz", false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || svg.empty())
        return error = "dot could not draw the map", false;
    return true;
}

}  // namespace

int textCommand(const std::vector<std::string>& args) {
    PublishArguments a = parse(args, true);
    if (a.help) return std::cout << kTextHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kTextHelp);
    if (a.subject.empty()) return usage("text needs a subject file", kTextHelp);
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

int findCommand(const std::vector<std::string>& args) {
    bool ignoreCase = false;
    bool optionsEnd = false;
    std::optional<std::string> patternText;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnd && !patternText && arg.size() > 1 && arg[0] == '-') {
            if (isHelp(arg)) return std::cout << kFindHelp, kOk;
            if (arg == "-i") {
                ignoreCase = true;
            } else if (arg == "--") {
                optionsEnd = true;
            } else {
                return usage("unknown option " + arg, kFindHelp);
            }
        } else if (!patternText) {
            patternText = arg;
        } else {
            files.push_back(arg);
        }
    }
    if (!patternText) return usage("find needs a pattern", kFindHelp);
    if (files.empty()) return usage("find needs a subject file", kFindHelp);
    std::wregex pattern;
    std::string problem;
    if (!quorin::rowPattern(*patternText, ignoreCase, pattern, problem)) {
        std::cerr << "sjt: bad pattern " << *patternText << ": " << problem << "\n";
        return kUsage;
    }

    bool matched = false;
    // Folders are read through for their subject files, as grep -r reads them.
    const quorin::SubjectCollection collection = quorin::collectSubjects(files, quorin::CollectOrder::Arguments);
    bool failed = !collection.problems.empty();
    for (const std::string& unread : collection.problems) std::cerr << "sjt: " << unread << "\n";
    for (const quorin::CollectedSubject& found : collection.subjects) {
        const std::string& file = found.path;
        quorin::PublishedSubject subject;
        if (!open(file, subject)) {
            failed = true;
            continue;
        }
        for (std::size_t index : quorin::exportedPages(subject))
            for (const quorin::RowMatch& match : quorin::findRows(quorin::pageScreen(subject, index), pattern)) {
                std::cout << quorin::formatMatch(file, match) << '\n';
                matched = true;
            }
    }
    if (flushStandardOutput() != kOk) failed = true;
    if (failed) return kUsage;
    return matched ? kOk : kFailed;
}

int mapCommand(const std::vector<std::string>& args) {
    PublishArguments a = parse(args, false);
    if (a.help) return std::cout << kMapHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kMapHelp);
    if (a.subject.empty()) return usage("map needs a subject file", kMapHelp);
    if (outputIsTheSubject(a)) return kFailed;
    const bool picture = endsWith(a.output, ".svg");
    if (!a.output.empty() && !picture && !endsWith(a.output, ".dot") && !endsWith(a.output, ".gv"))
        return usage("map writes FILE.dot (or .gv) or FILE.svg, not " + a.output, kMapHelp);
    quorin::PublishedSubject subject;
    if (!open(a.subject, subject)) return kFailed;

    quorin::SubjectMap map = quorin::buildMap(subject);
    for (const quorin::MapNode& node : map.nodes)
        if (!node.stopNotice.empty())
            std::cerr << "sjt: " << a.subject << ": page " << node.number << ": the viewer stops with \""
                      << node.stopNotice << "\"\n";
    std::string dot = quorin::mapDot(map);
    if (a.output.empty()) return std::cout << dot, flushStandardOutput();
    if (!picture) return writeOutput(a.output, dot);
    std::string svg;
    std::string error;
    if (!drawWithDot(dot, svg, error)) {
        std::cerr << "sjt: cannot draw " << a.output << ": " << error << "\n";
        return kFailed;
    }
    return writeOutput(a.output, svg);
}

int pngCommand(const std::vector<std::string>& args) {
    PublishArguments a = parse(args, true);
    if (a.help) return std::cout << kPngHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kPngHelp);
    if (a.subject.empty()) return usage("png needs a subject file", kPngHelp);
    if (a.output.empty()) return usage("png needs -o FILE.png", kPngHelp);
    if (outputIsTheSubject(a)) return kFailed;
    if (!quorin::picturesAvailable()) {
        std::string png;
        std::string error;
        (void)quorin::pagePicture({}, png, error);
        std::cerr << "sjt: cannot draw " << a.output << ": " << error << "\n";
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
        std::cerr << "sjt: cannot draw " << a.output << ": " << error << "\n";
        return kFailed;
    }
    return writeOutput(a.output, png);
}

}  // namespace sjt
