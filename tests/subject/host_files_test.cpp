/*
 * Checks how a subject name typed by the user is resolved to a file, using real files, links and
 * FIFOs in a temporary folder. A name may carry a drive letter, which picks a folder inside the
 * working folder; the rest is matched against the names there, exactly first and then in any
 * letter case. What is found must be a regular file or a link to one, and is opened read-only. The
 * tests rely on a file system that tells letter case apart, as several names differ in nothing
 * else.
 */
#include "subject/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/viewer_state.h"
#include "subject/subject_file.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeFile;

// A temporary folder set as the working folder of a fresh ViewerState. file() and folder() create
// things under the temporary folder itself, even after a test points state.workingFolder
// elsewhere.
struct Folder {
    TempFolder temp;
    ViewerState state;
    Folder() { state.workingFolder = temp.path; }
    std::string file(const std::string& name, const std::string& bytes = "") {
        std::string path = temp.file(name);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        return path;
    }
    std::string folder(const std::string& name) {
        std::string path = temp.file(name);
        fs::create_directories(path);
        return path;
    }
    // Which file a subject name opens, as a path relative to the working folder ("" when none).
    std::string opened(const std::string& subjectName) {
        // Both lookups are asked every time, so each case also checks that subjectExists agrees
        // with subjectFilePath.
        std::optional<std::string> path = subjectFilePath(state, subjectName);
        bool exists = subjectExists(state, subjectName);
        EXPECT_EQ(exists, path.has_value()) << subjectName;
        if (!path) return "";
        // The path is made relative by its text alone, so links stay as named: C:THREE shows as
        // c/THREE.SJT and not as the elsewhere folder behind it.
        return fs::path(*path).lexically_relative(temp.path).string();
    }
};

TEST(SubjectLookup, ExactNameFirstThenAnyLetterCase) {
    Folder f;
    f.file("auto.sjt");
    f.file("Intro.SJT");
    f.file("intro.sjt");
    f.file("Menu.Sjt");
    f.file("menu.SJT");
    struct Case { const char* typed; const char* file; };
    // The exact name is the typed one plus .SJT in capitals, so menu takes menu.SJT although
    // Menu.Sjt comes first in byte order. MENU has no exact match and takes Menu.Sjt, as M (0x4D)
    // sorts before m (0x6D). The extension is added even to a name that has one, so auto.sjt finds
    // nothing.
    for (Case c : {Case{"AUTO", "auto.sjt"}, Case{"auto", "auto.sjt"}, Case{"Intro", "Intro.SJT"},
                   Case{"INTRO", "Intro.SJT"},  // no exact match: the first in byte order
                   Case{"menu", "menu.SJT"}, Case{"MENU", "Menu.Sjt"}, Case{"Other", ""},
                   Case{"aut", ""}, Case{"auto.sjt", ""}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(f.opened(c.typed), c.file);
    }
}

TEST(SubjectLookup, LetterCaseIsFoldedOnlyForAsciiLetters) {
    Folder f;
    // The literal is split because a hex escape would otherwise swallow the b and e after it as
    // more digits.
    f.file("\x81" "ber.SJT");  // a code page 437 byte has no case here
    EXPECT_EQ(f.opened("\x81" "BER"), "\x81" "ber.SJT");
    EXPECT_EQ(f.opened("\x9a" "ber"), "");
    EXPECT_TRUE(equalIgnoringCase("aBc", "AbC"));
    EXPECT_FALSE(equalIgnoringCase("ab", "abc"));
    EXPECT_FALSE(equalIgnoringCase("[", "{"));  // 0x5B and 0x7B are 32 apart but not letters
}

TEST(SubjectLookup, DriveLettersNameFoldersInsideTheWorkingFolder) {
    Folder f;
    f.file("A/ONE.SJT");
    f.file("b/TWO.SJT");
    f.file("elsewhere/THREE.SJT");
    fs::create_directory_symlink(f.temp.file("elsewhere"), f.temp.file("c"));
    f.file("D");  // a file, not a folder: no drive D
    f.file("E/FIVE.SJT");
    f.file("e/FIVE.SJT");
    f.file("ROOT.SJT");
    struct Case { const char* typed; const char* file; };
    // With both E and e present, e:FIVE still goes to E, so a drive folder is not chosen by the
    // case typed. A drive that is absent or lacks the file does not fall back to the working
    // folder (G:ROOT, A:ROOT), and a plain name does not search the drives (ONE).
    for (Case c : {Case{"A:ONE", "A/ONE.SJT"}, Case{"a:one", "A/ONE.SJT"}, Case{"B:TWO", "b/TWO.SJT"},
                   Case{"b:TWO", "b/TWO.SJT"}, Case{"C:THREE", "c/THREE.SJT"}, Case{"D:X", ""},
                   Case{"e:FIVE", "E/FIVE.SJT"}, Case{"G:ROOT", ""}, Case{"ROOT", "ROOT.SJT"},
                   Case{"A:ROOT", ""}, Case{"ONE", ""}, Case{"1:ONE", ""}, Case{"*:ROOT", ""}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(f.opened(c.typed), c.file);
    }
    // driveFolder takes the letter without its colon. Empty and * both mean the working folder
    // here, though *: in front of a subject name finds nothing.
    EXPECT_EQ(driveFolder(f.state, ""), f.temp.path);
    EXPECT_EQ(driveFolder(f.state, "*"), f.temp.path);
    EXPECT_EQ(driveFolder(f.state, "c"), f.temp.file("c"));
    EXPECT_EQ(driveFolder(f.state, "d"), std::nullopt);
    EXPECT_EQ(driveFolder(f.state, "AB"), std::nullopt);
}

TEST(SubjectLookup, NamesCannotReachOutsideTheirFolder) {
    Folder f;
    f.file("sub/INNER.SJT");
    f.file("A/x.SJT");
    f.state.workingFolder = f.temp.file("sub");
    // This lands beside sub, not in it, so ../OUTER names a file that really exists and only the
    // refusal of the name can make the lookup fail.
    f.file("OUTER.SJT");
    EXPECT_EQ(subjectFilePath(f.state, "../OUTER"), std::nullopt);
    f.state.workingFolder = f.temp.path;
    EXPECT_EQ(subjectFilePath(f.state, "sub/INNER"), std::nullopt);
    // The length of 7 keeps the NUL and the x; without it the name would be plain OUTER, which
    // does exist in this folder.
    EXPECT_EQ(subjectFilePath(f.state, std::string("OUTER\0x", 7)), std::nullopt);
}

TEST(SubjectLookup, OnlyRegularFilesCountAndNothingBlocks) {
    Folder f;
    ASSERT_EQ(::mkfifo(f.temp.file("AUTO.SJT").c_str(), 0600), 0);
    f.folder("DIR.SJT");
    f.file("real.bin", "x");
    // The target's name does not matter, only that it is a regular file: real.bin is no subject
    // name, yet LINK opens.
    fs::create_symlink(f.temp.file("real.bin"), f.temp.file("LINK.SJT"));
    fs::create_symlink(f.temp.file("AUTO.SJT"), f.temp.file("fifolink.sjt"));
    fs::create_symlink(f.temp.file("missing"), f.temp.file("DANGLING.SJT"));
    fs::create_symlink("/dev/null", f.temp.file("NULL.SJT"));

    EXPECT_EQ(f.opened("AUTO"), "");  // a FIFO must neither count nor hang the open
    EXPECT_EQ(f.opened("DIR"), "");
    EXPECT_EQ(f.opened("LINK"), "LINK.SJT");
    EXPECT_EQ(f.opened("FIFOLINK"), "");
    EXPECT_EQ(f.opened("DANGLING"), "");
    EXPECT_EQ(f.opened("NULL"), "");
    EXPECT_FALSE(openSubjectFile(f.state, "AUTO"));
    // A failed open must leave no descriptor behind in the state.
    EXPECT_EQ(f.state.subjectFile.fd, -1);
    // Even when handed straight to the opener, a FIFO is refused at once.
    EXPECT_EQ(openRegularFile(f.temp.file("AUTO.SJT")), -1);
}

TEST(SubjectLookup, LookingUpNeverCreatesOrChangesAFile) {
    Folder f;
    std::string path = f.file("KEEP.SJT", "content");
    fs::file_time_type before = fs::last_write_time(path);
    ASSERT_TRUE(openSubjectFile(f.state, "KEEP"));
    EXPECT_EQ(::write(f.state.subjectFile.fd, "x", 1), -1);  // opened read-only
    closeSubjectFile(f.state);
    EXPECT_FALSE(subjectExists(f.state, "NEW"));
    EXPECT_FALSE(openSubjectFile(f.state, "NEW"));
    // A drive that does not exist must not be created by asking for it; the listing below would
    // show a folder Z.
    EXPECT_FALSE(subjectExists(f.state, "Z:NEW"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(f.temp.path)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"KEEP.SJT"});
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_EQ(fs::file_size(path), 7u);
}

TEST(FolderListing, ListsRegularFilesAndLinksToThemOnly) {
    Folder f;
    f.file("ONE.SJT");
    f.file("two.txt");
    f.folder("SUB.SJT");
    ASSERT_EQ(::mkfifo(f.temp.file("PIPE.SJT").c_str(), 0600), 0);
    fs::create_symlink(f.temp.file("ONE.SJT"), f.temp.file("LINK.SJT"));
    fs::create_symlink(f.temp.file("gone"), f.temp.file("GONE.SJT"));

    std::optional<std::vector<std::string>> names = regularFileNames(f.temp.path);
    ASSERT_TRUE(names);
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"LINK.SJT", "ONE.SJT", "two.txt"}));
    // A folder that cannot be listed gives nullopt, which keeps it apart from an empty folder; a
    // path to a file counts as such too.
    EXPECT_EQ(regularFileNames(f.temp.file("nowhere")), std::nullopt);
    EXPECT_EQ(regularFileNames(f.temp.file("ONE.SJT")), std::nullopt);
}

}  // namespace
}  // namespace quorin
