// sjt's temporaries never outlive it: a signal removes them before its default action, and what a
// killed run (SIGKILL) left behind goes with the next run into the same place, while a live writer's
// temporary and everything that is not sjt's stays.
#include "files/temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "files/output_file.h"
#include "publish/publish_fixtures.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readFile;
using test::temporariesIn;
using test::TempFolder;

std::string signalName(int sig) { return sigabbrev_np(sig) ? sigabbrev_np(sig) : std::to_string(sig); }

TEST(Temporaries, AKilledRunsAreRemovedByTheNextRunAndNothingElse) {
    TempFolder folder;
    // A writer that still runs holds its temporary locked; this test plays it.
    test::writeFile(folder.file("S.SJT.sjt-tmp-Live01"), "being written");
    const int live = ::open(folder.file("S.SJT.sjt-tmp-Live01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    test::writeFile(folder.file("S.SJT.sjt-tmp-Dead01"), "left by a killed run");
    fs::create_directory(folder.file("S.SJT.sjt-tmp-Dead02"));  // a killed folder output's, with its files
    test::writeFile(folder.file("S.SJT.sjt-tmp-Dead02/index.html"), "half a site");
    for (const char* other : {"T.SJT.sjt-tmp-Other1", "S.SJT.sjt-tmp-short", "S.SJT.tmp-Legacy", "S.SJT.sjt-tmp-bad!!!"})
        test::writeFile(folder.file(other), "not S.SJT's temporary");

    ASSERT_TRUE(writeFileSafely(folder.file("S.SJT"), "new").ok);
    EXPECT_EQ(namesIn(folder.path),
              (std::vector<std::string>{"S.SJT", "S.SJT.sjt-tmp-Live01", "S.SJT.sjt-tmp-bad!!!", "S.SJT.sjt-tmp-short",
                                        "S.SJT.tmp-Legacy", "T.SJT.sjt-tmp-Other1"}));
    ::close(live);

    // A folder output clears its own the same way, beside the folder and inside it.
    fs::create_directory(folder.file("site"));
    test::writeFile(folder.file("site/.sjt-output"), "");
    test::writeFile(folder.file("site/.sjt-tmp-Dead03"), "left inside by a killed run");
    test::writeFile(folder.file("site.sjt-tmp-Dead04"), "left beside by a killed run");
    FolderOutput output;
    ASSERT_TRUE(beginFolderOutput(folder.file("site"), {"index.html"}, output).ok);
    EXPECT_FALSE(fs::exists(folder.file("site/.sjt-tmp-Dead03")));
    EXPECT_FALSE(fs::exists(folder.file("site.sjt-tmp-Dead04")));
    const std::vector<std::string> names = namesIn(folder.path);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.rfind("site.", 0) == 0; }),
              1);  // its own
    abandonFolderOutput(output);
}

// The built sjt paused with its output whole in the temporary, then signalled: it ends by that signal
// and leaves nothing behind, the earlier output as it was.
TEST(Temporaries, EverySignalRemovesTheTemporaryFirst) {
    TempFolder work;
    const std::string demo = test::demoSubjectPath();
    ASSERT_EQ(test::runSjtBinary({"html", demo, "-o", work.file("site")}).status, 0);
    ASSERT_EQ(test::runSjtBinary({"dump", demo, "-o", work.file("demo.sjs")}).status, 0);
    test::writeFile(work.file("DEMO.SJT"), "an earlier build");
    const std::string index = readFile(work.file("site/index.html"));
    const std::string source = readFile(work.file("demo.sjs"));

    struct Case {
        std::vector<std::string> args;
        std::vector<int> signals;
    };
    const std::vector<int> all{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1,  SIGUSR2, SIGALRM,
                               SIGPIPE, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,
                               SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGABRT};
    const Case cases[] = {
        {{"html", demo, "-o", work.file("site")}, all},
        {{"dump", demo, "-o", work.file("demo.sjs")}, {SIGINT, SIGTERM, SIGHUP, SIGPIPE}},
        {{"build", work.file("demo.sjs"), "-o", work.file("DEMO.SJT")}, {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}},
    };
    for (const Case& c : cases) {
        for (int sig : c.signals) {
            SCOPED_TRACE(c.args[0] + " and SIG" + signalName(sig));
            const std::string flag = work.file("paused");
            const pid_t run = test::startSjtBinary(c.args, work.file("err"), flag);
            if (!test::waitForPause(run, flag)) {
                ::kill(run, SIGKILL);
                test::waitForEnd(run);
                continue;
            }
            ASSERT_EQ(temporariesIn(work.path).size(), 1u) << "no temporary while sjt is paused in it";
            ::kill(run, sig);
            const int status = test::waitForEnd(run);
            ::unlink(flag.c_str());
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
            EXPECT_EQ(temporariesIn(work.path), std::vector<std::string>{});
            EXPECT_EQ(readFile(work.file("site/index.html")), index);
            EXPECT_EQ(readFile(work.file("demo.sjs")), source);
            EXPECT_EQ(readFile(work.file("DEMO.SJT")), "an earlier build");
            EXPECT_EQ(namesIn(work.path), (std::vector<std::string>{"DEMO.SJT", "demo.sjs", "err", "site"}));
        }
    }
}

// SIGKILL cannot be caught: the temporary stays, and the next run into the same place removes it.
TEST(Temporaries, AfterSigkillTheNextRunClearsUp) {
    TempFolder work;
    const std::string demo = test::demoSubjectPath();
    const std::vector<std::vector<std::string>> commands{
        {"html", demo, "-o", work.file("site")},
        {"dump", demo, "-o", work.file("demo.sjs")},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const std::string flag = work.file("paused");
        const pid_t run = test::startSjtBinary(args, work.file("err"), flag);
        ASSERT_TRUE(test::waitForPause(run, flag));
        ::kill(run, SIGKILL);
        const int status = test::waitForEnd(run);
        ::unlink(flag.c_str());
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(temporariesIn(work.path).size(), 1u);

        const test::CapturedRun next = test::runSjtBinary(args);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(temporariesIn(work.path), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::exists(work.file("site/index.html")));
    EXPECT_EQ(readFile(work.file("demo.sjs")).rfind("# Subject source written by sjt dump.", 0), 0u);
}

// A registered child process (as Graphviz's dot is) ends with sjt: the signal's handler kills it.
TEST(Temporaries, ARegisteredChildEndsWithItsParent) {
    // Orphans come to this process, so the grandchild's end can be seen.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        removeTemporariesOnSignals();
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) ::pause();
        }
        registerChildProcess(child);
        (void)!::write(pipeFds[1], &child, sizeof child);
        for (;;) ::pause();
    }
    pid_t child = 0;
    ASSERT_EQ(::read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::kill(parent, SIGTERM);
    const int parentStatus = test::waitForEnd(parent);
    EXPECT_TRUE(WIFSIGNALED(parentStatus) && WTERMSIG(parentStatus) == SIGTERM);
    const int childStatus = test::waitForEnd(child);
    EXPECT_TRUE(WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == SIGKILL) << "status " << childStatus;
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A work folder (sjt serve's, sjt preview's) is a temporary like any other: a signal removes it with
// everything in it. A process forked from its maker without exec (serve's builds) inherits the
// table, and a signal that ends that process leaves its maker's folder alone.
TEST(Temporaries, AWorkFolderGoesWithItsMakerOnlyAtASignal) {
    TempFolder tmp;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        removeTemporariesOnSignals();
        ::setenv("TMPDIR", tmp.path.c_str(), 1);
        Temporary work;
        if (!makeWorkFolder("sjt-test", work).ok) ::_exit(2);
        std::filesystem::create_directories(work.path + "/build-1/site");
        test::writeFile(work.path + "/build-1/site/index.html", "a page");
        const pid_t forked = ::fork();
        if (forked == 0) {
            for (;;) ::pause();
        }
        (void)!::write(pipeFds[1], &forked, sizeof forked);
        for (;;) ::pause();
    }
    pid_t forked = 0;
    ASSERT_EQ(::read(pipeFds[0], &forked, sizeof forked), static_cast<ssize_t>(sizeof forked));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const std::vector<std::string> made = namesIn(tmp.path);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("sjt-test-", 0), 0u);
    EXPECT_EQ(made[0].size(), std::string("sjt-test-XXXXXX").size());
    EXPECT_EQ(fs::status(tmp.file(made[0])).permissions(), fs::perms::owner_all);

    ::kill(forked, SIGTERM);
    // It is the maker's child, which does not reap it: ended once it is a zombie.
    const std::string stat = "/proc/" + std::to_string(forked) + "/stat";
    for (int tries = 0; tries < 500 && readFile(stat).find(") Z ") == std::string::npos; ++tries) ::usleep(10000);
    EXPECT_NE(readFile(stat).find(") Z "), std::string::npos);
    EXPECT_EQ(readFile(tmp.file(made[0]) + "/build-1/site/index.html"), "a page");

    ::kill(maker, SIGUSR1);
    const int status = test::waitForEnd(maker);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << "status " << status;
    EXPECT_EQ(namesIn(tmp.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorin
