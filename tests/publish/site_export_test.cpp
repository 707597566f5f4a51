// sjt html over an archive: the catalogue held against the files, each subject's site apart from the
// others and linked back, a file that is not a subject left out, and one and the same site however
// it is made (one worker or many, in shares joined, over an earlier site after a change).
#include "publish/site_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>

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

    // The catalogue's tables, row by row, against sjt list on the same files.
    const std::string catalogue = test::readFile(site + "/index.html");
    const std::regex piece(R"re(<caption>Subjects in ([^<]*)</caption>|<tr><td><a href="([^"]*)">([^<]*)</a></td><td>([^<]*)</td><td class="pages">(\d+)</td></tr>)re");
    std::vector<std::string> rows;
    std::string caption;
    for (auto it = std::sregex_iterator(catalogue.begin(), catalogue.end(), piece); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            caption = m[1].str();
            continue;
        }
        EXPECT_TRUE(fs::exists(site + "/" + m[2].str())) << m[2].str();
        rows.push_back(caption + m[3].str() + "|" + m[4].str() + "|" + m[5].str() + "|" + m[2].str());
    }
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

    // The two AUTO.SJT keep apart, and every page of a subject leads back to the catalogue from its bar.
    EXPECT_NE(test::readFile(site + "/subjects/disk1/AUTO.SJT/index.html").find("The Red Door Adventure"), std::string::npos);
    EXPECT_NE(test::readFile(site + "/subjects/disk2/AUTO.SJT/index.html").find("Another AUTO"), std::string::npos);
    for (const std::string& key : archive.subjects) {
        SCOPED_TRACE(key);
        const std::string folder = site + "/subjects/" + key;
        for (const std::string page : {"index.html", "page2.html", "contents.html"}) {
            std::smatch back;
            const std::string document = test::readFile(folder + "/" + page);
            ASSERT_TRUE(std::regex_search(document, back, std::regex("<nav class=\"crumbs\" aria-label=\"Site\"><a href=\"([^\"]+)\">Subjects</a>")));
            EXPECT_TRUE(fs::equivalent(folder + "/" + back[1].str(), site + "/index.html")) << back[1].str();
            ASSERT_TRUE(std::regex_search(document, back, std::regex("<link rel=\"stylesheet\" href=\"([^\"]+)\">")));
            EXPECT_TRUE(fs::equivalent(folder + "/" + back[1].str(), site + "/screen.css")) << back[1].str();
        }
    }
    for (const std::string& key : archive.broken) EXPECT_FALSE(fs::exists(site + "/subjects/" + key));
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
    EXPECT_NE(test::readFile(at("one") + "/index.html").find("Changed since"), std::string::npos);

    // A subject gone from the archive is gone from the site.
    fs::remove(archive.path("disk1/GUIDE.SJT"));
    ASSERT_EQ(run({archive.root}, at("one")).error, "");
    EXPECT_FALSE(fs::exists(at("one") + "/subjects/disk1/GUIDE.SJT"));
    EXPECT_EQ(test::readFile(at("one") + "/index.html").find("GUIDE.SJT"), std::string::npos);
}

TEST(CollectionSite, AJoinNeedsEveryShareOnce) {
    const ArchiveOnDisk archive;
    const auto at = [&](const std::string& name) { return archive.folder.file(name); };
    ASSERT_EQ(run({archive.root}, at("s1"), 0, 1, 2).error, "");
    ASSERT_EQ(run({archive.root}, at("s2"), 0, 2, 2).error, "");
    ASSERT_EQ(run({archive.root}, at("t1"), 0, 1, 3).error, "");
    ASSERT_EQ(run({archive.root}, at("whole")).error, "");
    struct Case {
        std::vector<std::string> shares;
        std::string error;
    };
    const Case cases[] = {
        {{at("s1")}, "share 2 of 2 is missing"},
        {{at("s1"), at("s1")}, "share 1 of 2 is given twice"},
        {{at("s1"), at("t1")}, at("t1") + " is share 1 of 3, the others are of 2"},
        {{at("s1"), at("whole")}, at("whole") + " is not a share that sjt html --shard wrote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(run(c.shares, at("joined"), 0, 0, 0, true).error, c.error);
        EXPECT_FALSE(fs::exists(at("joined")));
    }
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
