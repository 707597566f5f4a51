// What publishing a subject costs against `sjt dump` of the same file: time and peak memory of each
// export, run as the real sjt, side by side in rounds (each round runs every command once, so a
// slower moment of the machine weighs on all of them alike). Subjects: the demo, and one of 512 pages
// of 20 full rows made here with the subject writer.
//
// Targets: each export at most 2x the median time of dump on the same file, and its memory (peak
// resident size above that of `sjt --help`, the program's own fixed cost) at most 4x the file's size
// for the large subject. The demo's memory is shown too; for a file of a few kilobytes it measures the
// export's working memory (for png a 640x400 picture), not anything that grows with the file.
//
// With BASELINE, an earlier sjt (bench/baseline.sh builds main before a piece of work), its html runs
// in the same rounds too, and each html is given against it: since the site runs the viewer itself
// rather than tables of the viewer's screens, html of the large subject takes at most half the user
// time (the kernel's writing of the files is the same for both).
//
// usage: publish_cost SJT DEMO.SJT [ROUNDS] [BASELINE]
// An export is one row of kExports; "{in}" is the subject file, "{out}" a fresh folder of the run's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "authoring/subject_writer.h"

extern char** environ;

namespace {

struct Export {
    const char* name;
    std::vector<std::string> args;
};

// The yardstick first.
const std::vector<Export> kExports = {
    {"dump", {"dump", "{in}"}},
    {"text", {"text", "{in}"}},
    {"text -o", {"text", "{in}", "-o", "{out}/pages.txt"}},
    {"map", {"map", "{in}"}},
    {"png", {"png", "{in}", "-o", "{out}/page.png"}},
    {"html", {"html", "{in}", "-o", "{out}/site"}},
};

constexpr double kTimeLimit = 2.0;    // x the time of dump
constexpr double kBaselineLimit = 0.5;  // html of the large subject, x the baseline's
constexpr double kMemoryLimit = 4.0;  // x the file's size, above the program's fixed cost

struct Measure {
    double milliseconds = 0;
    double userMilliseconds = 0;
    double systemMilliseconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// One run of sjt with stdout and stderr thrown away: wall time and peak resident size.
Measure run(const std::string& sjt, const std::vector<std::string>& args) {
    std::vector<std::string> words{sjt};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measure measure;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int spawned = posix_spawn(&child, sjt.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return measure;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measure.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    measure.peakKilobytes = usage.ru_maxrss;
    measure.userMilliseconds = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0;
    measure.systemMilliseconds = usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// 512 pages (the most a directory lists) of 20 rows of 80 characters, letters and box lines, each
// page leading to the next.
std::string largeSubject() {
    quorin::SubjectOutline outline;
    outline.title = "Five hundred and twelve full pages";
    for (int number = 1; number <= 512; ++number) {
        quorin::PageOutline page;
        page.number = static_cast<std::int16_t>(number);
        for (int row = 1; row <= 20; ++row) {
            std::string text = "\xBA Page " + std::to_string(number) + " row " + std::to_string(row) + " ";
            while (text.size() < 79) text += static_cast<char>(text.size() % 7 == 0 ? '\xCD' : 'a' + text.size() % 26);
            text += '\xBA';
            page.rows.push_back({text});
        }
        page.choices = {{'n', static_cast<std::int16_t>(number % 512 + 1)}, {'1', 1}};
        page.defaultPage = static_cast<std::int16_t>(number % 512 + 1);
        outline.pages.push_back(page);
    }
    return quorin::subjectBytes(outline);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::cerr << "usage: publish_cost SJT DEMO.SJT [ROUNDS] [BASELINE]\n";
        return 2;
    }
    const std::string sjt = std::filesystem::absolute(argv[1]).string();
    const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 15;
    const std::string baseline = argc == 5 ? std::filesystem::absolute(argv[4]).string() : "";
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("publish-cost-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string large = (work / "LARGE.SJT").string();
    if (!quorin::writeSubjectFile(large, largeSubject())) {
        std::cerr << "publish_cost: cannot write " << large << "\n";
        return 1;
    }

    long fixedKilobytes = 0;
    for (int i = 0; i < 3; ++i) fixedKilobytes = std::max(fixedKilobytes, run(sjt, {"--help"}).peakKilobytes);

    bool within = true;
    std::cout << "sjt's own peak memory (sjt --help): " << fixedKilobytes << " KB\n\n";
    std::cout << "subject        bytes  export    median ms  x dump   peak KB  above fixed  x file  verdict\n";
    // Each export's peak on the small file: what it needs whatever the file (the libraries it loads,
    // its buffers), which the large file's figure is counted above.
    std::vector<long> smallPeaks(kExports.size(), fixedKilobytes);
    for (const std::string& subject : {std::string(argv[2]), large}) {
        const long bytes = static_cast<long>(std::filesystem::file_size(subject));
        const bool judgeMemory = subject == large;
        std::vector<std::vector<double>> times(kExports.size());
        std::vector<long> peaks(kExports.size(), 0);
        std::vector<bool> failed(kExports.size(), false);
        std::vector<double> baselineTimes, baselineUser, baselineSystem, htmlUser, htmlSystem;
        bool baselineFailed = false;
        for (int round = 0; round < rounds; ++round) {
            if (!baseline.empty()) {
                const std::filesystem::path out = work / "out-baseline";
                std::filesystem::remove_all(out);
                std::filesystem::create_directories(out);
                const Measure m = run(baseline, {"html", subject, "-o", (out / "site").string()});
                baselineFailed = baselineFailed || !m.ok;
                baselineTimes.push_back(m.milliseconds);
                baselineUser.push_back(m.userMilliseconds);
                baselineSystem.push_back(m.systemMilliseconds);
            }
            for (std::size_t e = 0; e < kExports.size(); ++e) {
                const std::filesystem::path out = work / ("out-" + std::to_string(e));
                std::filesystem::remove_all(out);
                std::filesystem::create_directories(out);
                std::vector<std::string> args;
                for (const std::string& arg : kExports[e].args)
                    args.push_back(replaced(replaced(arg, "{in}", subject), "{out}", out.string()));
                Measure m = run(sjt, args);
                if (std::string(kExports[e].name) == "html") {
                    htmlUser.push_back(m.userMilliseconds);
                    htmlSystem.push_back(m.systemMilliseconds);
                }
                failed[e] = failed[e] || !m.ok;
                times[e].push_back(m.milliseconds);
                peaks[e] = std::max(peaks[e], m.peakKilobytes);
            }
        }
        const double dumpTime = median(times[0]);
        for (std::size_t e = 0; e < kExports.size(); ++e) {
            const double time = median(times[e]);
            const double timeRatio = dumpTime > 0 ? time / dumpTime : 0;
            const long above = std::max(0L, peaks[e] - (judgeMemory ? smallPeaks[e] : fixedKilobytes));
            const double memoryRatio = 1024.0 * above / bytes;
            std::string verdict = "";
            if (e > 0 && !judgeMemory) {
                verdict = failed[e] ? "FAILED" : "";
                within = within && !failed[e];
            } else if (e > 0) {
                const bool fast = timeRatio <= kTimeLimit;
                const bool small = !judgeMemory || memoryRatio <= kMemoryLimit;
                verdict = failed[e] ? "FAILED" : fast && small ? "ok" : !fast ? "too slow" : "too much memory";
                within = within && verdict == "ok";
            } else if (failed[e]) {
                verdict = "FAILED";
                within = false;
            }
            if (!baseline.empty() && std::string(kExports[e].name) == "html") {
                // Judged by the export's own work, its user time: the kernel's part (making and writing
                // the site's files, and the one flush of the file system that makes the site durable)
                // is the same for both, and the wall time holds the disk's share as well.
                const double base = median(baselineUser);
                const double ratio = base > 0 ? median(htmlUser) / base : 0;
                const bool judged = subject == large;
                const bool fast = ratio <= kBaselineLimit;
                std::cout << std::left << std::setw(12) << std::filesystem::path(subject).filename().string() << std::right
                          << std::setw(8) << bytes << "  html against the baseline (ms, now / then): wall " << std::fixed
                          << std::setprecision(1) << time << " / " << median(baselineTimes) << ", system "
                          << median(htmlSystem) << " / " << median(baselineSystem) << ", user " << median(htmlUser) << " / "
                          << base << ": " << std::setprecision(2) << ratio << "x"
                          << (baselineFailed ? "  BASELINE FAILED"
                                             : !judged ? "  (not judged)" : fast ? "  ok" : "  TOO SLOW (target 0.5x)")
                          << "\n";
                if (judged) within = within && fast && !baselineFailed;
            }
            std::cout << std::left << std::setw(12) << std::filesystem::path(subject).filename().string() << std::right
                      << std::setw(8) << bytes << "  " << std::left << std::setw(8) << kExports[e].name << std::right
                      << std::fixed << std::setprecision(2) << std::setw(11) << time << std::setw(8) << timeRatio
                      << std::setw(10) << peaks[e] << std::setw(13) << above << std::setw(8)
                      << std::setprecision(1) << memoryRatio << (judgeMemory ? "" : "*") << "  " << verdict << "\n";
        }
        if (!judgeMemory) smallPeaks = peaks;
    }
    std::cout << "\n* not judged: for a file this small the time is the program's start (and the libraries an\n"
                 "  export loads) and the memory its working set (for png a 640x400 picture), not anything that\n"
                 "  grows with the file; the large file's memory is counted above the same export's on it\n";
    std::cout << (within ? "every export within 2x dump's time and 4x the large file's size\n"
                         : "SOME EXPORT IS OUTSIDE ITS LIMITS\n");
    std::filesystem::remove_all(work);
    return within ? 0 : 1;
}
