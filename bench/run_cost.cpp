// What one run of a program costs: wall seconds, processor seconds (user and system), peak resident
// kilobytes and the bytes it wrote (every write it made, to files or anywhere, as the kernel counts
// them in /proc/PID/io: a hard link or a rename writes none). Read just before the run is reaped, so
// every thread it had is counted.
//
// usage: run_cost OUT COMMAND ARGUMENT...   OUT gets "SECONDS USER SYSTEM KILOBYTES WRITTEN"; the
// command's own output goes where this program's does. The exit status is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: run_cost OUT COMMAND ARGUMENT...\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    if (child < 0) return std::perror("fork"), 2;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long written = -1;
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    for (std::string name; io >> name;) {
        long long value = 0;
        io >> value;
        if (name == "wchar:") written = value;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return std::perror(argv[1]), 2;
    std::fprintf(out, "%.2f %.2f %.2f %ld %lld\n", seconds, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                 usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6, usage.ru_maxrss, written);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
