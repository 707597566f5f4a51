#include "publish/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files/temporaries.h"

namespace quorin {

namespace {

// What one stream of a child may bring; sjt's helpers write a few megabytes at most.
constexpr std::size_t kMostOutput = std::size_t{64} << 20;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The file PATH names for `program`, or "" when there is none to run.
std::string programPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + program;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void reaped(Child& child, int status) {
    child.ended = true;
    child.status = status;
    closeFd(child.output);
    closeFd(child.errors);
}

// The child has ended (it is a zombie, not yet reaped), or cannot be waited for.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR) return true;
    return info.si_pid == pid;
}

// Reaps a child that has ended or been killed; the signal path forgets it first, so it can never
// kill another process that is given the same number.
int reap(pid_t pid) {
    forgetChildProcess(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

Status startChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                  Child& child) {
    const std::string path = programPath(program);
    if (path.empty()) return {false, program + " is not installed", ENOENT};
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int in = ::memfd_create("sjt-child-input", MFD_CLOEXEC);
    if (in < 0) return systemFailed("cannot hold its input", errno);
    if (!writeAll(in, input) || ::lseek(in, 0, SEEK_SET) != 0) {
        const Status failure = systemFailed("cannot hold its input", errno);
        ::close(in);
        return failure;
    }
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const Status failure = systemFailed("cannot make a pipe", errno);
        for (int* fd : {&in, &out[0], &out[1], &err[0], &err[1]}) closeFd(*fd);
        return failure;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // sjt ended before the line above took hold
        // What sjt ignores or blocks for itself is not the child's business.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(number, &standard, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    const int forkError = errno;
    closeFd(in);
    closeFd(out[1]);
    closeFd(err[1]);
    if (pid < 0) {
        closeFd(out[0]);
        closeFd(err[0]);
        return systemFailed("cannot start it", forkError);
    }
    ::setpgid(pid, pid);  // as the child does, so that the group exists whichever runs first
    (void)registerChildProcess(pid);  // if the table is full, PR_SET_PDEATHSIG still ends it with sjt
    child = Child{};
    child.pid = pid;
    child.output = out[0];
    child.errors = err[0];
    return {};
}

bool waitForChild(Child& child, std::chrono::steady_clock::time_point deadline) {
    if (child.ended) return true;
    char buffer[65536];
    while (child.output >= 0 || child.errors >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct Stream {
            int* fd;
            std::string* text;
        };
        Stream streams[2];
        pollfd fds[2];
        nfds_t count = 0;
        for (Stream stream : {Stream{&child.output, &child.out}, Stream{&child.errors, &child.err}}) {
            if (*stream.fd < 0) continue;
            streams[count] = stream;
            fds[count++] = {*stream.fd, POLLIN, 0};
        }
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t got = ::read(*streams[i].fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                closeFd(*streams[i].fd);
                continue;
            }
            streams[i].text->append(buffer, static_cast<std::size_t>(got));
            if (streams[i].text->size() > kMostOutput) {
                child.tooMuch = true;
                stopChild(child);
                return true;
            }
        }
    }
    // Its output has ended; the program itself ends a moment later.
    while (!hasEnded(child.pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped(child, reap(child.pid));
    return true;
}

void stopChild(Child& child) {
    if (child.pid <= 0 || child.ended) return;
    ::kill(-child.pid, SIGKILL);
    reaped(child, reap(child.pid));
}

}  // namespace quorin
