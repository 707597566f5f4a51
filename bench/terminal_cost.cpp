// The bytes the viewer's renderer sends, against ncurses drawing the same screens, step by step over
// two journeys of the real program run headless:
// - browse: the demo subject opened, then its pages through the menus, a notice, F4 and F10;
// - title: no AUTO subject, so the title screen, its prompt, a name that is not there, the subject
//   list, and a name that opens.
// A step is one frame a terminal is sent when each key is typed after the screen has settled.
//
// ncurses draws through newterm on a pipe, as TERM=xterm-256color (the terminal most users have; its
// 16 colours give the same SGR 90-97 for bright foregrounds that the viewer sends), in a UTF-8 locale
// with its wide-character calls, every attribute byte as a colour pair plus A_BLINK, with nonl() so
// it may step down with LF as the viewer does. Its start-up strings before the first frame
// (alternate screen, keypad) are not counted against it; its first frame is its first refresh.
//
// Then the viewer itself on a pseudo-terminal of 80x25 (TERM=xterm-256color), medians of 21 rounds:
// the time from starting it to the last byte of its first frame, against bench/one_frame writing the
// same bytes (a C++ program that writes one full frame and exits), and against cat doing so; from a key (Enter) to the last byte of the page
// it brings; and the peak resident memory of a run through the demo to F10.
//
// usage: terminal_cost DEMO_FOLDER VIEWER [--show]   (DEMO_FOLDER holds AUTO.SJT)
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/renderer.h"

using namespace quorin;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> typed(const std::string& characters) {
    std::vector<std::string> keys;
    for (char c : characters) keys.push_back(std::string(1, c));
    return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The frames of a headless run of the whole program in `folder` with `keys`.
std::vector<Screen> journeyFrames(const std::string& folder, const std::vector<std::string>& keys) {
    static ViewerState state;  // large; kept off the stack
    state = ViewerState{};
    std::vector<Screen> frames;
    state.workingFolder = folder;
    state.console.keys.assign(keys.begin(), keys.end());
    state.console.toneMilliseconds = 0;
    state.console.frames = &frames;
    const RunResult result = runProgram(state, false);
    if (result.end != RunEnd::Normal) {
        std::cerr << "terminal_cost: the journey in " << folder << " did not end with F10 or an empty name\n";
        std::exit(1);
    }
    return frames;
}

// ---- ncurses ---------------------------------------------------------------------------------------

struct Curses {
    SCREEN* screen = nullptr;
    int pipeRead = -1;
    FILE* out = nullptr;
    FILE* in = nullptr;
    bool cursorVisible = true;
};

std::string gLastCurses;  // the bytes of the last drain, for TERMINAL_COST_DUMP

std::size_t drain(const Curses& curses) {
    std::size_t total = 0;
    char buffer[65536];
    gLastCurses.clear();
    for (;;) {
        const ssize_t n = read(curses.pipeRead, buffer, sizeof buffer);
        if (n <= 0) break;
        gLastCurses.append(buffer, static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
    }
    return total;
}

int cursesColour(int pcColour) { return ansiColour(pcColour & 7) + (pcColour & 8); }

Curses openCurses() {
    Curses curses;
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    curses.pipeRead = fds[0];
    curses.out = fdopen(fds[1], "w");
    curses.in = std::fopen("/dev/null", "r");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    curses.screen = newterm("xterm-256color", curses.out, curses.in);
    if (curses.screen == nullptr) {
        std::cerr << "terminal_cost: ncurses knows no xterm-256color\n";
        std::exit(1);
    }
    set_term(curses.screen);
    start_color();
    nonl();
    leaveok(stdscr, FALSE);
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < 16; ++foreground)
            init_pair(static_cast<short>(1 + background * 16 + foreground), static_cast<short>(cursesColour(foreground)),
                      static_cast<short>(cursesColour(background)));
    fflush(curses.out);
    drain(curses);
    return curses;
}

std::size_t cursesFrame(Curses& curses, const Screen& frame) {
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = cellAt(frame, row, column);
            char32_t codepoint = ' ';
            decodeUtf8Character(cp437Glyph(cell.code), codepoint);
            wchar_t text[2] = {static_cast<wchar_t>(codepoint), 0};
            cchar_t shown;
            const short pair = static_cast<short>(1 + ((cell.attribute >> 4) & 7) * 16 + (cell.attribute & 15));
            setcchar(&shown, text, (cell.attribute & 0x80) ? A_BLINK : A_NORMAL, pair, nullptr);
            mvwadd_wch(stdscr, row - 1, column - 1, &shown);  // the last cell reports ERR, but is stored
        }
    if (frame.cursorVisible != curses.cursorVisible) {
        curs_set(frame.cursorVisible ? 1 : 0);
        curses.cursorVisible = frame.cursorVisible;
    }
    wmove(stdscr, frame.cursorRow - 1, frame.cursorColumn - 1);
    wrefresh(stdscr);
    fflush(curses.out);
    return drain(curses);
}

void closeCurses(Curses& curses) {
    endwin();
    delscreen(curses.screen);
    std::fclose(curses.out);
    std::fclose(curses.in);
    close(curses.pipeRead);
}

// ---- the comparison --------------------------------------------------------------------------------

struct Totals {
    long long viewer = 0;
    long long curses = 0;
    double worstRatio = 0;
    int worstStep = 0;
};

double ratio(long long a, long long b) { return b == 0 ? (a == 0 ? 1.0 : 99.0) : double(a) / double(b); }

Totals compare(const char* name, const std::vector<Screen>& frames, bool show, Totals& changes) {
    std::cout << "\n" << name << " journey: " << frames.size() << " steps\n";
    std::cout << " step   viewer  ncurses  ratio\n";
    Curses curses = openCurses();
    Totals totals;
    RenderPen pen;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RenderPen before = pen;
        const std::size_t ours =
            i == 0 ? renderFull(frames[i], pen).size() : renderDiff(frames[i - 1], frames[i], pen).size();
        const std::size_t theirs = cursesFrame(curses, frames[i]);
        if (const char* dump = std::getenv("TERMINAL_COST_DUMP"); dump && std::string(dump) == name + std::to_string(i + 1)) {
            RenderPen again = before;
            const std::string bytes = i == 0 ? renderFull(frames[i], again) : renderDiff(frames[i - 1], frames[i], again);
            std::ofstream("/tmp/terminal_cost.viewer", std::ios::binary) << bytes;
            std::ofstream("/tmp/terminal_cost.ncurses", std::ios::binary) << gLastCurses;
        }
        const double r = ratio(static_cast<long long>(ours), static_cast<long long>(theirs));
        std::cout << std::setw(5) << i + 1 << std::setw(9) << ours << std::setw(9) << theirs << std::setw(7)
                  << std::fixed << std::setprecision(2) << r << (i == 0 ? "  first frame" : "") << "\n";
        if (show) std::cout << screenText(frames[i]);
        totals.viewer += static_cast<long long>(ours);
        totals.curses += static_cast<long long>(theirs);
        if (r > totals.worstRatio) totals.worstRatio = r, totals.worstStep = static_cast<int>(i + 1);
        if (i > 0) {
            changes.viewer += static_cast<long long>(ours);
            changes.curses += static_cast<long long>(theirs);
        }
    }
    closeCurses(curses);
    // The renderer's share of a key's way to the screen: the slowest step, each step timed as the best
    // of many runs (the least disturbed by whatever else the machine does).
    double slowest = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        double best = 1e9;
        for (int n = 0; n < 200; ++n) {
            RenderPen trial{frames[i - 1].cursorRow, frames[i - 1].cursorColumn, 7};
            const auto start = std::chrono::steady_clock::now();
            const std::size_t size = renderDiff(frames[i - 1], frames[i], trial).size();
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (size > 0 && us < best) best = us;
        }
        if (best < 1e9 && best > slowest) slowest = best;
    }
    std::cout << name << " slowest step to render: " << std::setprecision(1) << slowest << " us\n";
    std::cout << name << " total: viewer " << totals.viewer << " bytes, ncurses " << totals.curses << " bytes, ratio "
              << std::setprecision(3) << ratio(totals.viewer, totals.curses) << "; worst step " << totals.worstStep
              << " at " << std::setprecision(2) << totals.worstRatio << "\n";
    std::cout << name << " after the first frame: viewer " << changes.viewer << ", ncurses " << changes.curses
              << ", ratio " << std::setprecision(3) << ratio(changes.viewer, changes.curses) << "\n";
    return totals;
}

// ---- the viewer on a pseudo-terminal ---------------------------------------------------------------

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Child {
    pid_t pid = -1;
    int master = -1;
};

// Starts `program` (argv) in `folder` on a new 80x25 pseudo-terminal.
Child spawn(const std::string& folder, const std::vector<std::string>& program) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    Child child;
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        std::vector<char*> argv;
        for (const std::string& word : program) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Reads until `count` bytes have come (or a second passes); the time of the last one, 0 on a timeout.
double readBytes(const Child& child, std::size_t count) {
    std::size_t got = 0;
    char buffer[65536];
    while (got < count) {
        pollfd in{child.master, POLLIN, 0};
        if (poll(&in, 1, 1000) <= 0) return 0;
        const ssize_t n = read(child.master, buffer, sizeof buffer);
        if (n <= 0) return 0;
        got += static_cast<std::size_t>(n);
    }
    return secondsNow();
}

// The peak resident memory in kB once the child has ended.
long finish(Child& child) {
    char buffer[65536];
    for (int i = 0; i < 100; ++i) {  // drain whatever is left so the child can end
        pollfd in{child.master, POLLIN, 0};
        if (poll(&in, 1, 20) <= 0) break;
        if (read(child.master, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    close(child.master);
    return usage.ru_maxrss;
}

constexpr int kRounds = 21;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void timeTheViewer(const fs::path& demo, const std::string& viewer, const std::vector<Screen>& frames) {
    // What the viewer sends for its first frame and for the pages Enter brings, worked out as the
    // journey would have it.
    RenderPen pen;
    const std::string first = renderFull(frames[0], pen);
    std::vector<std::size_t> pageBytes;
    for (std::size_t i = 1; i <= 4; ++i) pageBytes.push_back(renderDiff(frames[i - 1], frames[i], pen).size());
    const fs::path frameFile = fs::temp_directory_path() / ("terminal_cost-frame-" + std::to_string(getpid()));
    {
        FILE* out = std::fopen(frameFile.c_str(), "wb");
        std::fwrite(first.data(), 1, first.size(), out);
        std::fclose(out);
    }

    std::vector<double> viewerStart, oneFrameStart, catStart, keyToScreen, peakKb;
    for (int round = 0; round < kRounds; ++round) {
        double start = secondsNow();
        Child oneFrame = spawn(demo.string(), {ONE_FRAME_BINARY, frameFile.string()});
        const double oneFrameDone = readBytes(oneFrame, first.size());
        finish(oneFrame);
        if (oneFrameDone > 0) oneFrameStart.push_back(oneFrameDone - start);

        start = secondsNow();
        Child cat = spawn(demo.string(), {"/bin/cat", frameFile.string()});
        const double catDone = readBytes(cat, first.size());
        finish(cat);
        if (catDone > 0) catStart.push_back(catDone - start);

        start = secondsNow();
        Child run = spawn(demo.string(), {viewer});
        const double drawn = readBytes(run, first.size());
        if (drawn > 0) viewerStart.push_back(drawn - start);
        for (std::size_t page : pageBytes) {
            const double sent = secondsNow();
            if (write(run.master, "\r", 1) != 1) break;
            const double shown = readBytes(run, page);
            if (shown > 0) keyToScreen.push_back(shown - sent);
        }
        [[maybe_unused]] const ssize_t ignored = write(run.master, "\x1b[21~", 5);  // F10
        peakKb.push_back(static_cast<double>(finish(run)));
    }
    fs::remove(frameFile);
    if (viewerStart.empty() || oneFrameStart.empty() || catStart.empty() || keyToScreen.empty()) {
        std::cerr << "terminal_cost: the viewer did not draw what the journey expects on the pty\n";
        return;
    }
    std::cout << std::setprecision(2) << "\nviewer on a pty, medians of " << kRounds << " rounds:\n"
              << "first frame (" << first.size() << " bytes): viewer " << median(viewerStart) * 1000
              << " ms, one_frame " << median(oneFrameStart) * 1000 << " ms (ratio "
              << median(viewerStart) / median(oneFrameStart) << "), cat " << median(catStart) * 1000
              << " ms (ratio " << median(viewerStart) / median(catStart) << ")\n"
              << "key to screen (Enter, the next page): " << median(keyToScreen) * 1000 << " ms, slowest "
              << *std::max_element(keyToScreen.begin(), keyToScreen.end()) * 1000 << " ms\n"
              << "peak resident memory to F10: " << median(peakKb) / 1024 << " MB\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: terminal_cost DEMO_FOLDER VIEWER [--show]\n";
        return 2;
    }
    const bool show = argc > 3 && std::string(argv[3]) == "--show";
    if (!std::setlocale(LC_ALL, "C.UTF-8")) {
        std::cerr << "terminal_cost: no C.UTF-8 locale\n";
        return 1;
    }
    const fs::path demo = fs::absolute(argv[1]);
    if (!fs::exists(demo / "AUTO.SJT")) {
        std::cerr << "terminal_cost: no AUTO.SJT in " << demo << "\n";
        return 1;
    }

    const std::vector<std::string> browse =
        std::vector<std::string>{kEnter, kEnter, kEnter, kEnter} + typed("y") + std::vector<std::string>{kEnter} +
        typed("a") + std::vector<std::string>{kEnter, functionKey(2)} + typed("b") +
        std::vector<std::string>{kEnter, functionKey(1), functionKey(3)} + typed("x") +
        std::vector<std::string>{kEnter, kEsc, functionKey(4)} + typed("7") + std::vector<std::string>{kEnter, kEnter} +
        typed("3") + std::vector<std::string>{kEnter, functionKey(10)};

    // The title journey runs where there is no AUTO: a folder of a few subjects, the demo among them.
    const fs::path titleFolder = fs::temp_directory_path() / ("terminal_cost-" + std::to_string(getpid()));
    fs::create_directories(titleFolder);
    for (const char* name : {"DEMO", "LESSON1", "LESSON2", "NOTES", "ATLAS", "RECIPES", "TOOLS"})
        fs::copy_file(demo / "AUTO.SJT", titleFolder / (std::string(name) + ".SJT"), fs::copy_options::overwrite_existing);
    const std::vector<std::string> title = typed("nothere") + std::vector<std::string>{kEnter, kEsc, functionKey(1), kEnter} + typed("demo") +
                                           std::vector<std::string>{kEnter, functionKey(10)};

    const std::vector<Screen> browseFrames = journeyFrames(demo.string(), browse);
    const std::vector<Screen> titleFrames = journeyFrames(titleFolder.string(), title);
    fs::remove_all(titleFolder);

    Totals browseChanges;
    Totals titleChanges;
    compare("browse", browseFrames, show, browseChanges);
    compare("title", titleFrames, show, titleChanges);
    timeTheViewer(demo, fs::absolute(argv[2]).string(), browseFrames);
    return 0;
}
