// A helper program and everything it starts end when sjt stops it, and when sjt itself ends by any
// signal: the stand-in programs here record their process ids, and /proc says whether they still run.
#include "publish/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "authoring/subject_writer.h"
#include "support/files.h"
#include "support/journey.h"

extern char** environ;

namespace quorin {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

// Whether the process has ended (gone, or a zombie no one has reaped yet) within `wait`.
bool endsWithin(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const std::size_t state = text.rfind(')');
        if (state != std::string::npos && text.compare(state, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The number a stand-in wrote into `file`, once it is there (0 if it never is).
pid_t pidIn(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = test::readFile(file);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

TEST(ChildProcess, StoppingEndsTheChildAndWhatItStarted) {
    Child child;
    ASSERT_EQ(startChild("sh", {"-c", "sleep 60 & echo $!; wait"}, "", child).error, "");
    EXPECT_FALSE(waitForChild(child, std::chrono::steady_clock::now() + 300ms));
    const pid_t grandchild = static_cast<pid_t>(std::stol(child.out));
    stopChild(child);
    EXPECT_TRUE(child.ended);
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL);
    EXPECT_TRUE(endsWithin(grandchild, 5s));
}

TEST(ChildProcess, InputInOutputAndStatusBack) {
    Child child;
    const std::string input(300000, 'x');
    ASSERT_EQ(startChild("sh", {"-c", "cat; echo said >&2; exit 3"}, input, child).error, "");
    EXPECT_TRUE(waitForChild(child, std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(child.out, input);
    EXPECT_EQ(child.err, "said\n");
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 3);

    Child none;
    const Status missing = startChild("no-such-program-anywhere", {}, "", none);
    EXPECT_EQ(missing.systemError, ENOENT);
    EXPECT_EQ(missing.error, "no-such-program-anywhere is not installed");
}

// sjt map -o FILE.svg with a dot that never finishes, ended by a signal: dot ends with it, and no
// picture is left.
TEST(ChildProcess, DotEndsWithSjtOnAnySignal) {
    TempFolder folder;
    SubjectOutline outline;
    outline.pages = {PageOutline{}};
    test::writeFile(folder.file("ONE.SJT"), subjectBytes(outline));
    test::writeFile(folder.file("dot"), "#!/bin/sh\necho $$ > \"$DOT_PID\".tmp && mv \"$DOT_PID\".tmp \"$DOT_PID\"\nexec sleep 60\n");
    ::chmod(folder.file("dot").c_str(), 0755);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string pidFile = folder.file("dot.pid");
        ::unlink(pidFile.c_str());
        std::vector<std::string> environment{"PATH=" + folder.path + ":/usr/bin:/bin", "DOT_PID=" + pidFile};
        std::vector<std::string> words{SJT_BINARY, "map", folder.file("ONE.SJT"), "-o", folder.file("map.svg")};
        std::vector<char*> argv, envp;
        for (std::string& word : words) argv.push_back(word.data());
        for (std::string& setting : environment) envp.push_back(setting.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t sjt = 0;
        ASSERT_EQ(posix_spawn(&sjt, SJT_BINARY, nullptr, nullptr, argv.data(), envp.data()), 0);
        const pid_t dot = pidIn(pidFile);
        ASSERT_GT(dot, 0) << "the stand-in dot never ran";
        ::kill(sjt, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(sjt, &status, 0), sjt);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_TRUE(endsWithin(dot, 5s)) << "dot outlived sjt";
        if (!endsWithin(dot, 0ms)) ::kill(dot, SIGKILL);
        EXPECT_FALSE(std::filesystem::exists(folder.file("map.svg")));
    }
}

}  // namespace
}  // namespace quorin
