// Outputs that never lose a user's file: a whole new file or none, the old one kept byte for byte on
// any failure, no temporary left behind, and folders replaced only when sjt made them.
#include "authoring/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;

// Every name in the folder (and below) that a write left behind as a temporary.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    // Only the last part of each path is searched, so a parent folder with .tmp- in its own name
    // does not make everything under it count. Folders are visited as well as files, so a
    // temporary folder is found too.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path());
    return found;
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
// stat follows links, so a link gives the mode of the file it leads to.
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
    // With 250 of the usual 255 bytes of a file name used, five are left, just the length of .tmp-
    // itself. A temporary named by adding a unique ending to the whole target name would not fit,
    // so this case fails if the name is not shortened.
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
        // The folder and its page are there in every case: the target of one, a bystander in the
        // others, and checked as untouched after each.
        fs::create_directory(folder.file("site"));
        test::writeFile(folder.file("site/index.html"), "kept");
        const std::string target = folder.file(c.target);
        if (c.old) test::writeFile(target, c.old);

        const OutputStatus status = writeFileSafely(target, "fresh");
        if (c.error) {
            // The fixture's path is known only at run time, so the five characters of {dir} are
            // swapped for it: {dir}/site becomes folder.path + "/site". The whole message is then
            // compared.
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
    // A fixed mask makes the expected mode the same whoever runs the test: 0666 without the bits
    // of 022 is 0644. The mask belongs to the process, so it is put back for later tests.
    const mode_t oldMask = ::umask(022);
    EXPECT_TRUE(writeFileSafely(folder.file("NEW.SJT"), "x").ok);
    EXPECT_EQ(modeOf(folder.file("NEW.SJT")), 0644u);  // not mkstemp's 0600

    test::writeFile(folder.file("PRIVATE.SJT"), "old");
    // 0640 is neither the 0644 a new file gets here nor mkstemp's 0600, so the check passes only
    // if the old file's mode was carried over.
    ASSERT_EQ(::chmod(folder.file("PRIVATE.SJT").c_str(), 0640), 0);
    EXPECT_TRUE(writeFileSafely(folder.file("PRIVATE.SJT"), "new").ok);
    EXPECT_EQ(modeOf(folder.file("PRIVATE.SJT")), 0640u);
    ::umask(oldMask);

    // A link in the user's folder to the real file elsewhere: the file is replaced, the link stays.
    fs::create_directory(folder.file("real"));
    test::writeFile(folder.file("real/S.SJT"), "old");
    // The link's text is relative and is resolved from the folder holding the link, not from the
    // working directory.
    fs::create_symlink("real/S.SJT", folder.file("S.SJT"));
    EXPECT_TRUE(writeFileSafely(folder.file("S.SJT"), "new").ok);
    EXPECT_TRUE(fs::is_symlink(folder.file("S.SJT")));
    EXPECT_EQ(readFile(folder.file("real/S.SJT")), "new");
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

// A pipe has no old file to keep: the bytes go straight in, and the pipe stays a pipe.
TEST(WriteFileSafely, WritesStraightIntoAPipe) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing normally waits until someone opens it for reading, so the reader
    // has to be another process, started before the write.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    // The child leaves through _exit, so no destructor runs in it: a normal return would remove
    // the fixture folder the parent still uses. Its exit code is its only report, 0 when the bytes
    // matched.
    if (reader == 0) {
        ::_exit(readFile(fifo) == "fresh" ? 0 : 1);
    }
    const OutputStatus status = writeFileSafely(fifo, "fresh");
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
    // The old content is shorter than the limit set below and made of another letter than the new,
    // so a cut or mixed file would show in the comparison.
    const std::string old(3000, 'o');
    test::writeFile(folder.file("S.SJT"), old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new content of 100000 bytes cannot fit under 8192, so the write fails after it has
        // begun, not when the file is opened.
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const OutputStatus status = writeFileSafely(folder.file("S.SJT"), std::string(100000, 'n'));
        ::_exit(status.ok ? 10 : status.error == "cannot write " + folder.file("S.SJT") + ": File too large" ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Passing the limit raises SIGXFSZ, which ends a process by default. A normal exit shows that
    // the failure came back as an error instead.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the write claimed success, 11: another error";
    EXPECT_EQ(readFile(folder.file("S.SJT")), old);
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

// Identity is what counts, not content: other.sjs holds the same byte as s.sjs and is still
// another file. A missing file is not the same as anything, not even itself.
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

// The files of a folder, relative to it, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    // Folder iteration has no set order. The expected lists are therefore written in sorted order,
    // with the mark before index.html.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the whole sequence: begin, one write for each name, commit. The first failure is returned;
// after a failed begin there is nothing to abandon, while a failed write abandons the output
// first, so that no temporary remains.
OutputStatus writeSite(const std::string& target, const std::vector<std::string>& names) {
    FolderOutput output;
    if (OutputStatus begun = beginFolderOutput(target, output); !begun.ok) return begun;
    for (const std::string& name : names)
        if (OutputStatus written = writeFolderFile(output, name, "page " + name); !written.ok) {
            abandonFolderOutput(output);
            return written;
        }
    return commitFolderOutput(output);
}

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
        {"a new site", {"-"}, {"index.html", "pages/1.html"}, nullptr, {mark, "index.html", "pages/1.html"}},
        {"an earlier output, replaced whole", {mark, "stale.html"}, {"index.html"}, nullptr, {mark, "index.html"}},
        {"an empty folder", {}, {"index.html"}, nullptr, {mark, "index.html"}},
        {"a user's own folder", {"thesis.tex"}, {"index.html"}, "holds files sjt did not write", {"thesis.tex"}},
        {"a name leaving the folder", {"-"}, {"../escaped.html"}, "must stay inside it", {}},
        {"an absolute name", {"-"}, {"/tmp/escaped.html"}, "must stay inside it", {}},
        {"a name written twice", {"-"}, {"a.html", "a.html"}, "File exists", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string site = folder.file("site");
        // An empty list and {"-"} differ: the first makes an empty site folder, the second makes
        // none, so both starting points are covered.
        if (c.before != std::vector<std::string>{"-"}) {
            fs::create_directory(site);
            for (const std::string& name : c.before) test::writeFile(site + "/" + name, "old");
        }
        const OutputStatus status = writeSite(site, c.write);
        if (c.error) {
            EXPECT_FALSE(status.ok);
            EXPECT_NE(status.error.find(c.error), std::string::npos) << status.error;
            // rfind with position 0 matches only at the start, so this asks that the message begin
            // with the target's path as the caller gave it.
            EXPECT_EQ(status.error.rfind("cannot write " + site, 0), 0u) << status.error;
        } else {
            EXPECT_TRUE(status.ok) << status.error;
        }
        // A site that does not exist counts as an empty list, which is what the refused names
        // expect when there was no folder before.
        EXPECT_EQ(fs::exists(site) ? filesIn(site) : std::vector<std::string>{}, c.after);
        EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
        // ../escaped.html taken from the site would land here, in the fixture folder.
        EXPECT_FALSE(fs::exists(folder.file("escaped.html")));
    }
}

TEST(FolderOutput, ALinkToTheSiteStaysAndAnAbandonedOutputLeavesNoTrace) {
    TempFolder folder;
    ASSERT_TRUE(writeSite(folder.file("real"), {"old.html"}).ok);
    fs::create_symlink("real", folder.file("site"));
    // The trailing slash is deliberate: the path must still lead through the link to the real
    // folder. That folder carries the mark from the first write, so it may be replaced, and
    // old.html goes with it.
    ASSERT_TRUE(writeSite(folder.file("site/"), {"new.html"}).ok);
    EXPECT_TRUE(fs::is_symlink(folder.file("site")));
    EXPECT_EQ(filesIn(folder.file("real")), (std::vector<std::string>{kFolderOutputMark, "new.html"}));

    // The output is begun over an existing site and given a file, but never committed, so the site
    // must still list what the last commit left.
    FolderOutput output;
    ASSERT_TRUE(beginFolderOutput(folder.file("real"), output).ok);
    ASSERT_TRUE(writeFolderFile(output, "half.html", "...").ok);
    abandonFolderOutput(output);
    EXPECT_EQ(filesIn(folder.file("real")), (std::vector<std::string>{kFolderOutputMark, "new.html"}));
    EXPECT_EQ(temporariesIn(folder.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorin
