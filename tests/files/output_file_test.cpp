// Outputs that never lose a user's file: a whole new file or none, the old one kept byte for byte on
// any failure, no temporary left behind, and folders replaced only when sjt made them.
#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "files/shown_name.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readFile;
using test::temporariesIn;
using test::TempFolder;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WriteFileSafely, WritesWholeOrNotAtAllAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        const char* target;      // inside the fixture folder
        const char* old;         // what the target holds first; nullptr: nothing there
        const char* error;       // part of the error, or nullptr when the write succeeds
        const char* shownAfter;  // what reading the target gives afterwards
    };
    const std::string longName(250, 'n');
    const Case cases[] = {
        {"a new file", "NEW.SJT", nullptr, nullptr, "fresh"},
        {"a file replaced", "OLD.SJT", "old bytes", nullptr, "fresh"},
        {"a folder", "site", nullptr, "cannot write {dir}/site: it is a folder", nullptr},
        {"a folder that does not exist", "nowhere/X.SJT", nullptr,
         "cannot write {dir}/nowhere/X.SJT: No such file or directory", nullptr},
        {"a name as long as names get", longName.c_str(), "old", nullptr, "fresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        fs::create_directory(folder.file("site"));
        test::writeFile(folder.file("site/index.html"), "kept");
        const std::string target = folder.file(c.target);
        if (c.old) test::writeFile(target, c.old);

        const Status status = writeFileSafely(target, "fresh");
        if (c.error) {
            std::string expected = c.error;
            if (const auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, folder.path);
            EXPECT_FALSE(status.ok);
            EXPECT_EQ(status.error, expected);
        } else {
            EXPECT_TRUE(status.ok) << status.error;
        }
        if (c.shownAfter) {
            EXPECT_EQ(readFile(target), c.shownAfter);
        }
        EXPECT_EQ(readFile(folder.file("site/index.html")), "kept");
        EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
    }
}

TEST(WriteFileSafely, KeepsPermissionsAndWritesThroughALink) {
    TempFolder folder;
    const mode_t oldMask = ::umask(022);
    EXPECT_TRUE(writeFileSafely(folder.file("NEW.SJT"), "x").ok);
    EXPECT_EQ(modeOf(folder.file("NEW.SJT")), 0644u);  // not mkstemp's 0600

    test::writeFile(folder.file("PRIVATE.SJT"), "old");
    ASSERT_EQ(::chmod(folder.file("PRIVATE.SJT").c_str(), 0640), 0);
    EXPECT_TRUE(writeFileSafely(folder.file("PRIVATE.SJT"), "new").ok);
    EXPECT_EQ(modeOf(folder.file("PRIVATE.SJT")), 0640u);
    ::umask(oldMask);

    // A link in the user's folder to the real file elsewhere: the file is replaced, the link stays.
    fs::create_directory(folder.file("real"));
    test::writeFile(folder.file("real/S.SJT"), "old");
    fs::create_symlink("real/S.SJT", folder.file("S.SJT"));
    EXPECT_TRUE(writeFileSafely(folder.file("S.SJT"), "new").ok);
    EXPECT_TRUE(fs::is_symlink(folder.file("S.SJT")));
    EXPECT_EQ(readFile(folder.file("real/S.SJT")), "new");

    // A chain of links that loops leads to no file: the links are the user's, and stay.
    fs::create_symlink("B.SJT", folder.file("A.SJT"));
    fs::create_symlink("A.SJT", folder.file("B.SJT"));
    const Status looped = writeFileSafely(folder.file("A.SJT"), "new");
    EXPECT_FALSE(looped.ok);
    EXPECT_EQ(looped.error, "cannot write " + folder.file("A.SJT") + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(folder.file("A.SJT")));
    EXPECT_EQ(fs::read_symlink(folder.file("A.SJT")), "B.SJT");
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

// A pipe has no old file to keep: the bytes go straight in, and the pipe stays a pipe.
TEST(WriteFileSafely, WritesStraightIntoAPipe) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::_exit(readFile(fifo) == "fresh" ? 0 : 1);
    }
    const Status status = writeFileSafely(fifo, "fresh");
    int readerStatus = 0;
    ASSERT_EQ(::waitpid(reader, &readerStatus, 0), reader);
    EXPECT_TRUE(status.ok) << status.error;
    EXPECT_TRUE(WIFEXITED(readerStatus) && WEXITSTATUS(readerStatus) == 0) << "the reader did not get the bytes";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

// A file size limit hit part way: in a child, since the limit is the whole process's.
TEST(WriteFileSafely, AWriteThatFailsPartWayKeepsTheOldFileByteForByte) {
    TempFolder folder;
    const std::string old(3000, 'o');
    test::writeFile(folder.file("S.SJT"), old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Status status = writeFileSafely(folder.file("S.SJT"), std::string(100000, 'n'));
        ::_exit(status.ok ? 10 : status.error == "cannot write " + folder.file("S.SJT") + ": File too large" ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the write claimed success, 11: another error";
    EXPECT_EQ(readFile(folder.file("S.SJT")), old);
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

TEST(SameFile, SeesOneFileThroughEveryName) {
    TempFolder folder;
    test::writeFile(folder.file("s.sjs"), "x");
    test::writeFile(folder.file("other.sjs"), "x");
    fs::create_symlink("s.sjs", folder.file("link.sjs"));
    fs::create_hard_link(folder.file("s.sjs"), folder.file("second.sjs"));
    fs::create_directory(folder.file("sub"));
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"s.sjs", "s.sjs", true},       {"s.sjs", "link.sjs", true},     {"second.sjs", "link.sjs", true},
        {"s.sjs", "sub/../s.sjs", true}, {"s.sjs", "other.sjs", false},   {"s.sjs", "missing.sjs", false},
        {"missing.sjs", "missing.sjs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(sameFile(folder.file(c.a), folder.file(c.b)), c.same);
    }
}

// What the tests' outputs write: a few pages.
const OwnFiles kPages = {"index.html", "a.html", "new.html", "old.html", "half.html", "stale.html", "escaped.html"};

Status writeSite(const std::string& target, const std::vector<std::string>& names) {
    FolderOutput output;
    if (Status begun = beginFolderOutput(target, kPages, output); !begun.ok) return begun;
    for (const std::string& name : names)
        if (Status written = writeFolderFile(output, name, "page " + name); !written.ok) return written;
    return commitFolderOutput(output);
}

// Runs in another working folder for as long as it lives.
struct WorkingFolder {
    std::string previous = fs::current_path().string();
    explicit WorkingFolder(const std::string& folder) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous); }
};

TEST(FolderOutput, ReplacesOnlyWhatSjtMade) {
    const std::string mark = kFolderOutputMark;
    struct Case {
        const char* what;
        std::vector<std::string> before;  // files in "site" first; {"-"}: no site at all
        std::vector<std::string> write;
        const char* error;  // part of the error, or nullptr
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"a new site", {"-"}, {"index.html", "a.html"}, nullptr, {mark, "a.html", "index.html"}},
        {"an earlier output, replaced whole", {mark, "stale.html"}, {"index.html"}, nullptr, {mark, "index.html"}},
        {"an empty folder", {}, {"index.html"}, nullptr, {mark, "index.html"}},
        {"a user's own folder", {"thesis.tex"}, {"index.html"}, "holds files sjt did not write", {"thesis.tex"}},
        {"pages without the marker", {"index.html"}, {"index.html"}, "it has no .sjt-output", {"index.html"}},
        {"an earlier output the user added to", {mark, "index.html", "notes.txt"}, {"index.html"},
         "it holds notes.txt, which sjt did not write; it is kept", {mark, "index.html", "notes.txt"}},
        {"a name leaving the folder", {"-"}, {"../escaped.html"}, "not a file this output writes", {}},
        {"an absolute name", {"-"}, {"/tmp/escaped.html"}, "not a file this output writes", {}},
        {"a name inside a folder", {"-"}, {"pages/a.html"}, "not a file this output writes", {}},
        {"a name the output does not own", {"-"}, {"notes.txt"}, "not a file this output writes", {}},
        {"a name written twice", {"-"}, {"a.html", "a.html"}, "File exists", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string site = folder.file("site");
        if (c.before != std::vector<std::string>{"-"}) {
            fs::create_directory(site);
            for (const std::string& name : c.before) test::writeFile(site + "/" + name, "old");
        }
        const Status status = writeSite(site, c.write);
        if (c.error) {
            EXPECT_FALSE(status.ok);
            EXPECT_NE(status.error.find(c.error), std::string::npos) << status.error;
            EXPECT_EQ(status.error.rfind("cannot write " + site, 0), 0u) << status.error;
            if (fs::exists(site)) {
                for (const std::string& name : namesIn(site)) EXPECT_EQ(readFile(site + "/" + name), "old") << name;
            }
        } else {
            EXPECT_TRUE(status.ok) << status.error;
        }
        EXPECT_EQ(fs::exists(site) ? namesIn(site) : std::vector<std::string>{}, c.after);
        EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder.file("escaped.html")));
    }
}

// The names an output owns are compared as they are, whatever bytes they hold: a newline or a
// carriage return in a folder's name neither hides a file from the rule nor trips it.
TEST(FolderOutput, OwnFilesAreNamesComparedAsTheyAre) {
    const OwnFiles forms = {"index.html", "page#.html", "page-#.html", "subjects/**/index.html", "subjects/**/.sjt-part"};
    const struct {
        std::string path;
        bool own;
    } cases[] = {
        {"index.html", true},           {"page12.html", true},          {"page-7.html", true},
        {"page.html", false},           {"page-.html", false},          {"page1x.html", false},
        {"page--7.html", false},        {"index.html\n", false},        {"xindex.html", false},
        {"subjects/a/index.html", true}, {"subjects/a/b/c/.sjt-part", true}, {"subjects/index.html", false},
        {"subjects/new\nline.SJT/index.html", true}, {"subjects/a\r/.sjt-part", true},
        {"subjects/a/page2.html", false}, {"other/a/index.html", false}, {"subjects/a/index.html/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnFile(forms, c.path), c.own) << shownName(c.path);

    // An earlier output whose folders hold such names is replaced whole, as any other is.
    TempFolder folder;
    const std::string site = folder.file("site");
    for (const std::string name : {"a\nb", "c\rd"}) {
        FolderOutput output;
        ASSERT_TRUE(beginFolderOutput(site, forms, output).ok);
        ASSERT_TRUE(writeFolderFile(output, "subjects/" + name + "/index.html", name).ok);
        ASSERT_TRUE(writeFolderFile(output, "index.html", name).ok);
        const Status committed = commitFolderOutput(output);
        ASSERT_TRUE(committed.ok) << committed.error;
        EXPECT_EQ(readFile(site + "/subjects/" + name + "/index.html"), name);
    }
    EXPECT_FALSE(fs::exists(site + "/subjects/a\nb"));
}

// The user puts a file into the earlier output while the new one is being written: the new output
// fails saying why, and the folder stays as it was, the user's file in it. Both ways an output
// replaces a folder: swapped whole, and file by file in the working folder.
TEST(FolderOutput, AFileAddedMeanwhileIsKeptAndTheOutputFails) {
    for (const bool fromInside : {false, true}) {
        SCOPED_TRACE(fromInside ? "-o . inside the earlier output" : "-o site");
        TempFolder folder;
        const std::string site = folder.file("site");
        ASSERT_TRUE(writeSite(site, {"index.html", "old.html"}).ok);
        std::optional<WorkingFolder> inside;
        if (fromInside) inside.emplace(site);

        FolderOutput output;
        ASSERT_TRUE(beginFolderOutput(fromInside ? "." : site, kPages, output).ok);
        ASSERT_TRUE(writeFolderFile(output, "index.html", "new").ok);
        test::writeFile(site + "/notes.txt", "mine");
        const Status status = commitFolderOutput(output);
        EXPECT_FALSE(status.ok);
        EXPECT_NE(status.error.find("it holds notes.txt, which sjt did not write; it is kept"), std::string::npos)
            << status.error;
        inside.reset();
        EXPECT_EQ(namesIn(site), (std::vector<std::string>{kFolderOutputMark, "index.html", "notes.txt", "old.html"}));
        EXPECT_EQ(readFile(site + "/index.html"), "page index.html");
        EXPECT_EQ(readFile(site + "/notes.txt"), "mine");
        EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
    }
}

// However the folder is named, the output lands in the folder itself: the working folder (where the
// temporary goes inside, and the files are replaced where they are, so a shell in it stays in the
// site), a link to it with or without a slash (the link stays), a way round through "..".
TEST(FolderOutput, TheFolderItselfHoweverItIsNamed) {
    const std::string mark = kFolderOutputMark;
    struct Case {
        const char* what;
        bool earlier;           // "real" holds an earlier output first (else it is empty)
        const char* workIn;     // the working folder, inside the fixture
        const char* name;       // the folder given
    };
    const Case cases[] = {
        {"-o . in an empty folder", false, "real", "."},
        {"-o . in an earlier output", true, "real", "."},
        {"-o ../real from inside", true, "real", "../real"},
        {"-o a link to the folder", true, ".", "link"},
        {"-o a link with a slash", true, ".", "link/"},
        {"-o a way through ..", false, ".", "real/../real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string real = folder.file("real");
        fs::create_directory(real);
        if (c.earlier) {
            ASSERT_TRUE(writeSite(real, {"stale.html"}).ok);
        }
        fs::create_symlink("real", folder.file("link"));
        const fs::file_status before = fs::status(real);
        const auto inode = [](const std::string& path) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            return info.st_ino;
        };
        const auto realInode = inode(real);
        {
            WorkingFolder work(folder.file(c.workIn));
            const Status status = writeSite(c.name, {"new.html"});
            EXPECT_TRUE(status.ok) << status.error;
        }
        EXPECT_EQ(namesIn(real), (std::vector<std::string>{mark, "new.html"}));
        EXPECT_TRUE(fs::is_symlink(folder.file("link")));
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"link", "real"}));
        if (std::string(c.workIn) == "real") {
            EXPECT_EQ(inode(real), realInode) << "the working folder was replaced";
        }
        EXPECT_EQ(fs::status(real).permissions(), before.permissions());
        EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
    }
}

TEST(FolderOutput, ALoopingLinkIsAnErrorAndStays) {
    TempFolder folder;
    fs::create_symlink("site", folder.file("site"));
    const Status status = writeSite(folder.file("site"), {"index.html"});
    EXPECT_EQ(status.error, "cannot write " + folder.file("site") + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(folder.file("site")));
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"site"});
}

TEST(FolderOutput, AnAbandonedOutputLeavesNoTrace) {
    TempFolder folder;
    ASSERT_TRUE(writeSite(folder.file("site"), {"old.html"}).ok);
    {
        FolderOutput output;
        ASSERT_TRUE(beginFolderOutput(folder.file("site"), kPages, output).ok);
        ASSERT_TRUE(writeFolderFile(output, "half.html", "...").ok);
        EXPECT_EQ(temporariesIn(folder.path).size(), 1u);
    }  // ended without a commit, as on an error or an exception
    EXPECT_EQ(namesIn(folder.file("site")), (std::vector<std::string>{kFolderOutputMark, "old.html"}));
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorin
