/*
 * Turns rows of text into subject bytes and lays out a fixed tree of files for tests to read. Each
 * subject is described as an outline, encoded by subjectBytes and written under a temporary folder
 * owned by the fixture. The lists of good and broken files are kept by hand, not read back from
 * disk, so a file added or removed in the constructor needs the same change there.
 */
#include "publish/archive_fixtures.h"

#include <unistd.h>

#include <filesystem>

#include "authoring/subject_writer.h"

namespace quorin::test {

std::string archiveSubject(const std::string& title, const std::vector<std::vector<std::string>>& pages) {
    SubjectOutline outline;
    outline.title = title;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PageOutline page;
        page.number = static_cast<std::int16_t>(i + 1);
        for (const std::string& row : pages[i]) page.rows.push_back({row});
        // This closing row names page and title, so even a page given no rows has text that tells
        // it apart.
        page.rows.push_back({"page " + std::to_string(i + 1) + " of " + title});
        // Only the first page gets choices, for pages 2 to 10 at most. The key is the last digit
        // of the number: page 9 is '9' and page 10 is '0'. Later pages get no key, and a subject
        // of one page has no choices.
        if (i == 0)
            for (std::size_t to = 2; to <= pages.size() && to <= 9 + 1; ++to)
                page.choices.push_back({static_cast<std::uint8_t>('0' + to % 10), static_cast<std::int16_t>(to)});
        outline.pages.push_back(page);
    }
    return subjectBytes(outline);
}

namespace {

// Rows of ordinary prose, long enough that thirty pages of them fill more than one search block.
std::vector<std::string> guidePage(int n) {
    std::vector<std::string> rows;
    for (int r = 0; r < 18; ++r)
        rows.push_back("Row " + std::to_string(r) + " of guide page " + std::to_string(n) +
                       ": the common path winds on past hills and rivers, far away.");
    return rows;
}

}  // namespace

// root is built from folder, so folder must stay declared before it in the struct.
ArchiveOnDisk::ArchiveOnDisk() : root(folder.file("archive")) {
    namespace fs = std::filesystem;
    auto put = [&](const std::string& below, const std::string& bytes) {
        fs::create_directories(fs::path(path(below)).parent_path());
        writeFile(path(below), bytes);
    };
    std::vector<std::vector<std::string>> guide;
    for (int n = 1; n <= 30; ++n) guide.push_back(guidePage(n));

    // Bytes above 0x7F are code page 437: box lines here, and \x82 and \x90 for small and capital
    // e acute. "\xBA" stands apart from "door" because a hex escape takes in each hex digit that
    // follows, and d is one.
    put("disk1/AUTO.SJT", archiveSubject("The Red Door Adventure",
                                         {{"You stand before the red door.", "Advice: knock twice, then wait."},
                                          {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA" "door" "\xBA  the red doormat", "\xC8\xCD\xCD\xCD\xCD\xBC"},
                                          {"A caf\x82 sign reads CAF\x90 OUVERT.", "Adverbs are for later."}}));
    put("disk1/BAD.SJT", "not a subject at all\n");
    put("disk1/GUIDE.SJT", archiveSubject("A long guide", guide));
    put("disk1/README.TXT", "not a subject, and not named like one\n");
    put("disk1/sub/deep/NOTES.SJT", archiveSubject("Notes in a deep folder",
                                                   {{"Notes: the door sticks.", "r is for red, d for door."},
                                                    {"Adventure awaits; advice is free.", "Red Door Inn, room 7."}}));
    // \xE4 and \xE5 are capital and small sigma in code page 437, a pair differing only in case
    // outside ASCII.
    put("disk2/AUTO.SJT", archiveSubject("Another AUTO, same name",
                                         {{"The red door opens.", "Red doors everywhere."},
                                          {"Readers read; rivers run.", "\xE4igma and \xE5igma: Greek letters \xE0\xE1."}}));
    put("disk2/EMPTY.SJT", "");
    // A link inside a folder is not followed, as grep -r does not follow one.
    fs::create_symlink("../disk1/AUTO.SJT", path("disk2/LINK.SJT"));
    // README.TXT and LINK.SJT belong in neither list: one lacks the .SJT name and the other is a
    // link.
    subjects = {"disk1/AUTO.SJT", "disk1/GUIDE.SJT", "disk1/sub/deep/NOTES.SJT", "disk2/AUTO.SJT"};
    broken = {"disk1/BAD.SJT", "disk2/EMPTY.SJT"};
}

}  // namespace quorin::test
