#include "serve/build_run.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/shown_name.h"
#include "files/temporaries.h"

namespace quorin {

namespace {

constexpr int kResultFd = 3;

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Each error and warning as E or W, its length, a newline and its bytes (a message may hold any byte).
std::string encoded(const SiteBuildResult& result) {
    std::string out;
    for (const std::string& error : result.errors) out += "E" + std::to_string(error.size()) + "\n" + error;
    for (const std::string& warning : result.warnings) out += "W" + std::to_string(warning.size()) + "\n" + warning;
    return out;
}

void decode(const std::string& bytes, SiteBuildResult& result) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t newline = bytes.find('\n', at);
        if (newline == std::string::npos || newline == at) break;
        const std::size_t length = std::stoul(bytes.substr(at + 1, newline - at - 1));
        (bytes[at] == 'W' ? result.warnings : result.errors).push_back(bytes.substr(newline + 1, length));
        at = newline + 1 + length;
    }
}

[[noreturn]] void runInChild(const std::string& path, const std::string& workFolder, const ArchivePlace* place,
                             int number, int resultFd, pid_t parent) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // serve ended before the line above took hold
    // Nothing of serve's but the standard streams: a connection it closes must close for the client,
    // not stay open here.
    if (resultFd != kResultFd) {
        ::dup2(resultFd, kResultFd);
        ::close(resultFd);
    }
    ::fcntl(kResultFd, F_SETFD, FD_CLOEXEC);
    ::close_range(kResultFd + 1, ~0U, 0);
    // serve reads its ending signals from a descriptor; here they end the build as they end any sjt.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const SiteBuildResult result = buildSite(path, workFolder, number, place);
    const bool sent = writeAll(kResultFd, encoded(result));
    // _exit: the build's folder is serve's now, and no destructor may remove it.
    ::_exit(sent && result.site ? 0 : 1);
}

}  // namespace

bool startBuild(BuildRun& build, const std::string& path, const std::string& workFolder, const ArchivePlace* place,
                int number, std::string& error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        runInChild(path, workFolder, place, number, pipeFds[1], parent);
    }
    const int forkError = errno;
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        error = std::string("cannot start a process: ") + std::strerror(forkError);
        return false;
    }
    ::setpgid(pid, pid);  // as the child does, so that the group exists whichever runs first
    // A signal that ends serve ends the build first, before the folder it writes in is removed.
    (void)registerChildProcess(pid);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    build = BuildRun{};
    build.pid = pid;
    build.output = pipeFds[0];
    build.path = path;
    build.workFolder = workFolder;
    if (place) build.place = *place;
    build.archive = place != nullptr;
    build.number = number;
    return true;
}

bool collectBuild(BuildRun& build, SiteBuildResult& result) {
    if (build.pid < 0) return false;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(build.output, buffer, sizeof buffer);
        if (n > 0) {
            build.received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;  // EAGAIN: more to come
        break;                    // its end
    }
    int status = 0;
    while (::waitpid(build.pid, &status, 0) < 0 && errno == EINTR) {
    }
    forgetChildProcess(build.pid);
    ::close(build.output);
    result.errors.clear();
    result.warnings.clear();
    decode(build.received, result);
    result.site = nullptr;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.site = build.archive ? builtSite(build.place, build.number) : builtSite(build.workFolder, build.number);
    } else if (!WIFEXITED(status) || result.errors.empty()) {
        const char* name = WIFSIGNALED(status) ? sigabbrev_np(WTERMSIG(status)) : nullptr;
        const std::string how = !WIFSIGNALED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                                : name                ? std::string("by SIG") + name
                                                      : "by signal " + std::to_string(WTERMSIG(status));
        result.errors.push_back("sjt: the build of " + shownName(build.path) + " ended " + how);
    }
    build = BuildRun{};
    return true;
}

void stopBuild(BuildRun& build) {
    if (build.pid < 0) return;
    ::kill(-build.pid, SIGKILL);
    ::kill(build.pid, SIGKILL);
    while (::waitpid(build.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    forgetChildProcess(build.pid);
    ::close(build.output);
    build = BuildRun{};
}

}  // namespace quorin
