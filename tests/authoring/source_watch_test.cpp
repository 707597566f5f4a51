/*
 * Makes real changes in temporary folders and checks which of them a source watch counts, when a
 * run of saves has settled, and how a vanished folder is picked up again. Each change is made
 * after the watch is opened, since what was there before must not count. Changes are then either
 * taken at once, which also clears them, or read with a time and taken when settled. The times are
 * passed in by the tests, so none of them has to sleep.
 */
#include "authoring/source_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
        // Called with the case's own folder once the watch is open and has been found to have no
        // changes.
        std::function<void(const TempFolder&)> change;
        bool counted;
        bool throughLink = false;  // guide.sjs is a link to real/guide.sjs
    };
    const Case cases[] = {
        {"written in place", false, [](const TempFolder& f) { writeFile(f.file("guide.sjs"), "v2"); }, true},
        {"renamed into place",
         false,
         [](const TempFolder& f) {
             // The write goes to a name that is not watched; it is the rename onto guide.sjs that
             // has to count.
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
            std::filesystem::create_directory(folder.file("real"));
            writeFile(folder.file("real/guide.sjs"), "v1");
            ASSERT_EQ(symlink(folder.file("real/guide.sjs").c_str(), watched.c_str()), 0);
        } else {
            writeFile(watched, "v1");
        }
        SourceWatch watch;
        const Status opened = openSourceWatch(watch, c.wholeFolder ? folder.path : watched);
        ASSERT_TRUE(opened.ok) << opened.error;
        // Writing v1 came before the watch was opened, so it must not be reported.
        EXPECT_FALSE(takeSourceChanges(watch)) << "nothing has changed yet";
        c.change(folder);
        EXPECT_EQ(takeSourceChanges(watch), c.counted);
        EXPECT_FALSE(takeSourceChanges(watch)) << "a change is taken once";
        closeSourceWatch(watch);
    }
}

// A save settles once nothing that counts has come for 40 ms, or 400 ms after it began however long
// it goes on; the clock is the caller's.
TEST(SourceWatch, AChangeIsTakenOnceItHasSettled) {
    using std::chrono::milliseconds;
    TempFolder folder;
    writeFile(folder.file("guide.sjs"), "v1");
    SourceWatch watch;
    const Status opened = openSourceWatch(watch, folder.file("guide.sjs"));
    ASSERT_TRUE(opened.ok) << opened.error;
    // Any fixed point serves as the start, since only differences from it matter.
    const SourceWatch::Time start{};
    // -1 means that no change is waiting, so there is no time to wait for.
    EXPECT_EQ(millisecondsUntilSettled(watch, start), -1);
    writeFile(folder.file("guide.sjs"), "v2");
    readSourceChanges(watch, start);
    EXPECT_EQ(millisecondsUntilSettled(watch, start), 40);
    // One millisecond short of the 40, the change is still held back, and asking for it does not
    // use it up.
    EXPECT_EQ(millisecondsUntilSettled(watch, start + milliseconds(39)), 1);
    EXPECT_FALSE(takeSettledChange(watch, start + milliseconds(39)));
    // Still being written: each step puts the end off, up to the longest wait.
    for (int at = 30; at <= 390; at += 30) {
        // The steps are 30 ms apart, less than the 40 ms of quiet needed, so quiet alone never
        // ends this save.
        writeFile(folder.file("guide.sjs"), "v" + std::to_string(at));
        readSourceChanges(watch, start + milliseconds(at));
    }
    // Quiet after the last write would end at 390 + 40 = 430, but the longest wait ends at 400,
    // and the earlier one wins: 400 - 390 = 10.
    EXPECT_EQ(millisecondsUntilSettled(watch, start + milliseconds(390)), 10);
    EXPECT_TRUE(takeSettledChange(watch, start + milliseconds(400)));
    EXPECT_EQ(millisecondsUntilSettled(watch, start + milliseconds(400)), -1);
    closeSourceWatch(watch);
}

// The watched folder removed (or moved away) is a change, and is watched again once a folder of its
// name is back.
TEST(SourceWatch, AFolderGoneIsWatchedAgainWhenItIsBack) {
    // The watched folder lies inside the fixture, so it can be removed or moved while the fixture
    // stays.
    TempFolder parent;
    const std::string watched = parent.file("sources");
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "removed");
        std::filesystem::create_directory(watched);
        SourceWatch watch;
        const Status opened = openSourceWatch(watch, watched);
        ASSERT_TRUE(opened.ok) << opened.error;
        if (moved) std::filesystem::rename(watched, parent.file("elsewhere"));
        else std::filesystem::remove_all(watched);
        EXPECT_TRUE(takeSourceChanges(watch));
        // The watch on the old folder is dropped, not kept on the moved one; -1 marks that nothing
        // is watched until a renewal succeeds.
        EXPECT_EQ(watch.watched, -1);
        const SourceWatch::Time now{};
        // No folder has the name yet, so the renewal reports false and can be tried again later.
        EXPECT_FALSE(renewSourceWatch(watch, now));
        // Nothing done in the old folder counts any more.
        if (moved) writeFile(parent.file("elsewhere/other.sjs"), "x");
        std::filesystem::create_directory(watched);
        EXPECT_TRUE(renewSourceWatch(watch, now));
        // The folder's return counts as a change in itself, though no file has been written in it:
        // it settles 40 ms after the time given to the renewal.
        EXPECT_TRUE(takeSettledChange(watch, now + std::chrono::milliseconds(40)));
        EXPECT_FALSE(takeSourceChanges(watch));
        // A write in the new folder shows that the renewed watch is live.
        writeFile(watched + "/guide.sjs", "v1");
        EXPECT_TRUE(takeSourceChanges(watch));
        closeSourceWatch(watch);
        // Both names are cleared for the next round, which creates the folder again. In the first
        // round elsewhere was never made, and remove_all accepts a missing path.
        std::filesystem::remove_all(watched);
        std::filesystem::remove_all(parent.file("elsewhere"));
    }
}

TEST(SourceWatch, AFolderThatIsNotThereIsAnError) {
    SourceWatch watch;
    const Status opened = openSourceWatch(watch, "/nonexistent/guide.sjs");
    EXPECT_FALSE(opened.ok);
    const std::string error = opened.error;
    // The message names the folder, not the source asked for, and fd stays -1 after the failed
    // opening.
    EXPECT_EQ(error, "cannot watch /nonexistent for changes: No such file or directory");
    EXPECT_EQ(watch.fd, -1);
}

}  // namespace
}  // namespace quorin
