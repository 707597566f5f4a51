// The real viewer on a pseudo-terminal of its own, flooded with type-ahead while it is busy beeping:
// its memory (from /proc) stays where it was, and the flood is taken (read and dropped) instead of
// being queued for minutes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "authoring/subject_writer.h"
#include "support/journey.h"

#ifndef QUORIN_BINARY
#error "QUORIN_BINARY must name the viewer binary"
#endif

namespace quorin::test {
namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A /proc/PID/status figure in kB, or -1.
long long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    return -1;
}

// The viewer as the session leader of a fresh 80x25 pseudo-terminal; the test plays the emulator.
struct ViewerOnPty {
    int master = -1;
    pid_t pid = -1;
    std::string output;  // everything the viewer has written

    bool start(const std::string& folder) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
        const std::string slave = ptsname(master);
        // Under the sanitizers freed blocks are held back on purpose; what is measured here is what the
        // viewer keeps, so the child holds none back.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string sanitizerOptions = std::string(options ? options : "") + ":quarantine_size_mb=0";
        pid = fork();
        if (pid == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
            if (fd < 0 || chdir(folder.c_str()) != 0) _exit(127);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            if (fd > 2) close(fd);
            setenv("TERM", "xterm", 1);
            setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
            execl(QUORIN_BINARY, QUORIN_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        return pid > 0;
    }

    ~ViewerOnPty() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Reads what the viewer writes and writes `input` to it, until all of `input` is taken and (when
    // given) `shown` has appeared in the output; false when that takes longer than timeoutMs.
    bool exchange(const std::string& input, const std::string& shown, int timeoutMs) {
        std::size_t written = 0;
        std::size_t searched = 0;
        const long long deadline = nowMs() + timeoutMs;
        for (;;) {
            const long long left = deadline - nowMs();
            if (left <= 0) return false;
            pollfd fd{master, static_cast<short>(POLLIN | (written < input.size() ? POLLOUT : 0)), 0};
            const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
            const bool seen = shown.empty() || output.find(shown, searched) != std::string::npos;
            if (!seen) searched = output.size() > shown.size() ? output.size() - shown.size() : 0;
            if (seen && written == input.size()) return true;
            if (ready <= 0) continue;
            if (fd.revents & POLLIN) {
                char buffer[65536];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
            }
            if (fd.revents & POLLOUT) {
                const ssize_t n = write(master, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
            }
            if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) return false;
        }
    }
};

TEST(TypeAheadFlood, AMegabyteTypedWhileBusyLeavesTheViewersMemoryAsItWas) {
    TempFolder folder;
    PageOutline page;
    page.number = 1;
    page.rows = {{"Flooded page"}};
    page.choices = {{'1', 1}};
    writeFile(folder.file("AUTO.SJT"), subjectBytes(SubjectOutline{"Flood", {page}}));

    ViewerOnPty viewer;
    ASSERT_TRUE(viewer.start(folder.path));
    ASSERT_TRUE(viewer.exchange("", "[F10]-Quit", 10000)) << viewer.output;
    const long long peakBefore = statusKilobytes(viewer.pid, "VmHWM");
    ASSERT_GT(peakBefore, 0);

    // A wrong answer, Enter and Esc (followed by a byte that makes no sequence with it), over and over:
    // every answer beeps, and every beep looks at what has been typed meanwhile.
    std::string flood;
    while (flood.size() < 1024 * 1024) flood += "!\r\x1b";
    EXPECT_TRUE(viewer.exchange(flood, "", 20000)) << "the viewer does not take the flood";
    // Queued, the megabyte would take some 32 MB (a string for every key); what the kept type-ahead and
    // one read's keys take is far below the limit, which leaves room for a sanitizer's allocator.
    const long long peakAfter = statusKilobytes(viewer.pid, "VmHWM");
    EXPECT_LT(peakAfter - peakBefore, 4096) << "peak memory " << peakBefore << " kB before, " << peakAfter
                                            << " kB after";

    // And it still ends as ever on a signal.
    ASSERT_EQ(kill(viewer.pid, SIGTERM), 0);
    int status = 0;
    const long long deadline = nowMs() + 10000;
    pid_t ended = 0;
    while ((ended = waitpid(viewer.pid, &status, WNOHANG)) == 0 && nowMs() < deadline) viewer.exchange("", "", 20);
    ASSERT_EQ(ended, viewer.pid);
    viewer.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace quorin::test
