/*
 * Runs programs for tests in two ways. The first builds one shell command line, waits for it to
 * finish and reads back its two output files. The second forks and executes sjt directly, so the
 * caller gets its pid at once, can wait for the pause file, act, remove that file and then collect
 * the wait status.
 */
#include "support/captured_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", ""
    // and "b", and empty text gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CapturedRun runCapturing(const std::vector<std::string>& words, const RunOptions& options) {
    // Lives until the return value is built, so both files are read before the folder goes.
    TempFolder capture;
    std::string command = options.environment;
    for (const std::string& word : words) command += " " + shellQuote(word);
    command += " <" + shellQuote(options.input.empty() ? "/dev/null" : options.input);
    command += " >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), readFile(capture.file("out")), readFile(capture.file("err"))};
}

#ifdef SJT_BINARY
CapturedRun runSjtBinary(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> words{SJT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return runCapturing(words, options);
}

pid_t startSjtBinary(const std::vector<std::string>& args, const std::string& errPath, const std::string& pauseFlag,
                     const std::string& pauseAt) {
    std::vector<std::string> words{SJT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers borrow the strings in words, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    // A preloaded library comes ahead of the ASan runtime, which its link order check would
    // refuse. Appended last, this setting overrides an earlier one.
    const std::string asan = std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0";
    const pid_t child = ::fork();
    if (child != 0) {
        EXPECT_GT(child, 0) << "cannot start sjt";
        return child;
    }
    // Ignored signals and the signal mask survive execv, so both are reset here.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Opened for reading and writing because it serves as both standard input and output.
    const int in = ::open("/dev/null", O_RDWR);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(in, 1);
    ::dup2(err, 2);
    if (!pauseFlag.empty()) {
        ::setenv("LD_PRELOAD", PAUSE_AT_LIBRARY, 1);
        ::setenv("QUORIN_PAUSE_FLAG", pauseFlag.c_str(), 1);
        ::setenv("QUORIN_PAUSE_AT", pauseAt.c_str(), 1);
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    ::execv(SJT_BINARY, argv.data());
    ::_exit(127);
}

bool waitForPause(pid_t run, const std::string& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (::access(flag.c_str(), F_OK) == 0) return true;
        int status = 0;
        // WNOHANG gives 0 while the run goes on. A match reaps the child, so its pid must not be
        // waited for again.
        if (::waitpid(run, &status, WNOHANG) == run) {
            ADD_FAILURE() << "sjt ended (status " << status << ") before it paused";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "sjt did not pause within 30 seconds";
    return false;
}

int waitForEnd(pid_t run) {
    int status = 0;
    while (::waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
#endif

}  // namespace quorin::test
