// What the longest pages a subject file can hold cost to show: the time of one showPage on a
// headless console and the memory it takes beyond what the viewer held before.
//
// Each subject fills records 10 to 32767, the most a file can address:
//   climbing cycle  every record links to the next and the last back to record 11; the counter
//                   climbs one row a lap, so the chain goes round 22 times before the text is full
//   endless cycle   the same cycle without the climb: it comes back unchanged and is stopped
//   longest chain   every record links to the next and the last ends the chain
//   acting cycle    the climbing cycle with a byte in every row that moves the cursor: such rows are
//                   drawn one by one in order, each visit read again, so this one stays slow
// and, for scale, an ordinary page of twenty rows in seven records.
//
// usage: long_pages [FOLDER]   (FOLDER: where the subjects are written; default a fresh temporary one)
// Each measurement runs in a fresh process (this program again, as long_pages --show DIR NAME) so
// that the memory figure is that page's alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "authoring/subject_writer.h"

using namespace quorin;

namespace {

constexpr int kLastRecord = 32767;
constexpr int kRounds = 7;

enum class Shape { ClimbingCycle, EndlessCycle, LongestChain, ActingCycle, TwentyRows };

std::string longSubject(Shape shape) {
    if (shape == Shape::TwentyRows) {
        PageOutline page;
        for (int row = 1; row <= kTextRows; ++row) page.rows.push_back({"row " + std::to_string(row)});
        return subjectBytes(SubjectOutline{"Long pages", {page}});
    }
    SubjectImage image;
    putTitle(image, "Long pages");
    putDirectoryEntry(image, 1, 1, 1, 10);
    // Record 10 starts the counter at -1 (row 1), so a climbing cycle takes every row from 1 to 22.
    const std::int16_t firstSkip = shape == Shape::LongestChain ? -1 : -2;
    putTextSlot(image, 10, 2, "page start", firstSkip);
    putTextSlot(image, 10, 3, "page start, second row", firstSkip);
    putLink(image, 10, 11);
    for (int r = 11; r <= kLastRecord; ++r) {
        const std::string text = (shape == Shape::ActingCycle ? "\x1c" : "") + ("record " + std::to_string(r) + " slot ");
        const bool climbs = (shape == Shape::ClimbingCycle || shape == Shape::ActingCycle) && r == kLastRecord;
        putTextSlot(image, r, 1, text + "1", -1);
        putTextSlot(image, r, 2, text + "2", -1);
        putTextSlot(image, r, 3, text + "3", static_cast<std::int16_t>(climbs ? 0 : -1));
        const int link = r < kLastRecord ? r + 1 : shape == Shape::LongestChain ? 0 : 11;
        putLink(image, r, static_cast<std::int16_t>(link));
    }
    return imageBytes(image);
}

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The measuring process: opens the subject (its first page is shown once as it opens), notes the peak
// memory, then shows the page again kRounds times. Prints "median-ms extra-kB".
int showAndMeasure(const std::string& folder, const std::string& name) {
    ViewerState state;
    state.workingFolder = folder;
    state.subjectName = name;
    if (!openConsole(state.console, false)) return 1;
    try {
        const long before = peakKilobytes();
        const auto openStart = std::chrono::steady_clock::now();
        if (!openSubject(state)) return 1;
        std::vector<double> times{milliseconds(std::chrono::steady_clock::now() - openStart)};
        for (int round = 1; round < kRounds; ++round) {
            state.currentPage = 1;
            state.currentRecord = 10;
            const auto start = std::chrono::steady_clock::now();
            showPage(state);
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        }
        const long after = peakKilobytes();
        std::sort(times.begin(), times.end());
        std::printf("%.2f %ld\n", times[times.size() / 2], after - before);
    } catch (const ProgramStop& stop) {
        std::fprintf(stderr, "long_pages: the page stopped the viewer: %s\n", stop.notice.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0) return showAndMeasure(argv[2], argv[3]);

    std::filesystem::path folder;
    if (argc == 2) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "long-pages-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 1;
        folder = pattern;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    struct Case {
        const char* label;
        const char* name;
        Shape shape;
    };
    const Case cases[] = {
        {"climbing cycle (22 laps of 32757 records)", "CLIMB", Shape::ClimbingCycle},
        {"endless cycle (stopped after one lap)", "ENDLESS", Shape::EndlessCycle},
        {"longest chain that ends (32758 records)", "LONGEST", Shape::LongestChain},
        {"climbing cycle, a cursor move in every row", "ACTING", Shape::ActingCycle},
        {"ordinary page (seven records)", "ORDINARY", Shape::TwentyRows},
    };
    std::printf("%-44s %12s %16s\n", "page", "time (ms)", "memory (MB)");
    int status = 0;
    for (const Case& c : cases) {
        const std::string file = (folder / (std::string(c.name) + ".SJT")).string();
        if (!writeSubjectFile(file, longSubject(c.shape))) {
            std::fprintf(stderr, "long_pages: cannot write %s\n", file.c_str());
            return 1;
        }
        std::string command = "'" + self.string() + "' --show '" + folder.string() + "' " + c.name;
        FILE* child = popen(command.c_str(), "r");
        double ms = 0;
        long kilobytes = 0;
        if (!child || std::fscanf(child, "%lf %ld", &ms, &kilobytes) != 2) {
            std::fprintf(stderr, "long_pages: measuring %s failed\n", c.name);
            status = 1;
        } else {
            std::printf("%-44s %12.2f %16.2f\n", c.label, ms, kilobytes / 1024.0);
        }
        if (child) pclose(child);
        std::filesystem::remove(file);
    }
    if (argc != 2) std::filesystem::remove_all(folder);
    std::printf("goal: at most 50 ms and 8 MB beyond the viewer's normal memory for the first three\n");
    return status;
}
