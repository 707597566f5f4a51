#include "fuzz_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "app/viewer_state.h"
#include "console/keys.h"
#include "sjt/command_line.h"
#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "authoring/subject_check.h"
#include "authoring/subject_dump.h"
#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"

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
// folder for what they write, empty for each input. A new command that reads a subject file or a
// source gets a line here (an output folder as "OUT/site", say).
const std::vector<std::vector<std::string>> kSubjectCommands = {
    {"check", "IN"},
    {"dump", "IN", "-o", "OUT/dump.sjs"},
    {"text", "IN", "-o", "OUT/text.txt"},
    {"map", "IN", "-o", "OUT/map.dot"},
    {"html", "IN", "-o", "OUT/site"},
};
const std::vector<std::vector<std::string>> kSourceCommands = {
    {"build", "IN", "-o", "OUT/BUILT.SJT"},
};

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

CommandRun runCommand(const std::vector<std::string>& line, const std::string& in, const std::string& out) {
    std::vector<std::string> args;
    for (const std::string& word : line) {
        if (word == "IN")
            args.push_back(in);
        else if (word.rfind("OUT", 0) == 0)
            args.push_back(out + word.substr(3));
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

// Runs every line of `commands` on `bytes` as a file; false when one broke its word (see the header).
bool commandsKeepTheirWord(const std::vector<std::vector<std::string>>& commands, std::string_view bytes,
                           const std::string& folder, std::vector<CommandRun>& runs) {
    namespace fs = std::filesystem;
    const std::string in = folder + "/input";
    const std::string out = folder + "/output";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directory(out, ignored);
    if (!putFile(in, bytes)) return false;
    for (const auto& line : commands) {
        runs.push_back(runCommand(line, in, out));
        const CommandRun& run = runs.back();
        if (run.status != 0 && run.status != 1) return false;  // 2: the line itself is wrong
        if (run.status == 1 && run.out.empty() && run.err.empty()) return false;
    }
    for (const auto& entry : fs::recursive_directory_iterator(out, ignored))
        if (entry.path().filename().string().find(".sjt-tmp-") != std::string::npos) return false;
    return true;
}

bool commandLineKeepsItsWord(bool subjectFile, std::string_view rest, const std::string& folder) {
    std::vector<CommandRun> runs;
    if (!subjectFile) {
        if (!commandsKeepTheirWord(kSourceCommands, rest, folder, runs)) return false;
        const CompiledSource built = buildSubject(rest);
        const std::string path = folder + "/output/BUILT.SJT";
        if (built.bytes) return runs[0].status == 0 && fileText(path) == *built.bytes;
        return runs[0].status == 1 && !std::filesystem::exists(path);
    }
    if (!commandsKeepTheirWord(kSubjectCommands, rest, folder, runs)) return false;
    std::string findings;
    bool error = false;
    for (const CheckFinding& finding : checkSubject(rest)) {
        findings += formatFinding(folder + "/input", finding) + "\n";
        error = error || finding.severity == Severity::Error;
    }
    // The exports refuse only a file too short to hold a first page; anything longer is a subject.
    const bool holdsAFirstPage = rest.size() > std::size_t{kFirstPageRecord - 1} * kRecordSize;
    for (std::size_t line = 2; line < runs.size(); ++line)
        if (runs[line].status != (holdsAFirstPage ? 0 : 1)) return false;
    const SubjectDump dump = dumpSubject(rest);
    const bool dumped = dump.error.empty() ? runs[1].status == 0 && fileText(folder + "/output/dump.sjs") == dump.text
                                           : runs[1].status == 1;
    return runs[0].status == (error ? 1 : 0) && runs[0].out == findings && dumped;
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

bool runCommandLineFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    if (size == 0) return true;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    return commandLineKeepsItsWord(data[0] % 2 == 1, rest, folder);
}

}  // namespace quorin::fuzz
