#include "app/program_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/viewer_state.h"
#include "subject/subject_writer.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::Journey;
using test::runJourney;
using test::TempFolder;
using test::writeFile;

int lowestFreeDescriptor() {
    int fd = ::dup(0);
    ::close(fd);
    return fd;
}

std::string blankRows(int from, int to) {
    std::string rows;
    for (int r = from; r <= to; ++r) rows += std::string(80, ' ');
    return rows;
}

std::string rowsOf(const Journey& journey, int from, int to) {
    std::string rows;
    for (int r = from; r <= to; ++r) rows += journey.row(r);
    return rows;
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
    EXPECT_EQ(journey.row(1), std::string(80, ' '));
    EXPECT_EQ(journey.row(2), "Disk Media Error" + std::string(64, ' '));
    EXPECT_EQ(rowsOf(journey, 3, 25), blankRows(3, 25));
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
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    run.out = slurp(outPath);
    run.err = slurp(errPath);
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

}  // namespace
}  // namespace quorin
