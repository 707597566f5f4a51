// The subject files of an archive's folders: which are taken, in what order, under what keys; and
// sjt find reading folders through with them.
#include "publish/subject_collection.h"

#include <gtest/gtest.h>

#include <sstream>

#include "publish/archive_fixtures.h"
#include "support/captured_run.h"

namespace quorin {
namespace {

using test::ArchiveOnDisk;

std::vector<std::string> keysOf(const SubjectCollection& collection) {
    std::vector<std::string> keys;
    for (const CollectedSubject& s : collection.subjects) keys.push_back(s.key);
    return keys;
}

TEST(SubjectCollection, FoldersAreReadThroughForSubjectFilesByFolderThenName) {
    const ArchiveOnDisk archive;
    const SubjectCollection all = collectSubjects({archive.root});
    EXPECT_EQ(keysOf(all), (std::vector<std::string>{"disk1/AUTO.SJT", "disk1/BAD.SJT", "disk1/GUIDE.SJT",
                                                     "disk1/sub/deep/NOTES.SJT", "disk2/AUTO.SJT", "disk2/EMPTY.SJT"}))
        << "README.TXT is no subject's name; the link inside disk2 is not followed";
    EXPECT_TRUE(all.problems.empty());
    EXPECT_EQ(all.warnings, std::vector<std::string>{linkNotFollowed(archive.path("disk2/LINK.SJT"))});
    for (const CollectedSubject& s : all.subjects) EXPECT_EQ(s.path, archive.root + "/" + s.key);

    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        // One folder is the root; with trailing marks too, and named twice it is read once.
        {{archive.root + "/", archive.root + "/."}, keysOf(all)},
        // Several: their common folder is.
        {{archive.path("disk2/AUTO.SJT"), archive.path("disk1/AUTO.SJT")}, {"disk1/AUTO.SJT", "disk2/AUTO.SJT"}},
        {{archive.path("disk2"), archive.path("disk1/sub")}, {"disk1/sub/deep/NOTES.SJT", "disk2/AUTO.SJT", "disk2/EMPTY.SJT"}},
        // A link named on the command line is followed, and any file named is taken.
        {{archive.path("disk2/LINK.SJT")}, {"LINK.SJT"}},
        {{archive.path("disk1/README.TXT"), archive.path("disk1/sub")}, {"README.TXT", "sub/deep/NOTES.SJT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.front());
        const SubjectCollection got = collectSubjects(c.paths);
        EXPECT_EQ(keysOf(got), c.keys);
        EXPECT_TRUE(got.problems.empty());
    }

    const SubjectCollection missing = collectSubjects({archive.path("nowhere"), archive.path("disk2")});
    EXPECT_EQ(missing.problems, std::vector<std::string>{"cannot read " + archive.path("nowhere") + ": No such file or directory"});
    EXPECT_EQ(keysOf(missing), (std::vector<std::string>{"disk2/AUTO.SJT", "disk2/EMPTY.SJT"}));

    // In argument order (sjt find), each argument's files in turn, a file named twice twice.
    const SubjectCollection ordered = collectSubjects(
        {archive.path("disk2"), archive.path("disk1/AUTO.SJT"), archive.path("disk1/AUTO.SJT")}, CollectOrder::Arguments);
    EXPECT_EQ(keysOf(ordered), (std::vector<std::string>{"disk2/AUTO.SJT", "disk2/EMPTY.SJT", "disk1/AUTO.SJT", "disk1/AUTO.SJT"}));
}

// sjt find over a folder prints what it prints over the folder's subject files named one by one, and
// names the files that are not subjects (status 2, as grep -r after a file it cannot read).
TEST(SjtFind, FoldersAreReadThroughAsGrepReadsThem) {
    const ArchiveOnDisk archive;
    std::vector<std::string> named{"find", "-i", "door"};
    for (const std::string& key : archive.subjects) named.push_back(archive.path(key));
    const test::CapturedRun byName = test::runSjtBinary(named);
    ASSERT_EQ(byName.status, 0) << byName.err;
    const test::CapturedRun byFolder = test::runSjtBinary({"find", "-i", "door", archive.root});
    EXPECT_EQ(byFolder.out, byName.out);
    EXPECT_EQ(byFolder.status, 2);
    for (const std::string& key : archive.broken)
        EXPECT_NE(byFolder.err.find(archive.path(key)), std::string::npos) << byFolder.err;
    EXPECT_NE(byFolder.err.find(archive.path("disk2/LINK.SJT") + ": warning: it is a symbolic link, which is not followed"),
              std::string::npos) << byFolder.err;

    const test::CapturedRun clean = test::runSjtBinary({"find", "door", archive.path("disk1/sub")});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out.rfind(archive.path("disk1/sub/deep/NOTES.SJT") + ":1:", 0), 0u) << clean.out;
}

}  // namespace
}  // namespace quorin
