#include "fuzz_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "app/viewer_state.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "sjt/command_line.h"
#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "authoring/source_guess.h"
#include "authoring/subject_check.h"
#include "authoring/subject_dump.h"
#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"
#include "files/temporaries.h"
#include "publish/page_find.h"
#include "publish/page_screens.h"

namespace quorin::fuzz {

namespace {

constexpr std::size_t kMostKeys = 4096;  // a longer script adds nothing but time

// The whole viewer, headless, on `folder` with the keys already in state.console.keys.
RunResult runHeadless(ViewerState& state, const std::string& folder) {
    state.workingFolder = folder;
    state.console.toneMilliseconds = 0;
    return runProgram(state, false);
}

// A fixture file, written plainly: it is rewritten at every execution and needs no care for safety.
bool putFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ok = n > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::string makeFuzzFolder() {
    namespace fs = std::filesystem;
    // Folders made here go when the process ends normally (a fuzzing run restarts processes often).
    struct Made {
        std::vector<std::string> folders;
        ~Made() {
            std::error_code ignored;
            for (const std::string& folder : folders) fs::remove_all(folder, ignored);
        }
    };
    static Made made;
    std::error_code ignored;
    const fs::path memory = "/dev/shm";
    const fs::path parent = fs::is_directory(memory, ignored) && ::access(memory.c_str(), W_OK) == 0
                                ? memory
                                : fs::temp_directory_path();
    std::string pattern = (parent / "quorin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    made.folders.push_back(pattern);
    return pattern;
}

RunResult runFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    for (const char* name : {"/AUTO.SJT", "/FUZZ.SJT", "/c/AUTO.SJT", "/c/FUZZ.SJT"}) ::unlink((folder + name).c_str());
    ::rmdir((folder + "/c").c_str());

    if (size < 3) return RunResult{};
    const std::uint8_t flags = data[0];
    std::size_t length = data[1] | (data[2] << 8);
    const std::size_t rest = size - 3;
    if (length > rest) length = rest;
    const std::string subject(reinterpret_cast<const char*>(data + 3), length);

    const std::string name = (flags & 1) ? "/FUZZ.SJT" : "/AUTO.SJT";
    if (!putFile(folder + name, subject)) return RunResult{};
    if (flags & 2) {
        ::mkdir((folder + "/c").c_str(), 0700);
        if (!putFile(folder + "/c" + name, subject)) return RunResult{};
    }

    ViewerState state;
    for (std::size_t i = 3 + length; i < size && state.console.keys.size() < kMostKeys; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            state.console.keys.push_back(std::string{'\0', static_cast<char>(data[i + 1])});
            ++i;
        } else {
            state.console.keys.push_back(std::string(1, static_cast<char>(data[i])));
        }
    }
    return runHeadless(state, folder);
}

namespace {

// What a viewer run shows: screen, attributes, cursor, how it ended, the beeps.
struct View {
    Screen screen;
    RunEnd end = RunEnd::Normal;
    int beeps = 0;
};

View viewOf(const std::string& folder, const std::vector<std::string>& keys) {
    ViewerState state;
    state.console.keys.assign(keys.begin(), keys.end());
    const RunResult result = runHeadless(state, folder);
    return {state.console.screen, result.end, state.console.beepCount};
}

// Code 0 and the blank look the same, and a dump writes zero bytes at the end of a row as blanks.
bool looksTheSame(const View& a, const View& b) {
    for (std::size_t i = 0; i < a.screen.cells.size(); ++i) {
        const Cell& x = a.screen.cells[i];
        const Cell& y = b.screen.cells[i];
        if ((x.code == 0 ? 32 : x.code) != (y.code == 0 ? 32 : y.code) || x.attribute != y.attribute) return false;
    }
    return a.screen.cursorRow == b.screen.cursorRow && a.screen.cursorColumn == b.screen.cursorColumn &&
           a.end == b.end && a.beeps == b.beeps;
}

bool showsTheSame(const std::string& original, const std::string& rebuilt, const std::string& folder) {
    // The same bytes show the same way: nothing to run.
    if (original == rebuilt) return true;
    namespace fs = std::filesystem;
    std::vector<std::vector<std::string>> scripts = {{}, {kEnter}, {functionKey(3)}};
    std::set<std::int16_t> pages;
    for (int d = 1; d <= kDirectoryRecords && pages.size() < 4; ++d) {
        const SubjectRecord record = recordOfBytes(original, d + 1);
        for (int e = 1; e <= kEntriesPerRecord && pages.size() < 4; ++e)
            if (const std::int16_t page = directoryEntry(record, e).pageNumber; page != 0) pages.insert(page);
    }
    for (const std::int16_t page : pages) {
        std::vector<std::string> keys = {functionKey(4)};
        for (char digit : std::to_string(page)) keys.push_back(std::string(1, digit));
        keys.push_back(kEnter);
        scripts.push_back(keys);
    }
    // Each file in a folder of its own, written once for all the scripts.
    const std::string originalFolder = folder + "/original";
    const std::string rebuiltFolder = folder + "/rebuilt";
    std::error_code ignored;
    fs::create_directory(originalFolder, ignored);
    fs::create_directory(rebuiltFolder, ignored);
    if (!putFile(originalFolder + "/AUTO.SJT", original) || !putFile(rebuiltFolder + "/AUTO.SJT", rebuilt))
        return false;
    for (const auto& keys : scripts)
        if (!looksTheSame(viewOf(originalFolder, keys), viewOf(rebuiltFolder, keys))) return false;
    return true;
}

// sjt's command lines as a user types them, run in-process on one input file: IN is the file, OUT a
// folder for what they write (empty for each input), PATTERN find's pattern, MAP map's output file in
// OUT (map.dot, map.gv or map.svg); CASE stands for find's -i and PAGE for png's --page N when the
// input asks for them, and for nothing otherwise. A new command that reads a subject file or a source
// gets a line here (an output folder as "OUT/site", say). The picture and the site cost more than all
// the others together, so they run when the input asks; so does the map's drawing, rarer still.
const std::vector<std::vector<std::string>> kSubjectCommands = {
    {"check", "IN"},
    {"dump", "IN", "-o", "OUT/dump.sjs"},
    {"text", "IN", "-o", "OUT/text.txt"},
    {"find", "CASE", "--", "PATTERN", "IN"},
    {"map", "IN", "-o", "MAP"},
    {"png", "IN", "PAGE", "-o", "OUT/page.png"},
    {"html", "IN", "-o", "OUT/site"},
    {"list", "IN"},
};
enum SubjectCommand { kCheck, kDump, kText, kFind, kMap, kPng, kHtml, kList };  // their lines above
// The lines an input runs, by bits 4 to 6 of its byte 0. find comes with text, whose export its rows
// are checked against.
const std::vector<SubjectCommand> kCommandGroups[8] = {
    {kCheck}, {kDump}, {kText, kFind}, {kMap}, {kPng}, {kHtml}, {kList}, {kCheck, kDump, kText, kFind, kMap, kList},
};
const std::vector<std::vector<std::string>> kSourceCommands = {
    {"build", "IN", "-o", "OUT/BUILT.SJT"},
};

// One input as what the command lines are given (the layout is in fuzz_input.h).
struct CommandInput {
    bool subjectFile = false;
    std::vector<bool> runs;  // by line of the command table
    std::string file;
    std::string pattern;
    std::vector<std::string> caseOption;  // {"-i"} or none
    std::vector<std::string> pageOption;  // {"--page", "N"} or none
    std::string mapFile = "map.dot";
};

// Clears the directory entries after the first kMostListedPages that list a page. Entry e of directory
// record d (file record d + 1) is 4 bytes at 256 d + 4 (e - 1): the 512 entries are one run of bytes.
void keepFirstListedPages(std::string& file) {
    constexpr std::size_t kEntryBytes = 4;
    int listed = 0;
    for (std::size_t at = kRecordSize; at < std::size_t{kRecordSize} * (kDirectoryRecords + 1) && at < file.size();
         at += kEntryBytes) {
        const bool empty = file[at] == 0 && (at + 1 >= file.size() || file[at + 1] == 0);
        if (empty || ++listed <= kMostListedPages) continue;
        for (std::size_t i = at; i < at + kEntryBytes && i < file.size(); ++i) file[i] = 0;
    }
}

CommandInput commandInputOf(const std::uint8_t* data, std::size_t size) {
    CommandInput input;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    input.subjectFile = data[0] & 1;
    if (input.subjectFile && !rest.empty()) {
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(rest[0]), rest.size() - 1);
        input.pattern = std::string(rest.substr(1, length));
        rest.remove_prefix(1 + length);
    }
    input.file = std::string(rest.substr(0, std::size_t{kMostFileRecords} * kRecordSize));
    if (!input.subjectFile) return input.runs.assign(kSourceCommands.size(), true), input;
    keepFirstListedPages(input.file);
    input.runs.assign(kSubjectCommands.size(), false);
    for (const SubjectCommand command : kCommandGroups[(data[0] >> 4) & 7]) input.runs[command] = true;
    if (data[0] & 0x80) input.mapFile = data[0] == 0xff ? "map.svg" : "map.gv";
    if (data[0] & 2) input.caseOption = {"-i"};
    if (data[0] & 8) {
        const PageDirectory directory = directoryOfBytes(input.file);
        for (int cell = 0; cell < kDirectoryCells && input.pageOption.empty(); ++cell)
            if (const std::int16_t page = directoryCell(directory, cell).pageNumber; page != 0)
                input.pageOption = {"--page", std::to_string(page)};
    }
    return input;
}

struct CommandRun {
    int status = 0;
    std::string out, err;
};

// Standard output and error caught for the length of one command.
struct CaughtOutput {
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    ~CaughtOutput() {
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        std::cout.clear();
        std::cerr.clear();
    }
};

CommandRun runCommand(const std::vector<std::string>& line, const CommandInput& input, const std::string& in,
                      const std::string& out) {
    std::vector<std::string> args;
    for (const std::string& word : line) {
        if (word == "IN")
            args.push_back(in);
        else if (word == "MAP")
            args.push_back(out + "/" + input.mapFile);
        else if (word.rfind("OUT", 0) == 0)
            args.push_back(out + word.substr(3));
        else if (word == "PATTERN")
            args.push_back(input.pattern);
        else if (word == "CASE")
            args.insert(args.end(), input.caseOption.begin(), input.caseOption.end());
        else if (word == "PAGE")
            args.insert(args.end(), input.pageOption.begin(), input.pageOption.end());
        else
            args.push_back(word);
    }
    CaughtOutput caught;
    const int status = runSjt(args);
    return {status, caught.out.str(), caught.err.str()};
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the lines of `commands` the input asks for on its file (a line not run gives no CommandRun);
// false when one left a temporary file behind.
bool runCommands(const std::vector<std::vector<std::string>>& commands, const CommandInput& input,
                 const std::string& folder, std::vector<std::optional<CommandRun>>& runs) {
    namespace fs = std::filesystem;
    const std::string in = folder + "/input";
    const std::string out = folder + "/output";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directory(out, ignored);
    if (!putFile(in, input.file)) return false;
    for (std::size_t line = 0; line < commands.size(); ++line)
        runs.push_back(input.runs[line] ? std::optional(runCommand(commands[line], input, in, out)) : std::nullopt);
    for (const auto& entry : fs::recursive_directory_iterator(out, ignored))
        if (entry.path().filename().string().find(kTemporaryInfix) != std::string::npos) return false;
    return true;
}

// Not run, or ended with status 0, or 1 with the reason given.
bool endedAsDocumented(const std::optional<CommandRun>& run) {
    return !run || run->status == 0 || (run->status == 1 && !(run->out.empty() && run->err.empty()));
}

// The rows of each page in text's export, by page number: a heading "--- page N ... ---", then the
// page's 25 screen rows. A page number may head two pages (the opening, and page 1 elsewhere).
std::multimap<long, std::vector<std::string>> rowsOfText(const std::string& text) {
    std::multimap<long, std::vector<std::string>> pages;
    std::istringstream lines(text);
    std::string heading;
    while (std::getline(lines, heading)) {
        std::vector<std::string> rows(kRows);
        for (std::string& row : rows) std::getline(lines, row);
        pages.emplace(std::strtol(heading.c_str() + std::string_view("--- page ").size(), nullptr, 10), rows);
    }
    return pages;
}

// find's output against text's export: each line "IN:PAGE:ROW:text" is row ROW of a page PAGE there,
// after at most one "IN:title:text" first, the library's title of IN.
bool foundRowsAreTextRows(const std::string& found, const std::string& in, const std::string& text) {
    const auto pages = rowsOfText(text);
    std::istringstream lines(found);
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
        if (line.rfind(in + ":", 0) != 0) return false;
        if (line.compare(in.size() + 1, 6, "title:") == 0) {
            PublishedSubject subject;
            if (!first || !openPublished(in, {}, subject).ok || line.substr(in.size() + 7) != titleText(subject))
                return false;
            continue;
        }
        char* end = nullptr;
        const long page = std::strtol(line.c_str() + in.size() + 1, &end, 10);
        if (*end != ':') return false;
        const long row = std::strtol(end + 1, &end, 10);
        if (*end != ':' || row < 1 || row > kRows) return false;
        bool shown = false;
        for (auto [at, last] = pages.equal_range(page); at != last && !shown; ++at)
            shown = at->second[static_cast<std::size_t>(row - 1)] == std::string(end + 1);
        if (!shown) return false;
    }
    return true;
}

bool findKeepsItsWord(const CommandRun& run, bool holdsAFirstPage, const std::string& in, const std::string& text) {
    // 2: a file that is no subject, or a pattern refused with what is wrong with it.
    if (run.status == 2) return run.out.empty() && (!holdsAFirstPage || run.err.find("pattern") != std::string::npos);
    if (!holdsAFirstPage || !run.err.empty()) return false;
    return run.status == (run.out.empty() ? 1 : 0) && foundRowsAreTextRows(run.out, in, text);
}

std::size_t countIn(const std::smatch& match, std::size_t group) {
    return match[group].matched ? std::stoul(match[group].str()) : 0;
}

// list skips what is not a subject file (status 1, named on standard error); a subject gets one line,
// "IN: name, "title", pages, records, FAULTS", where FAULTS counts what check reports.
bool listKeepsItsWord(const CommandRun& run, bool subject, const std::string& in, std::size_t errors,
                      std::size_t warnings) {
    if (!subject) return run.status == 1 && run.out.empty() && !run.err.empty();
    static const std::regex kFaults("(?:no faults|(\\d+) errors?(?:, (\\d+) warnings?)?|(\\d+) warnings?)\n$");
    std::smatch counts;
    if (run.status != 0 || run.out.rfind(in + ": ", 0) != 0 || run.out.find('\n') != run.out.size() - 1 ||
        !std::regex_search(run.out, counts, kFaults))
        return false;
    return countIn(counts, 1) == errors && countIn(counts, 2) + countIn(counts, 3) == warnings;
}

// A PNG file of the 640x400 screen: its signature, then the IHDR chunk with width and height.
bool isScreenPicture(const std::string& png) {
    constexpr std::string_view kStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\x01\x90", 24);
    return png.compare(0, kStart.size(), kStart) == 0;
}

// A map written as dot's language is the one graph sjt draws; one drawn holds an SVG picture.
bool isMapOfItsKind(const std::string& map, const std::string& name) {
    if (name.ends_with(".svg")) return map.find("<svg") != std::string::npos && map.ends_with("</svg>\n");
    return map.starts_with("digraph subject {\n") && map.ends_with("}\n");
}

// "COMMAND: what went wrong (status, standard error)", for the line that broke its word.
std::string breach(const std::vector<std::string>& line, const std::optional<CommandRun>& run, const std::string& what) {
    std::string text = line.front() + ": " + what;
    if (run) text += " (status " + std::to_string(run->status) + ", standard error \"" + run->err + "\")";
    return text;
}

// How the command lines broke their word on the input, or "" when they kept it (see fuzz_input.h).
std::string commandLineBreach(const CommandInput& input, const std::string& folder) {
    std::vector<std::optional<CommandRun>> runs;
    const std::string out = folder + "/output";
    if (!input.subjectFile) {
        if (!runCommands(kSourceCommands, input, folder, runs)) return "build: left a temporary file";
        const CompiledSource built = buildSubject(input.file);
        const bool kept = built.bytes ? runs[0]->status == 0 && fileText(out + "/BUILT.SJT") == *built.bytes
                                      : runs[0]->status == 1 && !std::filesystem::exists(out + "/BUILT.SJT");
        if (!kept || !endedAsDocumented(runs[0])) return breach(kSourceCommands[0], runs[0], "not the library's build");
        return "";
    }
    if (!runCommands(kSubjectCommands, input, folder, runs)) return "a command left a temporary file";
    for (const int command : {kCheck, kDump, kText, kMap, kPng, kHtml})
        if (!endedAsDocumented(runs[command]))
            return breach(kSubjectCommands[command], runs[command], "an undocumented status, or a failure without a reason");

    // check reports the findings of the library's check, or refuses a file that reads as a source.
    std::string findings;
    const bool source = looksLikeSubjectSource(input.file);
    std::size_t errors = 0, warnings = 0;
    if (!source && (runs[kCheck] || runs[kList])) {
        for (const CheckFinding& finding : checkSubject(input.file)) {
            findings += formatFinding(folder + "/input", finding) + "\n";
            ++(finding.severity == Severity::Error ? errors : warnings);
        }
    }
    if (runs[kCheck] && (runs[kCheck]->status != (source || errors > 0 ? 1 : 0) || runs[kCheck]->out != findings))
        return breach(kSubjectCommands[kCheck], runs[kCheck], "not the library's findings");
    // dump writes the library's dump, or fails as the library does on a file whose source could not build.
    if (runs[kDump]) {
        const SubjectDump dump = dumpSubject(input.file);
        const bool dumped = dump.error.empty()
                                ? runs[kDump]->status == 0 && fileText(out + "/dump.sjs") == dump.text
                                : runs[kDump]->status == 1 && !std::filesystem::exists(out + "/dump.sjs");
        if (!dumped) return breach(kSubjectCommands[kDump], runs[kDump], "not the library's dump");
    }

    // The exports refuse only a file too short to hold a first page; anything longer is a subject.
    const bool holdsAFirstPage = input.file.size() > std::size_t{kFirstPageRecord - 1} * kRecordSize;
    for (const int command : {kText, kMap, kPng, kHtml})
        if (runs[command] && runs[command]->status != (holdsAFirstPage ? 0 : 1))
            return breach(kSubjectCommands[command], runs[command],
                          holdsAFirstPage ? "failed on a file that holds a first page" : "took a file too short");
    if (runs[kPng] && holdsAFirstPage && !isScreenPicture(fileText(out + "/page.png")))
        return breach(kSubjectCommands[kPng], runs[kPng], "not a picture of the screen");
    if (runs[kMap] && holdsAFirstPage && !isMapOfItsKind(fileText(out + "/" + input.mapFile), input.mapFile))
        return breach(kSubjectCommands[kMap], runs[kMap], "not a graph in the language its name asks for");
    if (runs[kFind] && !findKeepsItsWord(*runs[kFind], holdsAFirstPage, folder + "/input", fileText(out + "/text.txt")))
        return breach(kSubjectCommands[kFind], runs[kFind], "not the rows of text's export, or a wrong status");
    if (runs[kList] && !listKeepsItsWord(*runs[kList], holdsAFirstPage && !source, folder + "/input", errors, warnings))
        return breach(kSubjectCommands[kList], runs[kList], "not one line with check's counts, or a wrong status");
    return "";
}

}  // namespace

bool runSourceFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    if (size == 0) return true;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 1) {
        (void)checkSubject(rest);
        const SubjectDump dump = dumpSubject(rest);
        if (!dump.warnings.empty() || !dump.error.empty()) return true;
        const CompiledSource rebuilt = buildSubject(dump.text);
        return rebuilt.bytes && showsTheSame(std::string(rest), *rebuilt.bytes, folder);
    }
    const CompiledSource built = buildSubject(rest);
    if (!built.bytes) return true;
    const SubjectDump dump = dumpSubject(*built.bytes);
    if (!dump.warnings.empty() || !dump.error.empty()) return true;
    const CompiledSource again = buildSubject(dump.text);
    return again.bytes && *again.bytes == *built.bytes;
}

namespace {

void append(std::vector<KeyEvent>& keys, const std::vector<KeyEvent>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}

// The keys `reads` give when fed one after another: with the input quiet for the Esc timeout after
// each when `quietBetween`, else with gaps under it (after each read when `gaps`, as a poll that
// times out before the timeout would). The input falls quiet after the last read. `bounded` turns false
// when the decoder kept too much after a read, or anything at the end.
std::vector<KeyEvent> keysOfReads(const std::vector<std::string_view>& reads, bool quietBetween, bool gaps,
                                  bool& bounded) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    keys.reserve(kMostDecoderBytes);  // a key takes at least a byte
    for (const std::string_view read : reads) {
        append(keys, decodeKeys(decoder, read, 0));
        bounded = bounded && decoder.pending.size() < kLongestKeySequence;
        if (quietBetween || gaps)
            append(keys, decodeKeys(decoder, "", quietBetween ? kEscapeTimeoutMilliseconds : kEscapeTimeoutMilliseconds - 1));
    }
    append(keys, decodeKeys(decoder, "", kEscapeTimeoutMilliseconds));
    bounded = bounded && !keyDecoderWaiting(decoder);
    return keys;
}

bool wellFormed(const KeyEvent& event) {
    if (event.kind != KeyEventKind::Key) return event.text.empty();
    return event.text.size() == 1 || (event.text.size() == 2 && event.text[0] == '\0');
}

// The input in pieces whose lengths (1 to `longest`) its own bytes pick.
std::vector<std::string_view> piecesOf(std::string_view bytes, int longest) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
        const std::size_t length = 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) % longest;
        pieces.push_back(bytes.substr(at, length));
        at += pieces.back().size();
    }
    return pieces;
}

}  // namespace

bool runDecoderFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), std::min(size, kMostDecoderBytes));
    bool bounded = true;
    const std::vector<KeyEvent> whole = keysOfReads({bytes}, false, false, bounded);
    bool same = true;
    for (const KeyEvent& event : whole) same = same && wellFormed(event);

    std::vector<std::string_view> singleBytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) singleBytes.push_back(bytes.substr(i, 1));
    same = same && keysOfReads(singleBytes, false, true, bounded) == whole;
    for (const auto& reads : {piecesOf(bytes, 3), piecesOf(bytes, 17)}) {
        same = same && keysOfReads(reads, false, true, bounded) == whole;
        // With the input quiet after each read, each is decoded as if it came alone.
        std::vector<KeyEvent> apart;
        for (const std::string_view read : reads) append(apart, keysOfReads({read}, false, false, bounded));
        same = same && keysOfReads(reads, true, false, bounded) == apart;
    }
    for (std::size_t cut = 1; same && cut < bytes.size(); ++cut)
        same = keysOfReads({bytes.substr(0, cut), bytes.substr(cut)}, false, false, bounded) == whole;
    return same && bounded;
}

bool runCommandLineFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    if (size == 0) return true;
    const std::string broken = commandLineBreach(commandInputOf(data, size), folder);
    if (!broken.empty()) std::cerr << "sjt broke its word: " << broken << "\n";
    return broken.empty();
}

}  // namespace quorin::fuzz
