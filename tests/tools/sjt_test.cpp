// The sjt command line, run as the built program, and the demo subject it builds, shown by the viewer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/cp437.h"
#include "authoring/subject_check.h"
#include "authoring/subject_dump.h"
#include "authoring/subject_source.h"
#include "authoring/subject_writer.h"
#include "publish/publish_fixtures.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

#ifndef SJT_BINARY
#error "the sjt tool is needed for these tests"
#endif

namespace quorin {
namespace {

using test::CapturedRun;
using test::demoSourcePath;
using test::readFile;
using test::runSjtBinary;
using test::TempFolder;

// The sanitizers reserve terabytes of address space, so only a plain build can run under a limit on it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

struct Limits {
    rlim_t addressSpace = RLIM_INFINITY;  // ulimit -v
    rlim_t fileSize = RLIM_INFINITY;      // ulimit -f
};

struct LimitedRun {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;
    std::string out, err;
    long peakKilobytes = 0;  // the largest resident size it reached
};

// Runs the built sjt in a child under the limits, without a shell between, and measures its memory.
LimitedRun sjtLimited(const std::vector<std::string>& args, Limits limits) {
    TempFolder capture;
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit space{limits.addressSpace, limits.addressSpace};
        const rlimit size{limits.fileSize, limits.fileSize};
        if (kAddressSpaceCanBeLimited) ::setrlimit(RLIMIT_AS, &space);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::dup2(::open(capture.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(capture.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        std::vector<char*> argv{const_cast<char*>(SJT_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(SJT_BINARY, argv.data());
        ::_exit(127);
    }
    LimitedRun run;
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = readFile(capture.file("out"));
    run.err = readFile(capture.file("err"));
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// The address space sjt has mapped once it has started: measured while it waits to open a FIFO
// that nothing writes to, then ended.
rlim_t startupAddressSpace() {
    TempFolder folder;
    const std::string fifo = folder.file("waits");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        ::execl(SJT_BINARY, SJT_BINARY, "check", fifo.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    long kilobytes = 0;
    for (int tries = 0; tries < 500 && kilobytes == 0; ++tries) {
        ::usleep(10000);
        // Once it blocks in the FIFO's open, its libraries are all mapped.
        const std::string wchan = readFile("/proc/" + std::to_string(child) + "/wchan");
        if (wchan.find("partner") == std::string::npos && wchan.find("fifo") == std::string::npos) continue;
        const std::string status = readFile("/proc/" + std::to_string(child) + "/status");
        const auto at = status.find("VmSize:");
        if (at != std::string::npos) kilobytes = std::stol(status.substr(at + 7));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GT(kilobytes, 0) << "sjt never came to wait on the FIFO";
    return static_cast<rlim_t>(kilobytes) << 10;
}

// Help and the version on stdout; a mistake in the command line is one line naming it and where the
// help is, never the whole usage.
TEST(SjtCommandLine, HelpGoesToStdoutAndMistakesToStderr) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // a line that stdout begins with, or "" for nothing
        std::string err;  // all of stderr
    };
    const std::string tryMain = "Try 'sjt --help'.\n";
    const Case cases[] = {
        {{"--help"}, 0, "usage: sjt COMMAND", ""},
        {{"-h"}, 0, "usage: sjt COMMAND", ""},
        {{"help"}, 0, "usage: sjt COMMAND", ""},
        {{"-V"}, 0, "sjt (Quorin) " QUORIN_VERSION "\n", ""},
        {{"build", "--help"}, 0, "usage: sjt build SOURCE -o NAME.SJT [-v]\n", ""},
        {{"dump", "-h"}, 0, "usage: sjt dump NAME.SJT [-o SOURCE]\n", ""},
        {{"help", "check"}, 0, "usage: sjt check NAME.SJT\n", ""},
        {{"find", "-ih"}, 0, "usage: sjt find [OPTION]... PATTERN PATH...\n", ""},
        // Help wins over a mistake beside it.
        {{"text", "--frob", "--help"}, 0, "usage: sjt text NAME.SJT [--page N] [-o FILE]\n", ""},
        {{}, 2, "", "sjt: no command given\n" + tryMain},
        {{"frobnicate"}, 2, "", "sjt: unknown command frobnicate\n" + tryMain},
        {{"help", "frobnicate"}, 2, "", "sjt: unknown command frobnicate\n" + tryMain},
        {{"--frobnicate"}, 2, "", "sjt: unknown option --frobnicate\n" + tryMain},
        {{"build", demoSourcePath()}, 2, "", "sjt: build needs -o NAME.SJT\nTry 'sjt build --help'.\n"},
        {{"build", "-o"}, 2, "", "sjt: -o needs a file name\nTry 'sjt build --help'.\n"},
        {{"build", "-v=1", "x", "-o", "X.SJT"}, 2, "", "sjt: unknown option -=\nTry 'sjt build --help'.\n"},
        {{"build", "--verbose=1", "x", "-o", "X.SJT"}, 2, "", "sjt: --verbose takes no argument\nTry 'sjt build --help'.\n"},
        {{"dump", "--colour", "X.SJT"}, 2, "", "sjt: unknown option --colour\nTry 'sjt dump --help'.\n"},
        {{"dump", "--colour=red", "X.SJT"}, 2, "", "sjt: unknown option --colour\nTry 'sjt dump --help'.\n"},
        {{"dump"}, 2, "", "sjt: dump needs a subject file\nTry 'sjt dump --help'.\n"},
        {{"check", "A.SJT", "B.SJT"}, 2, "", "sjt: one file at a time: unexpected B.SJT\nTry 'sjt check --help'.\n"},
        {{"check", "-o", "x", "A.SJT"}, 2, "", "sjt: unknown option -o\nTry 'sjt check --help'.\n"},
        {{"find", "Answer"}, 2, "", "sjt: find needs a subject file or folder\nTry 'sjt find --help'.\n"},
        {{"completions", "tcsh"}, 2, "",
         "sjt: completions are made for bash, zsh and fish, not tcsh\nTry 'sjt completions --help'.\n"},
        {{"dump", "/"}, 1, "", "sjt: cannot read /: it is a folder\n"},
        {{"check", "/nonexistent/NO.SJT"}, 1, "", "sjt: cannot read /nonexistent/NO.SJT: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE("sjt " + name);
        CapturedRun run = runSjtBinary(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, std::string(c.out).size()), c.out) << run.out;
        if (!*c.out) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
    }
    // Every command is listed, help too.
    EXPECT_NE(runSjtBinary({"--help"}).out.find("\n  help [COMMAND]  "), std::string::npos);
}

// The ways of giving an option that people know from other tools all reach the command: long names,
// an argument in the same word, grouped flags, and "--" before an operand that begins with '-'.
TEST(SjtCommandLine, OptionsInEveryUsualForm) {
    TempFolder folder;
    test::writeFile(folder.file("-odd.sjs"), readFile(demoSourcePath()));
    const std::string built = buildSubject(readFile(demoSourcePath())).bytes.value_or("?");
    const std::vector<std::vector<std::string>> lines = {
        {"build", demoSourcePath(), "--output", folder.file("A.SJT"), "--verbose"},
        {"build", demoSourcePath(), "--output=" + folder.file("A.SJT"), "-v"},
        {"build", "-vo" + folder.file("A.SJT"), demoSourcePath()},
        {"build", "-v", "-o", folder.file("A.SJT"), "--", folder.file("-odd.sjs")},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line[2]);
        std::filesystem::remove(folder.file("A.SJT"));
        const CapturedRun run = runSjtBinary(line);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, folder.file("A.SJT") + ": " + std::to_string(built.size() / kRecordSize) + " records, " +
                               std::to_string(built.size()) + " bytes\n");
        EXPECT_EQ(readFile(folder.file("A.SJT")), built);
    }
    // find takes its options before the pattern only, so a file named like an option is searched.
    const CapturedRun find = runSjtBinary({"find", "-i", "WELCOME TO", test::demoSubjectPath(), "-i"});
    EXPECT_EQ(find.status, 2);
    EXPECT_EQ(find.err, "sjt: cannot read -i: No such file or directory\n");
    EXPECT_NE(find.out.find(":title:\u263a  Welcome to Quorin"), std::string::npos) << find.out;
}

TEST(SjtCommandLine, BuildIsSilentOnSuccessAndNamesTheLineOfAMistake) {
    TempFolder folder;
    CapturedRun built = runSjtBinary({"build", demoSourcePath(), "-o", folder.file("AUTO.SJT")});
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(built.out, "");
    EXPECT_EQ(built.err, "");
    EXPECT_EQ(readFile(folder.file("AUTO.SJT")), buildSubject(readFile(demoSourcePath())).bytes.value_or("?"));

    test::writeFile(folder.file("bad.sjs"), "title Bad\npage 1\n|snow ❄\nchoice ab -> 1\n");
    CapturedRun bad = runSjtBinary({"build", folder.file("bad.sjs"), "-o", folder.file("BAD.SJT")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, folder.file("bad.sjs") + ":3:7: error: '❄' (U+2744) has no code page 437 form\n" +
                           folder.file("bad.sjs") +
                           ":4:8: error: 'ab' is not a key; a key is one character from ! to ~, or the word space\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("BAD.SJT")));

    CapturedRun verbose = runSjtBinary({"build", demoSourcePath(), "-o", folder.file("V.SJT"), "-v"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.out.find("V.SJT: "), std::string::npos);
}

TEST(SjtCommandLine, DumpAndCheckReportOnAFile) {
    TempFolder folder;
    SubjectOutline outline{"Loops", {}};
    outline.pages.push_back({.number = 1, .rows = {{"menu"}}, .choices = {{'a', 2}, {'b', 9}}});
    outline.pages.push_back({.number = 2, .rows = {{"two"}}});
    SubjectImage image = layOutSubject(outline);
    putLink(image, 11, 12);
    for (int slot = 1; slot <= 3; ++slot) putTextSlot(image, 12, slot, "again", -1);
    putLink(image, 12, 12);
    std::string bytes = imageBytes(image);
    test::writeFile(folder.file("L.SJT"), bytes);

    CapturedRun dump = runSjtBinary({"dump", folder.file("L.SJT")});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, dumpSubject(bytes).text);
    EXPECT_NE(dump.err.find(folder.file("L.SJT") + ": warning: page 2: its chain comes back"), std::string::npos)
        << dump.err;
    CapturedRun dumpToFile = runSjtBinary({"dump", folder.file("L.SJT"), "-o", folder.file("l.sjs")});
    EXPECT_EQ(dumpToFile.status, 0);
    EXPECT_EQ(dumpToFile.out, "");
    EXPECT_EQ(readFile(folder.file("l.sjs")), dump.out);

    CapturedRun check = runSjtBinary({"check", folder.file("L.SJT")});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out,
              folder.file("L.SJT") + ": page 1: error: choice b leads to page 9, which is not in the directory\n" +
                  folder.file("L.SJT") +
                  ": page 2: error: it never ends: its chain of records comes round again without moving down\n");

    // Warnings alone leave the status at 0.
    outline.pages.push_back({.number = 3});
    outline.pages[0].choices[1].targetPage = 2;
    test::writeFile(folder.file("W.SJT"), subjectBytes(outline));
    CapturedRun warned = runSjtBinary({"check", folder.file("W.SJT")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out,
              folder.file("W.SJT") +
                  ": page 3: warning: no choice, default page or previous-menu page leads here; only F4 reaches it\n");

    // The demo the build makes for `make run` (examples/CMakeLists.txt) is clean too.
    CapturedRun clean = runSjtBinary({"check", std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT"});
    EXPECT_EQ(clean.status, 0) << clean.err << "(is the demo_subject target built?)";
    EXPECT_EQ(clean.out, "");
}

// Each way a user could lose a file by naming the wrong output: refused before anything is written,
// and every file involved is as it was.
TEST(SjtSafety, AnOutputThatIsAnInputOrAFolderIsRefused) {
    TempFolder folder;
    const std::string source = readFile(demoSourcePath());
    test::writeFile(folder.file("s.sjs"), source);
    std::filesystem::create_symlink("s.sjs", folder.file("link.sjs"));
    std::filesystem::create_hard_link(folder.file("s.sjs"), folder.file("second.sjs"));
    ASSERT_EQ(runSjtBinary({"build", folder.file("s.sjs"), "-o", folder.file("S.SJT")}).status, 0);
    const std::string subject = readFile(folder.file("S.SJT"));
    std::filesystem::create_directory(folder.file("site"));
    const struct {
        std::vector<std::string> args;  // file names inside the folder
        std::string error;
    } cases[] = {
        {{"build", "s.sjs", "-o", "s.sjs"}, "cannot write {s.sjs}: it is the same file as the input {s.sjs}"},
        {{"build", "s.sjs", "-o", "link.sjs"}, "cannot write {link.sjs}: it is the same file as the input {s.sjs}"},
        {{"build", "link.sjs", "-o", "second.sjs"},
         "cannot write {second.sjs}: it is the same file as the input {link.sjs}"},
        {{"build", "s.sjs", "-o", "site"}, "cannot write {site}: it is a folder"},
        {{"dump", "S.SJT", "-o", "S.SJT"}, "cannot write {S.SJT}: it is the same file as the input {S.SJT}"},
        {{"dump", "S.SJT", "-o", "site"}, "cannot write {site}: it is a folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        std::string error = "sjt: " + c.error + "\n";
        for (const std::string& arg : c.args) {
            args.push_back(arg.find('.') != std::string::npos || arg == "site" ? folder.file(arg) : arg);
            const std::string braced = "{" + arg + "}";
            for (auto at = error.find(braced); at != std::string::npos; at = error.find(braced))
                error.replace(at, braced.size(), folder.file(arg));
        }
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " -o " + c.args[3]);
        const CapturedRun run = runSjtBinary(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_EQ(readFile(folder.file("s.sjs")), source);
        EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.sjs")));
        EXPECT_EQ(readFile(folder.file("S.SJT")), subject);
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("site")));
    }
}

// A file size limit (or a full disk) part way through: the old output stays byte for byte.
TEST(SjtSafety, AWriteThatFailsPartWayKeepsTheOldOutput) {
    TempFolder folder;
    test::writeFile(folder.file("small.sjs"), "title Small\npage 1\n|one row\n");
    ASSERT_EQ(runSjtBinary({"build", folder.file("small.sjs"), "-o", folder.file("S.SJT")}).status, 0);
    const std::string old = readFile(folder.file("S.SJT"));
    ASSERT_EQ(runSjtBinary({"dump", folder.file("S.SJT"), "-o", folder.file("s.sjs")}).status, 0);
    const std::string oldSource = readFile(folder.file("s.sjs"));
    test::writeFile(folder.file("big.sjs"), readFile(demoSourcePath()));

    Limits limits;
    limits.fileSize = 4096;  // the demo's subject file is several times that
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"build", folder.file("big.sjs"), "-o", folder.file("S.SJT")}, folder.file("S.SJT")},
        {{"dump", std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT", "-o", folder.file("s.sjs")}, folder.file("s.sjs")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const LimitedRun run = sjtLimited(c.args, limits);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "sjt: cannot write " + c.output + ": File too large\n");
    }
    EXPECT_EQ(readFile(folder.file("S.SJT")), old);
    EXPECT_EQ(readFile(folder.file("s.sjs")), oldSource);
    EXPECT_EQ(test::temporariesIn(folder.path), std::vector<std::string>{});
}

// A folder output that fails names the folder and the reason once, whatever ": " the name holds.
TEST(SjtSafety, AFolderOutputsErrorKeepsItsReasonWhole) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("a: b"));
    Limits limits;
    limits.fileSize = 128;  // room for the message, none for the folder's marker file
    const LimitedRun run = sjtLimited({"html", test::demoSubjectPath(), "-o", folder.file("a: b/site")}, limits);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sjt: cannot write " + folder.file("a: b/site") + ": File too large\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("a: b")));
}

// Inputs that never end, or end far past what the format addresses, cost bounded memory; one that
// cannot be read is an error naming the file and the reason.
TEST(SjtSafety, EndlessHugeAndUnreadableInputsAreBounded) {
    TempFolder folder;
    {
        const int fd = ::open(folder.file("sparse.sjt").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // 2 GB that take no room on the disk
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    Limits limits;
    limits.addressSpace = rlim_t{512} << 20;
    constexpr long kMostKilobytes = 200 * 1024;

    const std::string tooLong =
        ": warning: it is longer than a subject file can be (8,388,352 bytes, 32,767 records of 256); only that "
        "much is read, and the rest is never shown\n";
    const std::string page1Missing = ": page 1: error: page 1 is not in the directory: F3 and F2 halt the viewer";
    const std::string sourceTooLong =
        ": it is longer than a subject source can be (67,108,864 bytes, 64 MiB; a full subject needs about half "
        "that)\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool fedEndlessly;  // a writer pours zero bytes into the FIFO for as long as it is read
        int status;
        std::string err;
        std::string out;  // what stdout begins with
    } cases[] = {
        {"check /dev/zero", {"check", "/dev/zero"}, false, 1, "/dev/zero" + tooLong, "/dev/zero" + page1Missing},
        {"check a 2 GB sparse file", {"check", folder.file("sparse.sjt")}, false, 1, folder.file("sparse.sjt") + tooLong,
         folder.file("sparse.sjt") + page1Missing},
        {"dump an endless FIFO", {"dump", folder.file("fifo")}, true, 0, folder.file("fifo") + tooLong,
         "# Subject source written by sjt dump.\ntitle \\|\\x00*40\n"},
        {"build /dev/zero", {"build", "/dev/zero", "-o", folder.file("Z.SJT")}, false, 1,
         "sjt: cannot read /dev/zero" + sourceTooLong, ""},
        {"build an endless FIFO", {"build", folder.file("fifo"), "-o", folder.file("Z.SJT")}, true, 1,
         "sjt: cannot read " + folder.file("fifo") + sourceTooLong, ""},
        {"dump a file that fails to read", {"dump", "/proc/self/mem"}, false, 1,
         "sjt: cannot read /proc/self/mem: Input/output error\n", ""},
        {"check a file that fails to read", {"check", "/proc/self/mem"}, false, 1,
         "sjt: cannot read /proc/self/mem: Input/output error\n", ""},
        // The publishing commands read a subject the same way, with the same words.
        {"text /dev/zero", {"text", "/dev/zero"}, false, 0, "/dev/zero" + tooLong, "--- page 1 (opening) ---\n"},
        {"find in an endless FIFO", {"find", "x", folder.file("fifo")}, true, 1, folder.file("fifo") + tooLong, ""},
        {"map a 2 GB sparse file", {"map", folder.file("sparse.sjt")}, false, 0, folder.file("sparse.sjt") + tooLong,
         "digraph subject {\n"},
        {"png an endless FIFO", {"png", folder.file("fifo"), "-o", folder.file("Z.png")}, true, 0,
         folder.file("fifo") + tooLong, ""},
        {"html /dev/zero", {"html", "/dev/zero", "-o", folder.file("site")}, false, 0, "/dev/zero" + tooLong, ""},
        {"text a file that fails to read", {"text", "/proc/self/mem"}, false, 1,
         "sjt: cannot read /proc/self/mem: Input/output error\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t writer = -1;
        if (c.fedEndlessly) {
            writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                ::signal(SIGPIPE, SIG_DFL);
                const int fd = ::open(folder.file("fifo").c_str(), O_WRONLY);
                const std::string zeros(65536, '\0');
                while (::write(fd, zeros.data(), zeros.size()) > 0) {
                }
                ::_exit(0);
            }
        }
        const LimitedRun run = sjtLimited(c.args, limits);
        if (writer > 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_LT(run.peakKilobytes, kMostKilobytes);
        EXPECT_FALSE(std::filesystem::exists(folder.file("Z.SJT")));
    }
}

// A subject that comes through a pipe is published as the same file on the disk is.
TEST(SjtSafety, ASubjectThroughAPipeIsReadAsTheFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("disk"));
    std::filesystem::create_directory(folder.file("pipe"));
    const std::string bytes = readFile(std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT");
    test::writeFile(folder.file("disk/AUTO.SJT"), bytes);
    ASSERT_EQ(::mkfifo(folder.file("pipe/AUTO.SJT").c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(folder.file("pipe/AUTO.SJT").c_str(), O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    const CapturedRun piped = runSjtBinary({"text", folder.file("pipe/AUTO.SJT")});
    ::waitpid(writer, nullptr, 0);
    const CapturedRun onDisk = runSjtBinary({"text", folder.file("disk/AUTO.SJT")});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, onDisk.out);
    EXPECT_NE(piped.out.find("--- page 61 ---"), std::string::npos);
}

// A report that cannot reach its reader is a failure, not a success with nothing said, and it is
// told one way, with its reason. A message that cannot be told fails the run too.
TEST(SjtSafety, AReportToAFullDiskFails) {
    TempFolder folder;
    SubjectOutline outline{"Lost", {}};
    outline.pages.push_back({.number = 1, .rows = {{"menu"}}});
    outline.pages.push_back({.number = 2});  // a warning only: check would end with status 0
    test::writeFile(folder.file("L.SJT"), subjectBytes(outline));
    ASSERT_EQ(runSjtBinary({"check", folder.file("L.SJT")}).status, 0);
    const std::string subject = folder.file("L.SJT");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 1},
        {{"-V"}, 1},
        {{"build", "--help"}, 1},
        {{"help", "map"}, 1},
        {{"completions", "fish"}, 1},
        {{"build", demoSourcePath(), "-o", folder.file("V.SJT"), "-v"}, 1},
        {{"dump", subject}, 1},
        {{"check", subject}, 1},
        {{"text", subject}, 1},
        {{"map", subject}, 1},
        {{"find", "menu", subject}, 2},  // find's error status, as grep's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::string line = "'" SJT_BINARY "'";
        for (const std::string& arg : c.args) line += " '" + arg + "'";
        line += " >/dev/full 2>'" + folder.file("err") + "'";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(readFile(folder.file("err")), "sjt: cannot write the standard output: No space left on device\n");
    }

    // The warning about a name the viewer cannot open is lost: the file is written, the run fails.
    const std::string line = "'" SJT_BINARY "' build '" + demoSourcePath() + "' -o '" + folder.file("long-name.SJT") +
                             "' 2>/dev/full";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.file("long-name.SJT")));
}

// A file name holding control bytes is shown escaped wherever sjt names it, on stderr and on stdout,
// so an escape sequence in a name never reaches the terminal.
TEST(SjtSafety, NamesWithControlBytesAreShownEscaped) {
    TempFolder folder;
    const std::string odd = "\x1B]0;owned\x07\x1B[2J\n\f\x7F\x9B" "31m\xC2\x85\xFF";
    const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J\\x0A\\x0C\\x7F\\x9B31m\\xC2\\x85\\xFF";
    const std::string dir = folder.path + "/" + odd;
    const std::string dirShown = folder.path + "/" + shown;
    std::filesystem::create_directory(dir);
    SubjectOutline outline{"Odd", {}};
    outline.pages.push_back({.number = 1, .rows = {{"menu"}}, .choices = {{'a', 9}}});
    test::writeFile(dir + "/A.SJT", subjectBytes(outline));
    test::writeFile(dir + "/bad.sjs", "title Bad\npage 1\nnonsense\n");
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"check", dir + "/none.SJT"}, "", "sjt: cannot read " + dirShown + "/none.SJT: No such file or directory\n"},
        {{"text", dir + "/none.SJT"}, "", "sjt: cannot read " + dirShown + "/none.SJT: No such file or directory\n"},
        {{"check", dir + "/A.SJT"}, dirShown + "/A.SJT: page 1: error: choice a leads to page 9, which is not in the directory\n", ""},
        {{"find", "menu", dir + "/A.SJT"}, dirShown + "/A.SJT:1:3:menu\n", ""},
        {{"build", dir + "/bad.sjs", "-o", dir + "/B.SJT"}, "", dirShown + "/bad.sjs:3:1: error: "},
        {{"dump", dir + "/A.SJT", "-o", dir}, "", "sjt: cannot write " + dirShown + ": it is a folder\n"},
        {{"map", dir + "/A.SJT", "-o", dir + "/no/map.dot"}, "", "sjt: cannot write " + dirShown + "/no/map.dot: "},
        {{"html", dir + "/A.SJT", "-o", dir}, "", "sjt: cannot write " + dirShown + ": it is a folder that holds files"},
        {{"find", odd, dir + "/A.SJT"}, "", ""},  // no match, nothing said
        {{"dump", "--" + odd}, "", "sjt: unknown option --" + shown + "\nTry 'sjt dump --help'.\n"},
        {{odd}, "", "sjt: unknown command " + shown + "\nTry 'sjt --help'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const CapturedRun run = runSjtBinary(c.args);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        for (const std::string& text : {run.out, run.err})
            for (char byte : text) {
                const auto code = static_cast<unsigned char>(byte);
                EXPECT_TRUE(code == '\n' || (code >= 0x20 && code != 0x7F && code != 0xFF && code != 0x9B && code != 0x85))
                    << "a raw byte " << int(code) << " in: " << text;
            }
    }
}

// Memory that runs out is one line and status 1, never an abort (and nothing is written).
TEST(SjtSafety, RunningOutOfMemoryIsOneLineAndStatus1) {
    if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "a sanitizer build cannot run under a limit on address space";
    TempFolder folder;
    Limits limits;
    // Enough to start (the libraries sjt links are mapped first), too little to hold a 64 MiB source.
    limits.addressSpace = startupAddressSpace() + (rlim_t{40} << 20);
    const LimitedRun run = sjtLimited({"build", "/dev/zero", "-o", folder.file("Z.SJT")}, limits);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sjt: out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("Z.SJT")));
}

// A source that would need more than a subject file holds is refused, and the reader stops early.
TEST(SjtSafety, ASourceBeyondTheFormatIsRefused) {
    TempFolder folder;
    std::string pages = "title Many\n";
    for (int page = 1; page <= 513; ++page) pages += "page " + std::to_string(page) + "\n";
    test::writeFile(folder.file("pages.sjs"), pages);
    std::string rows = "title Long\npage 1\n";
    for (int row = 0; row < 100000; ++row) rows += "|row\n";
    test::writeFile(folder.file("rows.sjs"), rows);
    std::string mistakes;
    for (int line = 0; line < 1000; ++line) mistakes += "nonsense\n";
    test::writeFile(folder.file("mistakes.sjs"), mistakes);
    const struct {
        const char* file;
        std::string lastError;
    } cases[] = {
        {"pages.sjs", ":1:1: error: a subject holds at most 512 pages\n"},
        {"rows.sjs", ":98276:1: error: the pages so far need more than 32767 records, all that a subject file can "
                     "address; the rest of the source is not read\n"},
        {"mistakes.sjs", ":101:1: error: too many errors; the rest of the source is not read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CapturedRun run = runSjtBinary({"build", folder.file(c.file), "-o", folder.file("OUT.SJT")});
        EXPECT_EQ(run.status, 1);
        const std::string last = folder.file(c.file) + c.lastError;
        ASSERT_GE(run.err.size(), last.size());
        EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
        EXPECT_FALSE(std::filesystem::exists(folder.file("OUT.SJT")));
    }
}

// The demo as a newcomer meets it: built by sjt into AUTO.SJT, opened by the viewer at start.
TEST(SjtDemo, TheViewerShowsTheDemoFirstPage) {
    TempFolder folder;
    ASSERT_EQ(runSjtBinary({"build", demoSourcePath(), "-o", folder.file("AUTO.SJT")}).status, 0);

    ViewerState state;
    state.workingFolder = folder.path;
    state.subjectName = "AUTO";
    ASSERT_TRUE(openConsole(state.console, false));
    ASSERT_TRUE(openSubject(state));
    const Screen& screen = state.console.screen;

    // Rows 3 to 22 are page 1's rows exactly as the source writes them.
    ParsedSource demo = parseSubjectSource(readFile(demoSourcePath()));
    ASSERT_TRUE(demo.ok());
    const PageOutline& page1 = demo.source.pages.front().outline;
    ASSERT_EQ(page1.number, 1);
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE("text row " + std::to_string(row));
        std::string expected;
        std::string bytes = row <= static_cast<int>(page1.rows.size()) ? page1.rows[row - 1].text : "";
        bytes.resize(kTextWidth, ' ');
        for (char c : bytes) expected += cp437Glyph(static_cast<std::uint8_t>(c));
        EXPECT_EQ(rowText(screen, row + 2), expected);
    }
    std::string header = rowText(screen, 1);
    EXPECT_EQ(header.substr(0, 5), " AUTO");
    EXPECT_NE(header.find("Welcome to Quorin"), std::string::npos) << header;
    EXPECT_NE(header.find("Page:   1"), std::string::npos) << header;
    EXPECT_NE(rowText(screen, 24).find("[F1]-Prev page"), std::string::npos);
    closeSubjectFile(state);
    closeConsole(state.console);

    // The whole program on it: Enter alone takes the tour on to page 2; F10 ends the run normally.
    test::Journey tour = test::runJourney(folder.path, {kEnter});
    EXPECT_NE(tour.text().find("HOW PAGES WORK"), std::string::npos) << tour.text();
    EXPECT_EQ(tour.beeps, 0);
    EXPECT_EQ(test::runJourney(folder.path, {functionKey(10)}).result.end, RunEnd::Normal);
}

}  // namespace
}  // namespace quorin
