#include "app/program_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <filesystem>
#include <gtest/gtest.h>

#include "app/viewer_state.h"
#include "console/keys.h"
#include "authoring/subject_writer.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/screen_compare.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::Journey;
using test::runJourney;
using test::TempFolder;
using test::writeFile;
using test::operator+;

int lowestFreeDescriptor() {
    int fd = ::dup(0);
    ::close(fd);
    return fd;
}

// A state as start-up leaves it: headless console taken, subject name set, the folder given.
struct StartedState {
    ViewerState state;
    explicit StartedState(const std::string& folder, const std::string& name = "AUTO") {
        state.workingFolder = folder;
        EXPECT_TRUE(openConsole(state.console, false));
        state.subjectName = name;
    }
    ~StartedState() { closeSubjectFile(state); }
};

TEST(OpenSubject, ANameThatDoesNotOpenChangesNothing) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("PIPE.SJT").c_str(), 0600), 0);
    fs::create_directory(folder.file("DIR.SJT"));
    writeFile(folder.file("A"), "");  // a file, not a drive folder
    for (const char* name : {"AUTO", "PIPE", "DIR", "A:AUTO", "B:AUTO", ""}) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        StartedState started(folder.path, name);
        ViewerState& state = started.state;
        writeText(state.console, "before");
        Screen screenBefore = state.console.screen;
        int freeBefore = lowestFreeDescriptor();

        EXPECT_FALSE(openSubject(state));
        EXPECT_EQ(state.console.screen, screenBefore);
        EXPECT_EQ(state.subjectFile.fd, -1);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
        EXPECT_EQ(state.subjectTitle, "");
        EXPECT_EQ(state.currentPage, 0);
        EXPECT_EQ(state.currentRecord, 0);
        EXPECT_EQ(state.directory.cells, PageDirectory{}.cells);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "DIR.SJT", "PIPE.SJT"}));  // nothing created
}

TEST(OpenSubject, AnEmptyFileOpensWithAZeroTitleAndAnEmptyDirectory) {
    TempFolder folder;
    writeFile(folder.file("auto.sjt"), "");
    StartedState started(folder.path);
    ViewerState& state = started.state;
    ASSERT_TRUE(openSubject(state));
    EXPECT_GE(state.subjectFile.fd, 0);
    EXPECT_EQ(state.subjectTitle, std::string(40, '\0'));
    EXPECT_EQ(state.directory.cells, PageDirectory{}.cells);
    EXPECT_EQ(state.currentPage, 1);
    EXPECT_EQ(state.currentRecord, 10);
    EXPECT_EQ(state.nextRecord, 0);
    EXPECT_EQ(state.subjectName, "AUTO");  // the name stays as typed, whatever the file's case
}

TEST(OpenSubject, TheFirstPageIsRecordTenWhereverTheDirectoryPutsPageOne) {
    SubjectImage image;
    putTitle(image, "Title with trailing blanks");
    putDirectoryEntry(image, 1, 1, 2, 10);
    putDirectoryEntry(image, 1, 2, 1, 11);
    putTextSlot(image, 10, 2, "record ten");
    putTextSlot(image, 11, 2, "record eleven");
    putLink(image, 11, 11);
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), imageBytes(image));
    StartedState started(folder.path);
    ViewerState& state = started.state;

    ASSERT_TRUE(openSubject(state));
    EXPECT_EQ(state.subjectTitle, "Title with trailing blanks              ");
    EXPECT_EQ(state.directory.cells[0][0], (DirectoryEntry{2, 10}));
    EXPECT_EQ(state.directory.cells[0][1], (DirectoryEntry{1, 11}));
    EXPECT_EQ(state.currentPage, 1);
    EXPECT_EQ(state.currentRecord, 10);  // record 10 has no link, so the page ends there
}

TEST(ProgramEnds, ADiskFailureWhileOpeningEndsTheRunWithTheFaultNotice) {
    // Reading address 0 of the process's own memory fails with EIO, like a bad sector would.
    TempFolder folder;
    fs::create_symlink("/proc/self/mem", folder.file("AUTO.SJT"));
    int freeBefore = lowestFreeDescriptor();
    Journey journey = runJourney(folder.path, {});

    EXPECT_EQ(journey.result.end, RunEnd::Fault);
    EXPECT_EQ(journey.result.exitStatus, 1);
    // Start-up cleared the screen and left the cursor at row 1: the notice goes on the next row,
    // and nothing else (no title screen) is drawn.
    std::vector<std::string> rows(kRows, "");
    rows[1] = "Disk Media Error";
    EXPECT_TRUE(test::screenIs(journey.screen, rows));
    EXPECT_TRUE(journey.screen.cursorVisible);  // the console was given back
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore);  // and the subject file closed
}

// Runs the real program with the given standard streams; gives its wait status.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun runBinary(const std::string& folder) {
    std::string outPath = folder + "/../" + fs::path(folder).filename().string() + ".out";
    std::string errPath = outPath + ".err";
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(99);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(QUORIN_BINARY, QUORIN_BINARY, static_cast<char*>(nullptr));
        ::_exit(98);
    }
    ProgramRun run;
    ::waitpid(child, &run.status, 0);
    run.out = test::readFile(outPath);
    run.err = test::readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

TEST(ProgramEnds, WithoutATerminalTheProgramSaysSoInOneLineAndFails) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), "");
    ProgramRun run = runBinary(folder.path);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
}

// ---- Journeys to every end ---------------------------------------------------------------------------

// A subject whose first page offers '2' (page 2 at record 0), '5' (page 5 at record -5) and '7'
// (page 7, not listed); the directory has no page 1.
std::string troubleSubject() {
    SubjectOutline outline{"Trouble", {}};
    outline.pages.push_back({.number = 3, .rows = {{"first page"}}, .choices = {{'2', 2}, {'5', 5}, {'7', 7}}});
    SubjectImage image = layOutSubject(outline);
    putDirectoryEntry(image, 1, 2, 2, 0);
    putDirectoryEntry(image, 1, 3, 5, -5);
    return imageBytes(image);
}

int rowHolding(const Journey& journey, const std::string& text) {
    int found = 0;
    for (int r = 1; r <= 25; ++r) {
        if (journey.row(r).find(text) == std::string::npos) continue;
        EXPECT_EQ(found, 0) << "\"" << text << "\" on rows " << found << " and " << r;
        found = r;
    }
    return found;
}

TEST(ProgramEnds, NormalEndsClearTheScreen) {
    struct Case { const char* name; bool withAuto; std::vector<std::string> keys; };
    for (const Case& c : {Case{"F10 on the first page", true, {functionKey(10)}},
                          Case{"F10 after a notice", true, {"x", kEnter, kEsc, functionKey(10)}},
                          Case{"empty subject name", false, {kEnter}}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.withAuto) writeFile(folder.file("AUTO.SJT"), troubleSubject());
        int freeBefore = lowestFreeDescriptor();
        Journey journey = runJourney(folder.path, c.keys);
        EXPECT_EQ(journey.result.end, RunEnd::Normal);
        EXPECT_EQ(journey.result.exitStatus, 0);
        EXPECT_TRUE(test::screenIs(journey.screen, std::vector<std::string>(kRows, "")));
        EXPECT_TRUE(journey.screen.cursorVisible);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
    }
}

TEST(ProgramEnds, StopsLeaveTheScreenWithTheirNoticeOnTheRowAfterTheCursor) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        RunEnd end;
        const char* notice;
    };
    for (const Case& c : {
             Case{"page at record 0", {"2", kEnter}, RunEnd::Fault, "Bad record number"},
             Case{"page at record -5", {"5", kEnter}, RunEnd::Fault, "Illegal function call"},
             Case{"F3 without page 1", {functionKey(3)}, RunEnd::Halt, "Halted: page 1 not found ([F3]-Main menu)"},
             Case{"break at a beep", {"7", kEnter, kBreak}, RunEnd::Break, "*Break*"},
         }) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeFile(folder.file("AUTO.SJT"), troubleSubject());
        int freeBefore = lowestFreeDescriptor();
        Journey journey = runJourney(folder.path, c.keys);

        EXPECT_EQ(journey.result.end, c.end);
        EXPECT_EQ(journey.result.exitStatus, 1);
        // The screen is not cleared (row 25, which never scrolls, keeps its legend); the response
        // prompt's row is just above the notice, which starts in column 1.
        EXPECT_EQ(rowHolding(journey, "[F10]-Quit"), 25);
        int noticeRow = rowHolding(journey, c.notice);
        ASSERT_GT(noticeRow, 1);
        EXPECT_EQ(journey.row(noticeRow).substr(0, std::string(c.notice).size()), c.notice);
        EXPECT_NE(journey.row(noticeRow - 1).find("[F1]-Prev page"), std::string::npos);
        EXPECT_TRUE(journey.screen.cursorVisible);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
    }
}

TEST(ProgramEnds, ReadFailuresOfATypedSubjectAreFaultsNotNotFound) {
    // Only the existence test and the open are caught at the prompt; a read that fails afterwards
    // ends the run, and the title screen does not come back.
    TempFolder folder;
    fs::create_symlink("/proc/self/mem", folder.file("BAD.SJT"));
    Journey journey = runJourney(folder.path, test::typed("BAD") + std::vector<std::string>{kEnter});
    EXPECT_EQ(journey.result.end, RunEnd::Fault);
    EXPECT_EQ(journey.result.exitStatus, 1);
    int noticeRow = rowHolding(journey, "Disk Media Error");
    ASSERT_GT(noticeRow, 1);
    EXPECT_NE(journey.row(noticeRow - 1).find("BAD"), std::string::npos);  // the prompt row
    EXPECT_EQ(rowHolding(journey, "NOT FOUND"), 0);
}

TEST(ProgramEnds, RunningOutOfScriptedKeysHasItsOwnStatus) {
    // Without AUTO the title screen comes at once, silently; with it, never. Either way the screen
    // is left as it was when the keys ran out.
    for (bool withAuto : {false, true}) {
        SCOPED_TRACE(withAuto ? "AUTO.SJT present" : "no AUTO.SJT");
        TempFolder folder;
        if (withAuto) writeFile(folder.file("AUTO.SJT"), troubleSubject());
        Journey journey = runJourney(folder.path, {});
        EXPECT_EQ(journey.result.end, RunEnd::ScriptEnded);
        EXPECT_NE(journey.result.exitStatus, 0);
        EXPECT_NE(journey.result.exitStatus, 1);
        EXPECT_EQ(journey.beeps, 0);
        EXPECT_EQ(rowHolding(journey, "Enter subject name") != 0, !withAuto);
        EXPECT_EQ(rowHolding(journey, "[F10]-Quit") != 0, withAuto);
    }
}

// The real program on a pseudo-terminal: a termination signal from outside ends it by that same
// signal, with the terminal's modes given back first.
TEST(ProgramEnds, ATerminationSignalEndsTheProgramByThatSignal) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempFolder folder;
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        std::string slaveName = ::ptsname(master);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(master, TIOCSWINSZ, &size);

        pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            int slave = ::open(slaveName.c_str(), O_RDWR);
            if (slave < 0 || ::chdir(folder.path.c_str()) != 0) ::_exit(99);
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::execl(QUORIN_BINARY, QUORIN_BINARY, static_cast<char*>(nullptr));
            ::_exit(98);
        }
        // Drain the output (a full pty would stall the program) until the title screen is up.
        using Clock = std::chrono::steady_clock;
        std::string output;
        auto drain = [&](int waitMs) {
            pollfd p{master, POLLIN, 0};
            char bytes[4096];
            while (::poll(&p, 1, waitMs) > 0) {
                ssize_t got = ::read(master, bytes, sizeof bytes);
                if (got <= 0) break;
                output.append(bytes, static_cast<std::size_t>(got));
            }
        };
        auto giveUp = Clock::now() + std::chrono::seconds(5);
        while (output.find("subject") == std::string::npos && Clock::now() < giveUp) drain(100);
        EXPECT_NE(output.find("subject"), std::string::npos) << "the title screen never came";

        ::kill(child, signalNumber);
        int status = 0;
        pid_t done = 0;
        giveUp = Clock::now() + std::chrono::seconds(5);
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < giveUp) drain(50);
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end on the signal";
        }
        EXPECT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signalNumber);
        }
        termios modes{};
        ASSERT_EQ(::tcgetattr(master, &modes), 0);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_lflag & ICANON);
        ::close(master);
    }
}

}  // namespace
}  // namespace quorin
