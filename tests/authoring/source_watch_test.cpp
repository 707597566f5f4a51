/*
 * Makes real file changes in a fresh temporary folder and asks a watch on a source, or on its
 * folder, whether they count. Each table case prepares the files before the watch opens, so the
 * setup is not taken for a change. It then asks once while nothing has happened, makes one change
 * and asks twice more: the first answer must match the table, the second must be no. A separate
 * test opens a watch where the folder does not exist.
 */
#include "authoring/source_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;
using test::writeFile;

// What the watch makes of one change, made once it is on.
TEST(SourceWatch, CountsTheChangesAnAuthorMakesAndNoOthers) {
    struct Case {
        const char* name;
        bool wholeFolder;  // the folder is watched, not guide.sjs
        std::function<void(const TempFolder&)> change;
        bool counted;
        bool throughLink = false;  // guide.sjs is a link to real/guide.sjs
    };
    const Case cases[] = {
        {"written in place", false, [](const TempFolder& f) { writeFile(f.file("guide.sjs"), "v2"); }, true},
        {"renamed into place",
         false,
         [](const TempFolder& f) {
             // Writing under the other name leaves guide.sjs as it was; the rename then replaces
             // it in one step, without the watched file itself being written to.
             writeFile(f.file("guide.sjs.new"), "v2");
             std::rename(f.file("guide.sjs.new").c_str(), f.file("guide.sjs").c_str());
         },
         true},
        {"removed", false, [](const TempFolder& f) { std::remove(f.file("guide.sjs").c_str()); }, true},
        {"another file beside it", false, [](const TempFolder& f) { writeFile(f.file("notes.sjs"), "x"); }, false},
        {"an editor's swap file", false, [](const TempFolder& f) { writeFile(f.file(".guide.sjs.swp"), "x"); }, false},
        {"the file a link leads to",
         false,
         [](const TempFolder& f) { writeFile(f.file("real/guide.sjs"), "v2"); },
         true,
         true},
        {"a source in a watched folder", true, [](const TempFolder& f) { writeFile(f.file("other.sjs"), "x"); }, true},
        {"a subject file in a watched folder", true, [](const TempFolder& f) { writeFile(f.file("AUTO.sjt"), "x"); },
         true},
        {"any other file in a watched folder", true, [](const TempFolder& f) { writeFile(f.file("notes.txt"), "x"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string watched = folder.file("guide.sjs");
        if (c.throughLink) {
            // The change is made inside real, while the watch is given the link one folder up. A
            // watch on the link's own folder alone would see nothing, as the link itself does not
            // change.
            std::filesystem::create_directory(folder.file("real"));
            writeFile(folder.file("real/guide.sjs"), "v1");
            ASSERT_EQ(symlink(folder.file("real/guide.sjs").c_str(), watched.c_str()), 0);
        } else {
            writeFile(watched, "v1");
        }
        SourceWatch watch;
        std::string error;
        ASSERT_TRUE(openSourceWatch(watch, c.wholeFolder ? folder.path : watched, error)) << error;
        EXPECT_FALSE(takeSourceChanges(watch)) << "nothing has changed yet";
        c.change(folder);
        EXPECT_EQ(takeSourceChanges(watch), c.counted);
        EXPECT_FALSE(takeSourceChanges(watch)) << "a change is taken once";
        closeSourceWatch(watch);
    }
}

TEST(SourceWatch, AFolderThatIsNotThereIsAnError) {
    SourceWatch watch;
    std::string error;
    EXPECT_FALSE(openSourceWatch(watch, "/nonexistent/guide.sjs", error));
    EXPECT_EQ(error, "cannot watch /nonexistent for changes: No such file or directory");
    // The failed open must leave no descriptor behind, since this test does not call
    // closeSourceWatch.
    EXPECT_EQ(watch.fd, -1);
}

}  // namespace
}  // namespace quorin
