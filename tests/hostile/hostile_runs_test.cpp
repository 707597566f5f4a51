// Whole runs on hostile folders and files: nothing crashes, hangs or writes, and every impossible value
// ends with the fault notice rather than undefined behaviour.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "authoring/subject_writer.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::Journey;
using test::runJourney;
using test::TempFolder;
using test::typed;
using test::writeFile;
using test::operator+;

// Every entry below a folder: kind, size, times and content, to show a run changed nothing.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        std::ostringstream description;
        description << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
                    << info.st_mtim.tv_nsec << ' ' << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec;
        if (S_ISREG(info.st_mode)) description << ' ' << test::readFile(entry.path());
        entries[fs::relative(entry.path(), folder).string()] = description.str();
    }
    return entries;
}

PageOutline textPage(std::int16_t number, const std::string& text, std::vector<PageChoice> choices = {}) {
    PageOutline page;
    page.number = number;
    page.rows = {{text}};
    page.choices = std::move(choices);
    return page;
}

std::string menuSubject(const std::string& title) {
    return subjectBytes(SubjectOutline{title, {textPage(1, "main menu", {{'1', 2}}), textPage(2, "page two")}});
}

bool shows(const Journey& journey, const std::string& text) {
    return journey.text().find(text) != std::string::npos;
}

// Names that look like subjects but are not regular files, or lead nowhere.
void addNonSubjects(const TempFolder& folder, const std::string& base) {
    ASSERT_EQ(::mkfifo(folder.file(base + "FIFO.SJT").c_str(), 0600), 0);
    fs::create_directory(folder.file(base + "DIR.SJT"));
    fs::create_symlink(folder.file("nowhere/at/all"), folder.file(base + "GONE.SJT"));
}

TEST(HostileRuns, BrowsingListingAndFailedOpensLeaveTheFolderUntouched) {
    TempFolder folder;
    writeFile(folder.file("MENU.SJT"), menuSubject("Menu"));
    writeFile(folder.file("lower.sjt"), menuSubject("Lower"));
    fs::create_directory(folder.file("c"));
    writeFile(folder.file("c/ONC.SJT"), menuSubject("On drive c"));
    addNonSubjects(folder, "");
    const auto before = snapshot(folder.path);

    const Journey journey = runJourney(
        folder.path,
        std::vector<std::string>{functionKey(1), kEnter} + std::vector{functionKey(1)} + typed("c") +
            std::vector{kEnter} + typed("FIFO") + std::vector{kEnter, kEsc} + typed("DIR") +
            std::vector{kEnter, kEsc} + typed("GONE") + std::vector{kEnter, kEsc} + typed("b:MENU") +
            std::vector{kEnter, kEsc} + typed("MENU") + std::vector{kEnter} + typed("1") +
            std::vector{kEnter, functionKey(1), functionKey(4)} + typed("2") +
            std::vector{kEnter, functionKey(10)});

    EXPECT_EQ(journey.result.end, RunEnd::Normal) << journey.text();
    EXPECT_EQ(journey.beeps, 4);  // one not-found notice for each name that did not open
    EXPECT_EQ(snapshot(folder.path), before);
}

TEST(HostileRuns, SubjectFilesAreOpenedReadOnly) {
    TempFolder folder;
    writeFile(folder.file("AUTO.SJT"), menuSubject("Read only"));
    ViewerState state;
    state.workingFolder = folder.path;
    ASSERT_TRUE(openSubjectFile(state, "AUTO"));
    EXPECT_EQ(::fcntl(state.subjectFile.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    closeSubjectFile(state);
}

TEST(HostileRuns, AutoThatIsNotARegularFileShowsTheTitleScreen) {
    for (const char* kind : {"FIFO", "DIR", "GONE"}) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        addNonSubjects(folder, "");
        fs::rename(folder.file(std::string(kind) + ".SJT"), folder.file("AUTO.SJT"));
        const Journey journey = runJourney(folder.path, {kEnter});
        EXPECT_EQ(journey.result.end, RunEnd::Normal);
        EXPECT_EQ(journey.beeps, 0);
        // The empty name ended the run from the prompt, so the title screen was there and was cleared.
        EXPECT_EQ(journey.text(), "\n" + std::string(24, '\n'));
    }
}

// A file far larger than the 32767 records that can be addressed: the last record is read, nothing past
// it is, and every record number a directory can hold ends in a page or a fault.
TEST(HostileRuns, EveryRecordNumberADirectoryCanNameEndsInAPageOrAFault) {
    struct Case {
        std::int16_t record;
        RunEnd end;
        const char* shown;
    };
    const Case cases[] = {
        {32767, RunEnd::Normal, "THE LAST RECORD"},
        {0, RunEnd::Fault, "Bad record number"},
        {-1, RunEnd::Fault, "Illegal function call"},
        {-32768, RunEnd::Fault, "Illegal function call"},
    };
    SubjectImage image = layOutSubject(SubjectOutline{"Big", {textPage(1, "first page")}});
    putTextSlot(image, 32767, 2, "THE LAST RECORD");
    std::string bytes = imageBytes(image) + std::string(600 * 1024, 'X');  // past every address
    ASSERT_GT(bytes.size(), 8u * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.record));
        TempFolder folder;
        std::string file = bytes;
        SubjectImage directory;
        putDirectoryEntry(directory, 1, 2, 2, c.record);
        file.replace(256 + 4, 4, imageBytes(directory).substr(256 + 4, 4));
        writeFile(folder.file("AUTO.SJT"), file);

        const Journey journey = runJourney(folder.path, std::vector{functionKey(4)} + typed("2") +
                                                            std::vector{kEnter, functionKey(10)});
        EXPECT_EQ(journey.result.end, c.end);
        if (c.end == RunEnd::Normal) {
            EXPECT_EQ(journey.result.exitStatus, 0);
        } else {
            EXPECT_TRUE(shows(journey, c.shown)) << journey.text();
            EXPECT_EQ(journey.result.exitStatus, 1);
        }
    }
    // The 32767th record of a short file is no failure: a blank page.
    TempFolder folder;
    SubjectImage shortFile = layOutSubject(SubjectOutline{"Short", {textPage(1, "first page")}});
    putDirectoryEntry(shortFile, 1, 2, 2, 32767);
    writeFile(folder.file("AUTO.SJT"), imageBytes(shortFile));
    const Journey journey =
        runJourney(folder.path, std::vector{functionKey(4)} + typed("2") + std::vector{kEnter, functionKey(10)});
    EXPECT_EQ(journey.result.end, RunEnd::Normal);
}

TEST(HostileRuns, LastRecordIsReallyShownFromALargeFile) {
    TempFolder folder;
    SubjectImage image = layOutSubject(SubjectOutline{"Big", {textPage(1, "first page")}});
    putDirectoryEntry(image, 1, 2, 2, 32767);
    putTextSlot(image, 32767, 2, "THE LAST RECORD");
    putPageHeader(image, 32767, 10, 40, 0, 0);  // a field off the bottom rows: the end does not scroll
    writeFile(folder.file("AUTO.SJT"), imageBytes(image) + std::string(4096, 'X'));
    // Stop on the page (the script ends while it waits) to read the screen it shows.
    const Journey journey = runJourney(folder.path, std::vector{functionKey(4)} + typed("2") + std::vector{kEnter});
    EXPECT_EQ(journey.result.end, RunEnd::ScriptEnded);
    EXPECT_EQ(journey.row(3).substr(0, 15), "THE LAST RECORD");
}

TEST(HostileRuns, EveryPageALinkCycleStillEnds) {
    TempFolder folder;
    SubjectOutline outline{"Cycles", {textPage(1, "one", {{'2', 2}, {'3', 3}}), textPage(2, "two", {{'3', 3}}),
                                textPage(3, "three", {{'1', 1}})}};
    std::vector<PagePlacement> placed;
    SubjectImage image = layOutSubject(outline, &placed);
    for (const PagePlacement& page : placed) {
        putTextSlot(image, page.firstRecord, 3, "again", -1);  // never moves the row counter on
        putLink(image, page.firstRecord, static_cast<std::int16_t>(page.firstRecord));
    }
    writeFile(folder.file("AUTO.SJT"), imageBytes(image));
    const Journey journey = runJourney(folder.path, typed("2") + std::vector{kEnter} + typed("3") +
                                                        std::vector{kEnter, functionKey(1), functionKey(10)});
    EXPECT_EQ(journey.result.end, RunEnd::Normal);
}

TEST(HostileRuns, ExtremeSkipCountsEndWithTheFaultNotice) {
    for (std::int16_t skip : {std::int16_t{-32768}, std::int16_t{32767}, std::int16_t{-4}}) {
        SCOPED_TRACE("skip count " + std::to_string(skip));
        TempFolder folder;
        SubjectImage image = layOutSubject(SubjectOutline{"Skips", {textPage(1, "first")}});
        putTextSlot(image, 10, 2, "first", skip);
        putTextSlot(image, 10, 3, "second");
        writeFile(folder.file("AUTO.SJT"), imageBytes(image));
        const Journey journey = runJourney(folder.path, {functionKey(10)});
        EXPECT_EQ(journey.result.end, RunEnd::Fault);
        EXPECT_TRUE(shows(journey, "Illegal function call")) << journey.text();
    }
}

TEST(HostileRuns, ControlBytesInTheTitleAreGlyphsExceptTheConsolesOwnRules) {
    TempFolder folder;
    const std::string title = test::glyphOnlyControlBytes() + "\x1b[2J";
    SubjectImage image = layOutSubject(SubjectOutline{title, {textPage(1, "main menu")}});
    putPageHeader(image, 10, 10, 40, 0, 0);  // a field off the bottom rows: the end does not scroll
    writeFile(folder.file("AUTO.SJT"), imageBytes(image));
    const Journey journey = runJourney(folder.path, {});
    EXPECT_EQ(journey.result.end, RunEnd::ScriptEnded);
    EXPECT_EQ(journey.row(1).substr(0, 5), " AUTO");
    EXPECT_NE(journey.row(1).find("☺☻♥♦♣♠♫☼►◄↕‼¶§▬↨↑↓→←▲▼⌂←[2J"), std::string::npos) << journey.row(1);
}

}  // namespace
}  // namespace quorin
