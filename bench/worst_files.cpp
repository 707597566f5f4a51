// What every sjt command costs on the worst subject files the format allows: wall time and peak
// memory (the child's peak resident size, from wait4), each command run as the real sjt.
//
//   W1  512 pages, each a first record that leads into one shared cycle of all the other records
//       (32,246), entered at a different record by each page; the counter climbs one row a lap, so
//       every page's walk goes round 22 times: every record on every row
//   W2  one page whose chain goes round all the records from 11 to 32,767 in the same climbing way
//   W3  W2 with 512 directory entries, pages 1 to 512, all at record 10
//   W1A W1 with a byte that moves the cursor at the start of every row of the cycle: rows that act on
//       the screen are drawn one by one, in order
//   SRC for build: the largest source build takes, nearly 64 MiB, that fills nearly every record
//
// Goal: every command at most 5 s and 256 MB, or status 1 with a clear error; a command that runs
// past the time limit (60 s, or the one given) is stopped and shown as such.
//
// usage: worst_files SJT [SECONDS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/subject_writer.h"

extern char** environ;

using namespace quorin;

namespace {

constexpr int kLastRecord = 32767;
constexpr int kPages = 512;
constexpr double kGoalSeconds = 5;
constexpr long kGoalKilobytes = 256 * 1024;

// Slots that keep the counter where it is, and a last slot of the cycle's last record that moves it
// down a row: one row a lap.
void putCycleRecord(SubjectImage& image, int record, int link, bool climbs, bool acting = false) {
    const std::string text = (acting ? "\x1c" : "") + ("record " + std::to_string(record) + " slot ");
    putTextSlot(image, record, 1, text + "1", -1);
    putTextSlot(image, record, 2, text + "2", -1);
    putTextSlot(image, record, 3, text + "3", static_cast<std::int16_t>(climbs ? 0 : -1));
    putLink(image, record, static_cast<std::int16_t>(link));
}

// A page's first record: its two rows leave the counter at -1 (text row -1 is screen row 1), so the
// climb takes every row from there to 20.
void putFirstRecord(SubjectImage& image, int record, int page, int link) {
    putTextSlot(image, record, 2, "page " + std::to_string(page), -2);
    putTextSlot(image, record, 3, "page " + std::to_string(page) + ", second row", -2);
    putLink(image, record, static_cast<std::int16_t>(link));
}

std::string sharedCycle(bool acting) {
    SubjectImage image;
    putTitle(image, acting ? "W1A: W1 with a cursor move in every row" : "W1: one cycle shared by 512 pages");
    const int cycleStart = kFirstPageRecord + kPages;
    const int cycleLength = kLastRecord - cycleStart + 1;
    for (int page = 1; page <= kPages; ++page) {
        const int first = kFirstPageRecord + page - 1;
        putDirectoryEntry(image, (page - 1) / 64 + 1, (page - 1) % 64 + 1, static_cast<std::int16_t>(page),
                          static_cast<std::int16_t>(first));
        putFirstRecord(image, first, page, cycleStart + (page - 1) * (cycleLength / kPages));
    }
    for (int r = cycleStart; r <= kLastRecord; ++r)
        putCycleRecord(image, r, r < kLastRecord ? r + 1 : cycleStart, r == kLastRecord, acting);
    return imageBytes(image);
}

std::string longestPage(int directoryEntries) {
    SubjectImage image;
    putTitle(image, directoryEntries == 1 ? "W2: one page round every record" : "W3: 512 pages at record 10");
    for (int page = 1; page <= directoryEntries; ++page)
        putDirectoryEntry(image, (page - 1) / 64 + 1, (page - 1) % 64 + 1, static_cast<std::int16_t>(page), 10);
    putFirstRecord(image, kFirstPageRecord, 1, kFirstPageRecord + 1);
    for (int r = kFirstPageRecord + 1; r <= kLastRecord; ++r)
        putCycleRecord(image, r, r < kLastRecord ? r + 1 : kFirstPageRecord + 1, r == kLastRecord);
    return imageBytes(image);
}

// The largest source build takes: 512 pages of 186 rows, each byte written as \xHH and each row
// followed by "skip -1" (so all land on one text row), which fill 32,265 records; then comment lines
// up to just under 64 MiB.
std::string largestSource() {
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    std::string row = "\\|";
    for (int column = 0; column < kTextWidth; ++column) row += "\\x41";
    row += "\nskip -1\n";
    std::string text = "title The largest source\n";
    for (int page = 1; page <= kPages; ++page) {
        text += "page " + std::to_string(page) + "\n";
        for (int r = 0; r < 186; ++r) text += row;
    }
    const std::string comment = "# " + std::string(77, '-') + "\n";
    while (text.size() + comment.size() < kLimit) text += comment;
    return text;
}

struct Measure {
    double seconds = 0;
    long peakKilobytes = 0;
    int status = -1;  // -1: stopped at the time limit
    std::string firstErrorLine;
};

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line.size() > 100 ? line.substr(0, 97) + "..." : line;
}

Measure run(const std::string& sjt, const std::vector<std::string>& args, const std::filesystem::path& errors,
            double limitSeconds) {
    std::vector<std::string> words{sjt};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Measure measure;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, sjt.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return measure;
    int status = 0;
    rusage usage{};
    bool stopped = false;
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!stopped && elapsed > limitSeconds) {
            kill(child, SIGKILL);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakKilobytes = usage.ru_maxrss;
    measure.status = stopped ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    measure.firstErrorLine = firstLine(errors);
    return measure;
}

struct Command {
    const char* name;
    std::vector<std::string> args;  // "{in}" the subject file, "{out}" a fresh folder of the run's
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: worst_files SJT [SECONDS]\n");
        return 2;
    }
    const std::string sjt = std::filesystem::absolute(argv[1]).string();
    const double limit = argc == 3 ? std::atof(argv[2]) : 60;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("worst-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);

    struct Subject {
        const char* label;
        std::string file;
    };
    const std::vector<Subject> subjects = {
        {"W1", (work / "W1.SJT").string()},
        {"W2", (work / "W2.SJT").string()},
        {"W3", (work / "W3.SJT").string()},
        {"W1A", (work / "W1A.SJT").string()}};
    const std::string source = (work / "largest.sjs").string();
    // Made in a child process: a child's peak memory counts from the memory of the process that
    // starts it, so this one stays small.
    const pid_t maker = fork();
    if (maker == 0) {
        const bool written = writeSubjectFile(subjects[0].file, sharedCycle(false)) &&
                             writeSubjectFile(subjects[3].file, sharedCycle(true)) &&
                             writeSubjectFile(subjects[1].file, longestPage(1)) &&
                             writeSubjectFile(subjects[2].file, longestPage(kPages)) &&
                             writeSubjectFile(source, largestSource());
        _exit(written ? 0 : 1);
    }
    int made = 0;
    if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        std::fprintf(stderr, "worst_files: cannot write the subjects in %s\n", work.c_str());
        return 1;
    }

    const std::vector<Command> commands = {
        {"dump", {"dump", "{in}"}},
        {"check", {"check", "{in}"}},
        {"text", {"text", "{in}"}},
        {"find", {"find", "record 3276[0-9] slot", "{in}"}},
        {"map .gv", {"map", "{in}", "-o", "{out}/map.gv"}},
        {"map .svg", {"map", "{in}", "-o", "{out}/map.svg"}},
        {"png", {"png", "{in}", "--page", "1", "-o", "{out}/page.png"}},
        {"html", {"html", "{in}", "-o", "{out}/site"}},
    };

    std::printf("%-9s %-4s %9s %10s %7s  %s\n", "command", "file", "seconds", "peak MB", "status", "first error line");
    bool within = true;
    auto report = [&](const char* command, const char* file, const Measure& m) {
        const bool clearFailure = m.status == 1 && !m.firstErrorLine.empty();
        const bool ok = m.seconds <= kGoalSeconds && m.peakKilobytes <= kGoalKilobytes &&
                        (m.status == 0 || clearFailure || (std::string(command) == "find" && m.status == 1));
        within = within && ok;
        char status[16];
        std::snprintf(status, sizeof status, "%s", m.status < 0 ? "stopped" : std::to_string(m.status).c_str());
        std::printf("%-9s %-4s %9.2f %10.1f %7s  %s%s\n", command, file, m.seconds, m.peakKilobytes / 1024.0, status,
                    m.firstErrorLine.c_str(), ok ? "" : "   <- outside the goal");
        std::fflush(stdout);
    };
    {
        const std::filesystem::path out = work / "out-build";
        std::filesystem::create_directories(out);
        report("build", "SRC", run(sjt, {"build", source, "-o", (out / "LARGEST.SJT").string()}, work / "errors", limit));
    }
    for (const Command& command : commands) {
        for (const Subject& subject : subjects) {
            const std::filesystem::path out = work / "out";
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            std::vector<std::string> args;
            for (const std::string& arg : command.args)
                args.push_back(replaced(replaced(arg, "{in}", subject.file), "{out}", out.string()));
            report(command.name, subject.label, run(sjt, args, work / "errors", limit));
        }
    }
    std::printf("goal: at most %.0f s and %ld MB each, or status 1 with a clear error\n", kGoalSeconds,
                kGoalKilobytes / 1024);
    std::filesystem::remove_all(work);
    return within ? 0 : 1;
}
