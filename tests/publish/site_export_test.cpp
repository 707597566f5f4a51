// sjt html over an archive: the catalogue held against the files, each subject's site apart from the
// others and linked back, a file that is not a subject left out, and one and the same site however
// it is made (one worker or many, in shares joined, over an earlier site after a change).
#include "publish/site_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "files/shown_name.h"
#include "publish/archive_fixtures.h"
#include "support/captured_run.h"
#include "support/files.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::ArchiveOnDisk;

// Every file below `folder`, by its path there, with its bytes.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) tree[fs::relative(e.path(), folder).string()] = test::readFile(e.path().string());
    return tree;
}

void expectSameTree(const std::string& made, const std::string& reference) {
    const auto got = treeOf(made);
    const auto want = treeOf(reference);
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it == got.end()) ADD_FAILURE() << name << " is missing";
        else EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
    for (const auto& [name, bytes] : got)
        if (!want.count(name)) ADD_FAILURE() << name << " should not be there";
}

// Every file below `folder` by its path there, with its inode: what a run left as it was.
std::map<std::string, ino_t> inodesOf(const std::string& folder) {
    std::map<std::string, ino_t> inodes;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(e.path().c_str(), &info) == 0) inodes[fs::relative(e.path(), folder).string()] = info.st_ino;
    }
    return inodes;
}

// The paths of `after` that are not in `before` as they were (new, or another file of that name).
std::set<std::string> madeAgain(const std::map<std::string, ino_t>& before, const std::map<std::string, ino_t>& after) {
    std::set<std::string> made;
    for (const auto& [name, inode] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != inode) made.insert(name);
    }
    return made;
}

SiteResult run(const std::vector<std::string>& paths, const std::string& folder, int jobs = 0, int shard = 0,
                     int shards = 0, bool join = false) {
    SiteOptions options;
    options.paths = paths;
    options.folder = folder;
    options.jobs = jobs;
    options.shard = shard;
    options.shards = shards;
    options.join = join;
    return exportSite(options);
}

TEST(CollectionSite, TheCatalogueListsEveryFileWithItsTitleAndPagesByFolder) {
    const ArchiveOnDisk archive;
    const std::string site = archive.folder.file("site");
    const test::CapturedRun html = test::runSjtBinary({"html", archive.root, "-o", site});
    // The files that are not subjects, in the middle of their folders, are named and left out; the
    // rest is published all the same.
    EXPECT_EQ(html.status, 1);
    for (const std::string& key : archive.broken)
        EXPECT_NE(html.err.find(archive.path(key) + " is not a subject file"), std::string::npos) << html.err;

    // The catalogue's pages from the site's index.html down through the folders' pages they list, row
    // by row, against sjt list on the same files; each page's bar leads back up to the page that
    // lists it.
    std::vector<std::string> rows;
    std::set<std::string> visited;
    std::map<std::string, std::string> listedBy;  // a page or subject's folder, the page that lists it
    const std::regex piece(R"re(<caption>(Subjects|Folders) in ([^<]*)</caption>|<tr><td><a href="([^"]*)">([^<]*)</a></td><td>([^<]*)</td><td class="pages">(\d+)</td></tr>)re");
    const auto resolve = [&](const std::string& page, const std::string& href) {
        return (fs::path(page).parent_path() / href).lexically_normal().string();
    };
    std::function<void(const std::string&)> visit = [&](const std::string& page) {
        ASSERT_TRUE(visited.insert(page).second) << page << " is listed twice";
        const std::string text = test::readFile(site + "/" + page);
        std::vector<std::string> below;
        std::string caption;
        bool folders = false;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), piece); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            if (m[1].matched) {
                folders = m[1].str() == "Folders";
                caption = m[2].str();
                continue;
            }
            const std::string target = resolve(page, m[3].str());
            EXPECT_TRUE(fs::exists(site + "/" + target)) << page << ": " << m[3].str();
            listedBy[fs::path(target).parent_path().string()] = page;
            if (folders) below.push_back(target);
            else rows.push_back(caption + m[4].str() + "|" + m[5].str() + "|" + m[6].str() + "|" + target);
        }
        for (const std::string& folder : below) visit(folder);
    };
    visit("index.html");
    // disk1/sub holds nothing but a folder: disk1's page lists sub/deep/ itself.
    EXPECT_EQ(visited, (std::set<std::string>{"index.html", "subjects/disk1/index.html", "subjects/disk1/sub/deep/index.html",
                                              "subjects/disk2/index.html"}));
    const test::CapturedRun list = test::runSjtBinary({"list", "--json", archive.root});
    std::vector<std::string> listed;
    const std::regex object(R"re(\{"file":"([^"]*)","name":"[^"]*","title":"([^"]*)","pages":(\d+))re");
    for (auto it = std::sregex_iterator(list.out.begin(), list.out.end(), object); it != std::sregex_iterator(); ++it) {
        const std::string key = (*it)[1].str().substr(archive.root.size() + 1);
        const std::string folder = fs::path(key).parent_path().string();
        listed.push_back(folder + "/" + fs::path(key).filename().string() + "|" + (*it)[2].str() + "|" + (*it)[3].str() +
                         "|subjects/" + key + "/index.html");
    }
    EXPECT_EQ(rows, listed);
    EXPECT_EQ(rows.size(), archive.subjects.size());
    const std::regex crumb("<a href=\"([^\"]+)\">([^<]+)</a>");
    for (const std::string& page : visited) {
        if (page == "index.html") continue;
        SCOPED_TRACE(page);
        const std::string text = test::readFile(site + "/" + page);
        const std::string bar = text.substr(text.find("<nav class=\"crumbs\""), text.find("</nav>") - text.find("<nav class=\"crumbs\""));
        std::vector<std::string> up;
        for (auto it = std::sregex_iterator(bar.begin(), bar.end(), crumb); it != std::sregex_iterator(); ++it)
            up.push_back(resolve(page, (*it)[1].str()));
        ASSERT_FALSE(up.empty());
        EXPECT_EQ(up.front(), "index.html");
        EXPECT_EQ(up.back(), listedBy[fs::path(page).parent_path().string()]);
    }

    // The two AUTO.SJT keep apart, and every page of a subject leads back to the site's first page
    // and to its folder's page, which lists it.
    EXPECT_NE(test::readFile(site + "/subjects/disk1/AUTO.SJT/index.html").find("The Red Door Adventure"), std::string::npos);
    EXPECT_NE(test::readFile(site + "/subjects/disk2/AUTO.SJT/index.html").find("Another AUTO"), std::string::npos);
    for (const std::string& key : archive.subjects) {
        SCOPED_TRACE(key);
        const std::string folder = site + "/subjects/" + key;
        for (const std::string page : {"index.html", "page2.html", "contents.html"}) {
            std::smatch back;
            const std::string document = test::readFile(folder + "/" + page);
            ASSERT_TRUE(std::regex_search(document, back, std::regex("<nav class=\"crumbs\" aria-label=\"Site\"><a href=\"([^\"]+)\">Subjects</a>"
                                                                     "<a href=\"([^\"]+)\">([^<]+)</a>")));
            EXPECT_TRUE(fs::equivalent(folder + "/" + back[1].str(), site + "/index.html")) << back[1].str();
            EXPECT_EQ(back[3].str(), fs::path(key).parent_path().string() + "/");
            EXPECT_TRUE(fs::equivalent(folder + "/" + back[2].str(), site + "/" + listedBy["subjects/" + key])) << back[2].str();
            ASSERT_TRUE(std::regex_search(document, back, std::regex("<link rel=\"stylesheet\" href=\"([^\"]+)\">")));
            EXPECT_TRUE(fs::equivalent(folder + "/" + back[1].str(), site + "/screen.css")) << back[1].str();
        }
    }
    for (const std::string& key : archive.broken) EXPECT_FALSE(fs::exists(site + "/subjects/" + key));
}

// Any name at all is a folder of the site that every host serves and a link names as it stands, and
// no two names share one.
TEST(SubjectFolder, EachNameOfTheKeyIsMadeSafe) {
    const struct {
        std::string key, folder;
    } cases[] = {
        {"AUTO.SJT", "subjects/AUTO.SJT/"},
        {"disk1/my_game-2.SJT", "subjects/disk1/my_game-2.SJT/"},
        {"disk 1/A~B.SJT", "subjects/disk~201/A~7EB.SJT/"},
        {"new\nline.SJT", "subjects/new~0Aline.SJT/"},
        {"cr\r.SJT", "subjects/cr~0D.SJT/"},
        {"esc\x1B[2J.SJT", "subjects/esc~1B~5B2J.SJT/"},
        {"caf\xC3\xA9/bad\xFF.SJT", "subjects/caf~C3~A9/bad~FF.SJT/"},
        {".HIDDEN.SJT", "subjects/~2EHIDDEN.SJT/"},
        {"../a%2F.SJT", "subjects/~2E./a~252F.SJT/"},
    };
    for (const auto& c : cases) EXPECT_EQ(subjectFolder(c.key), c.folder) << shownName(c.key);

    // Too long a name once escaped: cut, and told apart by the fingerprint of the whole.
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "\xC3\xA9";
    const std::string a = subjectFolder(longName + "a.SJT"), b = subjectFolder(longName + "b.SJT");
    EXPECT_NE(a, b);
    for (const std::string& folder : {a, b}) {
        const std::string name = folder.substr(9, folder.size() - 10);
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_NE(name.find("~~"), std::string::npos) << name;
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~"), std::string::npos);
    }
}

// One rule for odd names in list, find and html: every subject file of the folder, whatever its name
// holds (a newline, a carriage return, ESC, a byte of no character, a dot first), is listed, searched
// and exported, never stopping the rest; each is shown escaped, and exported under its safe folder.
// A link inside the folder is left out by all three, and named.
TEST(CollectionSite, OddNamesAreExportedListedAndFoundByOneRule) {
    test::TempFolder folder;
    const std::string archive = folder.file("archive");
    fs::create_directories(archive + "/disk 1");
    fs::create_directories(archive + "/index.html");
    // In catalogue order: by folder, then by name. A folder named as a folder's page keeps apart from it.
    const std::vector<std::string> keys = {".HIDDEN.SJT", "AUTO.SJT", "bad\xFF.SJT", "cr\r.SJT", "new\nline.SJT",
                                           "disk 1/esc\x1B[2J.SJT", "index.html/IN.SJT"};
    for (const std::string& key : keys)
        test::writeFile(archive + "/" + key, test::archiveSubject("Odd door", {{"A door of " + shownName(key)}}));
    fs::create_symlink("AUTO.SJT", archive + "/LINK.SJT");
    const std::string linkWarning = archive + "/LINK.SJT: warning: it is a symbolic link, which is not followed inside a folder; "
                                              "name it on its own to take it\n";

    const std::string site = folder.file("site");
    const test::CapturedRun html = test::runSjtBinary({"html", archive, "-o", site});
    EXPECT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(html.err, linkWarning);
    EXPECT_EQ(subjectFolder("index.html/IN.SJT"), "subjects/~69ndex.html/IN.SJT/");
    std::string catalogue;
    for (const std::string& key : keys) {
        SCOPED_TRACE(shownName(key));
        const std::string pages = subjectFolder(key);
        EXPECT_NE(test::readFile(site + "/" + pages + "index.html").find("Odd door"), std::string::npos);
        // Listed by the page of its folder, from there.
        const std::string above = fs::path(key).parent_path().string();
        const std::string listing = above.empty() ? "" : subjectFolder(above);
        const std::string page = test::readFile(site + "/" + listing + "index.html");
        EXPECT_NE(page.find("<a href=\"" + pages.substr(listing.size()) + "index.html\">" + shownName(fs::path(key).filename().string()) + "</a>"),
                  std::string::npos) << page;
        catalogue += page;
    }
    EXPECT_NE(catalogue.find("<caption>Subjects in disk 1/</caption>"), std::string::npos);
    EXPECT_NE(catalogue.find("<a href=\"subjects/~69ndex.html/index.html\">index.html/</a>"), std::string::npos);
    EXPECT_EQ(catalogue.find("LINK.SJT"), std::string::npos);
    for (const char c : catalogue) EXPECT_FALSE(c == '\x1B' || c == '\r' || c == '\xFF');

    const test::CapturedRun list = test::runSjtBinary({"list", archive});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, linkWarning);
    const test::CapturedRun find = test::runSjtBinary({"find", "door of", archive});
    EXPECT_EQ(find.status, 0) << find.err;
    EXPECT_EQ(find.err, linkWarning);
    // A line for each subject, in order, each named as every message names a file.
    std::istringstream listLines(list.out), findLines(find.out);
    std::string line;
    for (const std::string& key : keys) {
        SCOPED_TRACE(shownName(key));
        ASSERT_TRUE(std::getline(listLines, line));
        EXPECT_EQ(line.rfind(archive + "/" + shownName(key) + ": ", 0), 0u) << line;
        ASSERT_TRUE(std::getline(findLines, line));
        EXPECT_EQ(line.rfind(archive + "/" + shownName(key) + ":1:", 0), 0u) << line;
        EXPECT_NE(line.find("A door of " + shownName(key)), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(listLines, line)) << line;
    EXPECT_FALSE(std::getline(findLines, line)) << line;
}

TEST(CollectionSite, OneAndTheSameSiteHoweverItIsMade) {
    const ArchiveOnDisk archive;
    const auto at = [&](const std::string& name) { return archive.folder.file(name); };
    const SiteResult reference = run({archive.root}, at("one"), 1);
    ASSERT_EQ(reference.error, "");
    EXPECT_EQ(reference.subjects, 4);
    EXPECT_EQ(reference.problems.size(), archive.broken.size());

    ASSERT_EQ(run({archive.root}, at("parallel"), 4).error, "");
    expectSameTree(at("parallel"), at("one"));

    // Two shares and three, each written on its own and joined.
    for (int shares : {2, 3}) {
        SCOPED_TRACE(std::to_string(shares) + " shares");
        std::vector<std::string> folders;
        int subjects = 0;
        for (int k = 1; k <= shares; ++k) {
            folders.push_back(at("share" + std::to_string(k) + "of" + std::to_string(shares)));
            const SiteResult share = run({archive.root}, folders.back(), 2, k, shares);
            ASSERT_EQ(share.error, "");
            EXPECT_FALSE(fs::exists(folders.back() + "/index.html")) << "a share has no catalogue of its own";
            subjects += share.subjects;
        }
        EXPECT_EQ(subjects, 4);
        const std::string joined = at("joined" + std::to_string(shares));
        const SiteResult join = run(folders, joined, 0, 0, 0, true);
        ASSERT_EQ(join.error, "");
        expectSameTree(joined, at("one"));
    }

    // Over the earlier site after one subject changed: that one is exported again, the others are
    // the earlier site's own files, and the site is the one a fresh run makes.
    const std::string unchanged = at("one") + "/subjects/disk1/GUIDE.SJT/page30.html";
    struct stat before {};
    ASSERT_EQ(::stat(unchanged.c_str(), &before), 0);
    test::writeFile(archive.path("disk2/AUTO.SJT"),
                    test::archiveSubject("Changed since", {{"The blue door now."}, {"Rivers run."}}));
    const SiteResult again = run({archive.root}, at("one"));
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(again.exported, 1);
    struct stat after {};
    ASSERT_EQ(::stat(unchanged.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged subject's page was written again";
    ASSERT_EQ(run({archive.root}, at("fresh")).error, "");
    expectSameTree(at("one"), at("fresh"));
    EXPECT_NE(test::readFile(at("one") + "/subjects/disk2/index.html").find("Changed since"), std::string::npos);

    // A subject gone from the archive is gone from the site, and a folder gone, its page with it.
    fs::remove(archive.path("disk1/GUIDE.SJT"));
    fs::remove(archive.path("disk2/AUTO.SJT"));
    ASSERT_EQ(run({archive.root}, at("one")).error, "");
    EXPECT_FALSE(fs::exists(at("one") + "/subjects/disk1/GUIDE.SJT"));
    EXPECT_FALSE(fs::exists(at("one") + "/subjects/disk2"));
    EXPECT_EQ(test::readFile(at("one") + "/subjects/disk1/index.html").find("GUIDE.SJT"), std::string::npos);
    EXPECT_EQ(test::readFile(at("one") + "/index.html").find("disk2"), std::string::npos);
    fs::remove_all(at("fresh"));
    ASSERT_EQ(run({archive.root}, at("fresh")).error, "");
    expectSameTree(at("one"), at("fresh"));
}

// Past one machine the shares are a batch engine's jobs: GNU parallel runs each `--shard K/N` as a job
// of its own, and the one join after them gives, byte for byte, the site of one run.
TEST(SjtHtml, GnuParallelRunsTheSharesAndTheJoinGivesTheSameSite) {
    const ArchiveOnDisk archive;
    for (const std::string& key : archive.broken) fs::remove(archive.path(key));
    const auto at = [&](const std::string& name) { return archive.folder.file(name); };
    const test::CapturedRun jobs = test::runCapturing({"parallel", "--will-cite", "--halt", "now,fail=1", "-q", SJT_BINARY,
                                                       "html", archive.root, "-o", at("share{}"), "-q", "--shard", "{}/3",
                                                       ":::", "1", "2", "3"});
    ASSERT_EQ(jobs.status, 0) << jobs.err;
    const test::CapturedRun join = test::runSjtBinary(
        {"html", "--join", at("share3"), at("share1"), at("share2"), "-o", at("joined"), "-q"});
    ASSERT_EQ(join.status, 0) << join.err;
    const test::CapturedRun one = test::runSjtBinary({"html", archive.root, "-o", at("one"), "-q"});
    ASSERT_EQ(one.status, 0) << one.err;
    expectSameTree(at("joined"), at("one"));
}

// The cache that lets a run change only what changed lives outside the site, in the folder the
// environment gives, one for each site: the site holds its pages, its search and its marker. A run
// over the earlier site writes the changed subject's folder whole, its rows and the search's files
// that hold its words, and leaves every other file as it was; a subject's page changed by hand is
// mended; deleting the cache costs only time.
TEST(CollectionSite, ARunChangesOnlyWhatChangedAndItsCacheIsOutsideTheSite) {
    const ArchiveOnDisk archive;
    const auto at = [&](const std::string& name) { return archive.folder.file(name); };
    const std::string site = at("site");
    const char* home = std::getenv("XDG_CACHE_HOME");
    ASSERT_TRUE(home) << "the tests give sjt a cache of their own (CMakeLists.txt)";
    ASSERT_EQ(run({archive.root}, site).error, "");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(site)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name[0] != '.' || name == ".sjt-output") << e.path() << " is no file a reader is served";
    }
    // The site's cache: its record names the site.
    std::string cache;
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(home) + "/quorin/html"))
        if (test::readFile(e.path().string() + "/site").find("\ntarget " + fs::canonical(site).string() + "\n") != std::string::npos)
            cache = e.path().string();
    ASSERT_FALSE(cache.empty()) << "no cache names " << site;

    // One subject's words changed: its folder is new, its rows and the search's files that hold them,
    // and the catalogue's pages that list it; nothing else is touched.
    const auto before = inodesOf(site);
    test::writeFile(archive.path("disk2/AUTO.SJT"), test::archiveSubject("Another AUTO, same name",
                                                                          {{"The blue gate opens.", "Red doors everywhere."},
                                                                           {"Readers read; rivers run.", "Greek letters."}}));
    EXPECT_EQ(run({archive.root}, site).exported, 1);
    const std::set<std::string> made = madeAgain(before, inodesOf(site));
    EXPECT_TRUE(made.count("subjects/disk2/AUTO.SJT")) << "the changed subject's folder is put in place whole";
    for (const std::string& name : made) {
        const bool expected = name.rfind("subjects/disk2/AUTO.SJT", 0) == 0 || name.rfind("search-rows-4-", 0) == 0 ||
                              name.rfind("search-terms-", 0) == 0 || name.rfind("search-keys-", 0) == 0 ||
                              name == "search-root.js" || name == "index.html" ||
                              name == "subjects/disk2/index.html";
        EXPECT_TRUE(expected) << name << " was written again";
    }
    const auto parts = std::count_if(made.begin(), made.end(), [](const std::string& n) { return n.rfind("search-terms-", 0) == 0; });
    const auto allParts = std::count_if(before.begin(), before.end(), [](const auto& f) { return f.first.rfind("search-terms-", 0) == 0; });
    EXPECT_LT(parts * 2, allParts) << parts << " of the search's " << allParts << " parts were written again";
    ASSERT_EQ(run({archive.root}, at("fresh")).error, "");
    expectSameTree(site, at("fresh"));

    // A page of an unchanged subject changed by hand: that subject is made again, as a fresh run would.
    test::writeFile(site + "/subjects/disk1/GUIDE.SJT/page7.html", "mine");
    const SiteResult mended = run({archive.root}, site);
    EXPECT_EQ(mended.exported, 1);
    expectSameTree(site, at("fresh"));

    // Without its cache, a run makes every subject again, and the same site.
    fs::remove_all(cache);
    const SiteResult again = run({archive.root}, site);
    EXPECT_EQ(again.exported, again.subjects);
    expectSameTree(site, at("fresh"));
    EXPECT_TRUE(fs::exists(cache + "/site"));

    // A subject that comes before the others renumbers them: their rows are the same files under new
    // names, and the site is a fresh run's.
    fs::copy_file(archive.path("disk2/AUTO.SJT"), archive.path("disk1/A.SJT"));
    const SiteResult added = run({archive.root}, site);
    EXPECT_EQ(added.exported, 1);
    fs::remove_all(at("fresh"));
    ASSERT_EQ(run({archive.root}, at("fresh")).error, "");
    expectSameTree(site, at("fresh"));

    // The cache of a site that is gone goes at the next run of any other.
    fs::remove_all(at("fresh"));
    ASSERT_EQ(run({archive.root}, site).error, "");
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(home) + "/quorin/html"))
        EXPECT_EQ(test::readFile(e.path().string() + "/site").find("\ntarget " + at("fresh") + "\n"), std::string::npos);
}

// A join checks what it joins before it writes anything: every share once, all of one archive as it
// was (the same inputs, each the same file), from one sjt, and each still as it was written.
TEST(CollectionSite, AJoinChecksWhatItJoins) {
    const ArchiveOnDisk archive;
    const auto at = [&](const std::string& name) { return archive.folder.file(name); };
    for (int k = 1; k <= 2; ++k) ASSERT_EQ(run({archive.root}, at("s" + std::to_string(k)), 0, k, 2).error, "");
    ASSERT_EQ(run({archive.root}, at("t1"), 0, 1, 3).error, "");
    ASSERT_EQ(run({archive.root}, at("whole")).error, "");
    // Another archive's share: one subject fewer.
    fs::copy(archive.root, at("other"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(at("other/disk1/GUIDE.SJT"));
    ASSERT_EQ(run({at("other")}, at("o2"), 0, 2, 2).error, "");
    // The same archive after a file changed.
    fs::copy(archive.root, at("later"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    test::writeFile(at("later/disk2/AUTO.SJT"), test::archiveSubject("Changed", {{"A new door."}}));
    ASSERT_EQ(run({at("later")}, at("l2"), 0, 2, 2).error, "");
    // Written by another sjt: the program, not this test, wrote this one.
    const test::CapturedRun byProgram = test::runSjtBinary({"html", archive.root, "-o", at("p2"), "--shard", "2/2"});
    ASSERT_EQ(byProgram.status, 1) << "it names the files that are not subjects";
    // Shares changed since they were written: a page, a page added, a page gone, a part, a file beside.
    const auto edited = [&](const std::string& name, const std::function<void(const std::string&)>& edit) {
        fs::copy(at("s1"), at(name), fs::copy_options::recursive);
        edit(at(name) + "/subjects/disk2/AUTO.SJT/");
        return at(name);
    };
    const std::string pageChanged = edited("e1", [](const std::string& f) { test::writeFile(f + "page2.html", "<p>mine</p>"); });
    const std::string pageAdded = edited("e2", [](const std::string& f) { test::writeFile(f + "page9.html", "<p>mine</p>"); });
    const std::string pageGone = edited("e3", [](const std::string& f) { fs::remove(f + "page2.html"); });
    const std::string partChanged = edited("e4", [](const std::string& f) {
        std::string part = test::readFile(f + ".sjt-part");
        part.replace(part.find("Another AUTO"), 7, "Altered");
        test::writeFile(f + ".sjt-part", part);
    });
    const std::string partGone = edited("e5", [](const std::string& f) { fs::remove(f + ".sjt-part"); });
    const std::string oldShare = edited("e7", [&](const std::string&) { test::writeFile(at("e7/.sjt-share"), "quorin-share 1 2\n"); });
    const std::string strayFile = edited("e6", [](const std::string& f) { test::writeFile(f + "../notes.txt", "mine"); });

    struct Case {
        std::vector<std::string> shares;
        std::string error;
    };
    const std::string changed = " no longer matches its own manifest: subjects/disk2/AUTO.SJT/";
    const Case cases[] = {
        {{at("s1")}, "share 2 of 2 is missing"},
        {{at("s1"), at("s1")}, "share 1 of 2 is given twice"},
        {{at("s1"), at("t1")}, at("t1") + " is share 1 of 3, the others are of 2"},
        {{at("s1"), at("whole")}, at("whole") + " is not a share that sjt html --shard wrote"},
        {{at("s1"), oldShare}, oldShare + " is a share an earlier sjt wrote, which says too little to be checked: write it again"},
        {{at("s1"), at("o2")}, at("o2") + " and " + at("s1") + " are shares of different inputs: disk1/GUIDE.SJT is an input of " +
                                   at("s1") + " only"},
        {{at("l2"), at("s1")}, at("s1") + " and " + at("l2") + " are shares of different inputs: disk2/AUTO.SJT is not the same file in the two"},
        {{at("s1"), at("p2")}, at("p2") + " was written by sjt "},
        {{pageChanged, at("s2")}, pageChanged + changed + "page2.html has changed since the share was written"},
        {{pageAdded, at("s2")}, pageAdded + changed + "page9.html is not in it"},
        {{pageGone, at("s2")}, pageGone + changed + "page2.html is missing"},
        {{partChanged, at("s2")}, partChanged + changed + ".sjt-part has changed since the share was written"},
        {{partGone, at("s2")}, partGone + changed + ".sjt-part is missing"},
        {{strayFile, at("s2")}, strayFile + " no longer matches its own manifest: subjects/disk2/notes.txt is not in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const SiteResult joined = run(c.shares, at("joined"), 0, 0, 0, true);
        EXPECT_EQ(joined.error.rfind(c.error, 0), 0u) << joined.error;
        EXPECT_FALSE(fs::exists(at("joined")));
    }
    const test::CapturedRun command = test::runSjtBinary({"html", "--join", pageChanged, at("s2"), "-o", at("joined")});
    EXPECT_EQ(command.status, 1);
    EXPECT_EQ(command.err, "sjt: " + pageChanged + changed + "page2.html has changed since the share was written\n");
    EXPECT_FALSE(fs::exists(at("joined")));
    ASSERT_EQ(run({at("s2"), at("s1")}, at("joined"), 0, 0, 0, true).error, "");
    expectSameTree(at("joined"), at("whole"));
}

// A subject file replaced by another version again and again while the archive is exported over and
// over: every export holds the one version or the other in its pages, its part (its fingerprint) and
// its search alike, and a run once the file is left alone makes what a fresh run makes.
TEST(CollectionSite, AFileSwappedDuringExportsGivesOneVersionEverywhere) {
    test::TempFolder folder;
    const std::string archive = folder.file("archive");
    fs::create_directories(archive);
    const std::string subject = archive + "/SWAP.SJT";
    test::writeFile(archive + "/STILL.SJT", test::archiveSubject("Left alone", {{"Nothing moves here."}}));
    const std::string versions[2] = {test::archiveSubject("Version one", {{"The old door."}, {"Old rivers run."}}),
                                     test::archiveSubject("Version two", {{"The new gate."}, {"New seas."}, {"A third page."}})};
    std::map<std::string, std::string> sites[2];
    for (int v = 0; v < 2; ++v) {
        test::writeFile(subject, versions[v]);
        const std::string fresh = folder.file("fresh" + std::to_string(v));
        ASSERT_EQ(run({archive}, fresh, 1).error, "");
        sites[v] = treeOf(fresh);
    }

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int v = 0; !stop; v = 1 - v) {
            test::writeFile(archive + "/next", versions[v]);
            fs::rename(archive + "/next", subject);
        }
    });
    const std::string site = folder.file("site");
    int seen[2] = {0, 0};
    int mismatches = 0;
    for (int i = 0; i < 300; ++i) {
        const SiteResult exported = run({archive}, site, 1);
        if (!exported.error.empty()) {
            ADD_FAILURE() << exported.error;
            break;
        }
        const auto tree = treeOf(site);
        if (tree == sites[0]) ++seen[0];
        else if (tree == sites[1]) ++seen[1];
        else ++mismatches;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(seen[0], 0) << "the file was never caught at version one";
    EXPECT_GT(seen[1], 0) << "the file was never caught at version two";

    test::writeFile(subject, versions[0]);
    ASSERT_EQ(run({archive}, site, 1).error, "");
    EXPECT_TRUE(treeOf(site) == sites[0]);
}

// A file of the user's anywhere inside an earlier site keeps the site from being replaced: it is
// named, and both stay as they were.
TEST(CollectionSite, AFileOfTheUsersDeepInsideTheSiteIsKept) {
    const ArchiveOnDisk archive;
    const std::string site = archive.folder.file("site");
    ASSERT_EQ(run({archive.root}, site).error, "");
    const std::string mine = site + "/subjects/disk1/sub/deep/NOTES.SJT/my notes.txt";
    test::writeFile(mine, "keep me");
    const auto before = treeOf(site);
    const SiteResult again = run({archive.root}, site);
    EXPECT_NE(again.error.find("subjects/disk1/sub/deep/NOTES.SJT/my notes.txt"), std::string::npos) << again.error;
    EXPECT_TRUE(treeOf(site) == before);
    for (const fs::directory_entry& e : fs::directory_iterator(archive.folder.path))
        EXPECT_EQ(e.path().filename().string().find(".sjt-tmp"), std::string::npos) << e.path() << " was left behind";
}

TEST(SjtHtml, ArchiveCommandLine) {
    const ArchiveOnDisk archive;
    const std::string site = archive.folder.file("site");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"html", archive.root}, 2, "sjt: html needs -o DIR"},
        {{"html", "-o", site}, 2, "sjt: html needs a subject file or folder"},
        {{"html", archive.root, "-o", site, "-j", "0"}, 2, "sjt: -j takes a number of subjects, 1 or more"},
        {{"html", archive.root, "-o", site, "--shard", "3/2"}, 2, "sjt: --shard takes K/N"},
        {{"html", archive.root, "-o", site, "--shard", "1"}, 2, "sjt: --shard takes K/N"},
        {{"html", "--join", archive.root, "-o", site, "--shard", "1/2"}, 2, "sjt: --join makes the site from all the shares"},
        {{"html", "--join", archive.root, "-o", site}, 1, "sjt: " + archive.root + " is not a share"},
        // Quiet off a terminal: only the files left out.
        {{"html", archive.path("disk1"), "-o", site, "-j", "2"}, 1, "sjt: " + archive.path("disk1/BAD.SJT") + " is not a subject file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const test::CapturedRun html = test::runSjtBinary(c.args);
        EXPECT_EQ(html.status, c.status);
        EXPECT_EQ(html.err.rfind(c.err, 0), 0u) << html.err;
        EXPECT_EQ(html.out, "");
    }
    EXPECT_TRUE(fs::exists(site + "/subjects/sub/deep/NOTES.SJT/index.html"));
    EXPECT_EQ(test::runSjtBinary({"html", archive.path("disk1/sub"), "-o", site, "-q"}).status, 0);
}

}  // namespace
}  // namespace quorin
