// What `sjt map` costs Graphviz. Subjects: a tree of menus whose pages each lead to up to three pages
// below, to one page elsewhere ("see also"), on to the next page with Enter and back to their menu
// with F2, of 32, 64, 128 and 512 pages (the most a directory lists); a book of 512 pages, each on to
// the next and back to the one before, F2 to its contents (page 1); and 512 pages of 20 keys each
// to pages anywhere (made with a fixed seed), as dense as the format allows, or to pages that do not
// exist, each a page of its own. For each it prints the
// wall time and peak memory of dot laying out the map sjt writes, then the time of the whole
// `sjt map -o FILE.svg`. Each run is stopped at a cap, shown as "> CAP s".
//
// usage: map_layout SJT [CAP_SECONDS]
// Run it with another build's sjt to compare two versions of the map on the same subjects.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/subject_writer.h"

namespace {

struct Measure {
    double seconds = 0;
    long peakKilobytes = 0;
    bool finished = false;  // within the cap
    bool ok = false;        // and with status 0
};

// One run of `words` with its output thrown away, in a process group of its own so that a run past
// the cap is stopped with everything it started.
Measure run(const std::vector<std::string>& words, double capSeconds) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Measure measure;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return measure;
    if (child == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    setpgid(child, child);
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) {
            measure.finished = true;
            break;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > capSeconds) {
            kill(-child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakKilobytes = usage.ru_maxrss;
    measure.ok = measure.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

std::int16_t page(int number) { return static_cast<std::int16_t>(number); }

std::string menuSubject(int pages) {
    quorin::SubjectOutline outline;
    outline.title = std::to_string(pages) + " pages of menus";
    for (int number = 1; number <= pages; ++number) {
        quorin::PageOutline outlinePage;
        outlinePage.number = page(number);
        outlinePage.rows = {{"Page " + std::to_string(number) + ": a topic of its own"},
                            {"1, 2, 3: further down   s: see also   Enter: next   F2: back"}};
        for (int child = 0; child < 3; ++child) {
            const int below = 3 * number - 1 + child;
            if (below <= pages) outlinePage.choices.push_back({static_cast<std::uint8_t>('1' + child), page(below)});
        }
        outlinePage.choices.push_back({'s', page(number * 7 % pages + 1)});
        outlinePage.defaultPage = page(number % pages + 1);
        if (number > 1) outlinePage.previousMenuPage = page((number + 1) / 3);
        outline.pages.push_back(outlinePage);
    }
    return quorin::subjectBytes(outline);
}

std::string bookSubject(int pages) {
    quorin::SubjectOutline outline;
    outline.title = "A book of " + std::to_string(pages) + " pages";
    for (int number = 1; number <= pages; ++number) {
        quorin::PageOutline outlinePage;
        outlinePage.number = page(number);
        outlinePage.rows = {{"Chapter " + std::to_string(number)}, {"n: next   p: back   F2: contents"}};
        if (number < pages) outlinePage.choices.push_back({'n', page(number + 1)});
        if (number > 1) outlinePage.choices.push_back({'p', page(number - 1)});
        if (number < pages) outlinePage.defaultPage = page(number + 1);
        if (number > 1) outlinePage.previousMenuPage = 1;
        outline.pages.push_back(outlinePage);
    }
    return quorin::subjectBytes(outline);
}

std::string denseSubject(int pages) {
    quorin::SubjectOutline outline;
    outline.title = std::to_string(pages) + " pages of 20 keys";
    unsigned seed = 12345;
    auto anyPage = [&] {
        seed = seed * 1103515245u + 12345u;
        return page(static_cast<int>((seed >> 16) % static_cast<unsigned>(pages)) + 1);
    };
    for (int number = 1; number <= pages; ++number) {
        quorin::PageOutline outlinePage;
        outlinePage.number = page(number);
        outlinePage.rows = {{"Page " + std::to_string(number)}};
        for (int key = 0; key < 20; ++key) outlinePage.choices.push_back({static_cast<std::uint8_t>('a' + key), anyPage()});
        outlinePage.defaultPage = anyPage();
        outlinePage.previousMenuPage = anyPage();
        outline.pages.push_back(outlinePage);
    }
    return quorin::subjectBytes(outline);
}

std::string lostSubject(int pages) {
    quorin::SubjectOutline outline;
    outline.title = std::to_string(pages) + " pages of 20 keys to no page";
    for (int number = 1; number <= pages; ++number) {
        quorin::PageOutline outlinePage;
        outlinePage.number = page(number);
        outlinePage.rows = {{"Page " + std::to_string(number)}};
        for (int key = 0; key < 20; ++key)
            outlinePage.choices.push_back({static_cast<std::uint8_t>('a' + key), page(1000 + number * 20 + key)});
        outlinePage.defaultPage = page(20000 + number);
        outline.pages.push_back(outlinePage);
    }
    return quorin::subjectBytes(outline);
}

std::string shown(const Measure& m, double capSeconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    if (!m.finished)
        text << "> " << capSeconds << " s";
    else
        text << m.seconds << " s" << (m.ok ? "" : " FAILED");
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: map_layout SJT [CAP_SECONDS]\n";
        return 2;
    }
    const std::string sjt = std::filesystem::absolute(argv[1]).string();
    const double cap = argc == 3 ? std::atof(argv[2]) : 120;
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("map-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);

    bool ok = true;
    struct Shape {
        std::string name;
        std::string bytes;
    };
    const Shape shapes[] = {{"menus, 32 pages", menuSubject(32)},   {"menus, 64 pages", menuSubject(64)},
                            {"menus, 128 pages", menuSubject(128)}, {"menus, 512 pages", menuSubject(512)},
                            {"book, 512 pages", bookSubject(512)},  {"20 keys, 512 pages", denseSubject(512)},
                            {"20 lost, 512 pages", lostSubject(512)}};
    std::cout << "subject             dot -Tsvg    dot peak MB  sjt map -o FILE.svg\n";
    int count = 0;
    for (const Shape& shape : shapes) {
        const std::string base = (work / ("S" + std::to_string(++count))).string();
        const std::string subject = base + ".SJT";
        const std::string dot = base + ".gv";
        const std::string svg = base + ".svg";
        if (!quorin::writeSubjectFile(subject, shape.bytes) || !run({sjt, "map", subject, "-o", dot}, cap).ok) {
            std::cerr << "map_layout: cannot make the map of " << shape.name << "\n";
            ok = false;
            continue;
        }
        Measure layout = run({"dot", "-Tsvg", dot, "-o", (work / "dot.svg").string()}, cap);
        Measure whole = run({sjt, "map", subject, "-o", svg}, cap);
        ok = ok && layout.ok && whole.ok;
        std::cout << std::left << std::setw(20) << shape.name << std::setw(12) << shown(layout, cap) << std::right
                  << std::setw(12) << std::fixed << std::setprecision(1) << layout.peakKilobytes / 1024.0 << "  "
                  << shown(whole, cap) << "\n";
    }
    std::filesystem::remove_all(work);
    return ok ? 0 : 1;
}
