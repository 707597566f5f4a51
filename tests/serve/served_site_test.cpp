#include "serve/served_site.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "authoring/starter.h"
#include "authoring/subject_source.h"
#include "files/shown_name.h"
#include "publish/site_export.h"
#include "publish/subject_collection.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// The bytes of a file openSiteFile found, read from its descriptor, which is then closed.
std::string bytesOf(SiteFile& file) {
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    const ssize_t got = file.fd >= 0 ? ::pread(file.fd, bytes.data(), bytes.size(), 0) : 0;
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    closeSiteFile(file);
    return bytes;
}

TEST(SiteFile, OnlyRegularFilesInsideTheSiteAreServed) {
    TempFolder folder;
    const std::string root = folder.file("site");
    fs::create_directories(root + "/sub");
    writeFile(root + "/index.html", "index");
    writeFile(root + "/page2.html", "two");
    writeFile(root + "/sub/index.html", "sub index");
    writeFile(root + "/.sjt-output", "marker");
    writeFile(folder.file("outside.txt"), "secret");
    ASSERT_EQ(symlink(folder.file("outside.txt").c_str(), (root + "/link.html").c_str()), 0);
    ASSERT_EQ(symlink(folder.path.c_str(), (root + "/up").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/fifo.html").c_str(), 0600), 0);

    using Kind = SiteFile::Kind;
    struct Case {
        std::string path;
        Kind kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"/", Kind::Found, "index"},
        {"/page2.html", Kind::Found, "two"},
        {"//page2.html", Kind::Found, "two"},
        {"/sub/", Kind::Found, "sub index"},
        {"/sub", Kind::Folder, ""},
        {"/page2.html/", Kind::Missing, ""},
        {"/../outside.txt", Kind::Missing, ""},
        {"/sub/../page2.html", Kind::Missing, ""},
        {"/./page2.html", Kind::Missing, ""},
        {"/.sjt-output", Kind::Missing, ""},
        {"/link.html", Kind::Missing, ""},
        {"/up/outside.txt", Kind::Missing, ""},
        {"/fifo.html", Kind::Missing, ""},
        {"/sub\\..\\..\\outside.txt", Kind::Missing, ""},
        {std::string("/page2.html\0x", 13), Kind::Missing, ""},
        {"/nothing.html", Kind::Missing, ""},
        {"page2.html", Kind::Missing, ""},
        {"", Kind::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.path + "'");
        SiteFile file = openSiteFile(root, c.path);
        EXPECT_EQ(file.kind, c.kind);
        EXPECT_EQ(file.fd >= 0, c.kind == Kind::Found);
        EXPECT_EQ(bytesOf(file), c.bytes);
    }
}

TEST(SiteFile, ContentTypesByExtension) {
    struct Case {
        const char* name;
        const char* type;
    };
    // Letter case in the extension does not matter (p.PNG), and an extension with no type of its
    // own, or none at all, falls back to application/octet-stream.
    for (const Case& c : {Case{"index.html", "text/html; charset=utf-8"}, Case{"screen.css", "text/css; charset=utf-8"},
                          Case{"screen.js", "text/javascript; charset=utf-8"}, Case{"map.svg", "image/svg+xml"},
                          Case{"p.PNG", "image/png"}, Case{"AUTO.SJT", "application/octet-stream"},
                          Case{"README", "application/octet-stream"}})
        EXPECT_EQ(contentTypeOf(c.name), c.type) << c.name;
}

TEST(SiteFile, ThePageScriptGoesBeforeTheLastBodyEnd) {
    TempFolder folder;
    const std::string far(5000, 'x');  // past one block of the search from the end
    struct Case {
        std::string html;
        std::size_t place;
    };
    const Case cases[] = {
        {"<p>a</p></body></html>\n", 8},
        {"<p>a</p></body>x</body>\n", 16},
        {"<p>no end</p>\n", 14},
        {"", 0},
        {"</body>" + far, 0},
        {far.substr(0, 100) + "</body>" + far.substr(0, 4092), 100},  // across the blocks' border
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.substr(0, 40));
        writeFile(folder.file("page.html"), c.html);
        const int fd = ::open(folder.file("page.html").c_str(), O_RDONLY);
        EXPECT_EQ(scriptPlace(fd, c.html.size()), c.place);
        ::close(fd);
    }
}

TEST(BuildSite, AFolderBecomesOneSiteForEachSubjectAndAnIndex) {
    TempFolder folder;
    TempFolder work;
    const std::string subjects = folder.file("subjects");
    fs::create_directory(subjects);
    writeFile(subjects + "/guide.sjs", starterSource("guide.sjs"));
    writeFile(subjects + "/AUTO.SJT", buildSubject("title <Demo> & co\npage 1\n|x\n").bytes.value());
    writeFile(subjects + "/notes.txt", "not a subject");
    fs::create_directories(subjects + "/disk 2/deeper");
    writeFile(subjects + "/disk 2/SUB.SJT", buildSubject("title Below\npage 1\n|x\n").bytes.value());
    writeFile(subjects + "/disk 2/deeper/more.sjs", starterSource("more.sjs"));

    SiteBuildResult built = buildSite(subjects, work.path, 3);
    ASSERT_TRUE(built.site) << built.errors.front();
    EXPECT_EQ(built.site->number, 3);
    const std::string index = readFile(built.site->root + "/index.html");
    // The folder is one archive's site: the catalogue lists each subject by its file and title, the
    // source under the subject file it makes.
    EXPECT_NE(index.find("<a href=\"subjects/AUTO.SJT/index.html\">AUTO.SJT</a></td><td>&lt;Demo&gt; &amp; co</td>"),
              std::string::npos) << index;
    EXPECT_NE(index.find("<a href=\"subjects/guide.SJT/index.html\">guide.SJT</a></td><td>guide</td>"), std::string::npos)
        << index;
    EXPECT_EQ(index.find("notes.txt"), std::string::npos);
    EXPECT_NE(readFile(built.site->root + "/subjects/guide.SJT/page3.html").find("ANSWER BOX"), std::string::npos);
    EXPECT_TRUE(fs::exists(built.site->root + "/subjects/AUTO.SJT/index.html"));
    // Its subfolders as sjt html exports them, sources and all.
    // Each on the catalogue page of its own folder.
    EXPECT_NE(index.find("<a href=\"subjects/disk~202/index.html\">"), std::string::npos) << index;
    for (const auto& [place, link] : std::vector<std::pair<std::string, std::string>>{
             {"subjects/disk~202/", "SUB.SJT/index.html"}, {"subjects/disk~202/deeper/", "more.SJT/index.html"}}) {
        const std::string listing = readFile(built.site->root + "/" + place + "index.html");
        EXPECT_NE(listing.find("<a href=\"" + link + "\">"), std::string::npos) << place << link << "\n" << listing;
        EXPECT_TRUE(fs::exists(built.site->root + "/" + place + link)) << place << link;
    }

    // The next build changes the site where it stands, and only what changed: a subject's pages
    // that did not change are the very files they were.
    struct stat before {}, after {};
    const std::string kept = built.site->root + "/subjects/guide.SJT/page3.html";
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);
    writeFile(subjects + "/AUTO.SJT", buildSubject("title Changed\npage 1\n|x\n").bytes.value());
    const SiteBuildResult again = buildSite(subjects, work.path, 4);
    ASSERT_TRUE(again.site) << again.errors.front();
    EXPECT_EQ(again.site->root, built.site->root);
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_NE(readFile(again.site->root + "/index.html").find("<td>Changed</td>"), std::string::npos);

    // One source with errors: no site, every error as sjt build prints it.
    writeFile(subjects + "/broken.sjs", "page 1\nchoice 1 -> 2\n");
    const SiteBuildResult broken = buildSite(subjects, work.path, 5);
    EXPECT_FALSE(broken.site);
    EXPECT_EQ(broken.errors, std::vector<std::string>{subjects + "/broken.sjs:2:13: error: this choice leads to page 2, "
                                                                 "which is not defined"});
    // and the site as the last good build left it.
    EXPECT_NE(readFile(built.site->root + "/index.html").find("<td>Changed</td>"), std::string::npos);
    EXPECT_EQ(readFile(built.site->root + "/index.html").find("broken"), std::string::npos);
    // A FIFO, a device or a socket of a subject's name is refused, never opened in a way that waits
    // (a stuck open would end this test by the alarm).
    std::remove((subjects + "/broken.sjs").c_str());
    ASSERT_EQ(mkfifo((subjects + "/pipe.sjs").c_str(), 0600), 0);
    ::alarm(20);
    const SiteBuildResult piped = buildSite(subjects, work.path, 6);
    const SiteBuildResult device = buildSite("/dev/null", work.path, 7);
    ::alarm(0);
    EXPECT_FALSE(piped.site);
    EXPECT_EQ(piped.errors, std::vector<std::string>{"sjt: cannot read " + subjects +
                                                     "/pipe.sjs: it is a FIFO, not a regular file"});
    EXPECT_EQ(device.errors,
              std::vector<std::string>{"sjt: cannot read /dev/null: it is a character device, not a regular file"});

    // A file's build has a folder of its own, which goes with the last holder of it.
    SiteBuildResult alone = buildSite(subjects + "/AUTO.SJT", work.path, 8);
    ASSERT_TRUE(alone.site);
    const std::string own = alone.site->folder;
    EXPECT_TRUE(fs::exists(own + "/site/index.html"));
    alone.site.reset();
    EXPECT_FALSE(fs::exists(own));
}

// Served as sjt html exports a folder: a subject of any name (a dot first, a newline, a byte of no
// character) is in the catalogue and answers at the folder its link names; a link in the folder is
// neither, and the build says so.
TEST(BuildSite, OddNamesAreServedAsHtmlExportsThemAndLinksAreNot) {
    TempFolder folder;
    TempFolder work;
    const std::string subjects = folder.file("subjects");
    fs::create_directory(subjects);
    const std::string bytes = buildSubject("title Odd\npage 1\n|x\n").bytes.value();
    const std::vector<std::string> names = {".HIDDEN.SJT", "new\nline.SJT", "bad\xFF.SJT"};
    for (const std::string& name : names) writeFile(subjects + "/" + name, bytes);
    writeFile(folder.file("elsewhere.SJT"), bytes);
    fs::create_symlink(folder.file("elsewhere.SJT"), subjects + "/LINK.SJT");

    const SiteBuildResult built = buildSite(subjects, work.path, 1);
    ASSERT_TRUE(built.site) << built.errors.front();
    EXPECT_EQ(built.warnings, std::vector<std::string>{linkNotFollowed(subjects + "/LINK.SJT")});
    const std::string index = readFile(built.site->root + "/index.html");
    EXPECT_EQ(index.find("LINK.SJT"), std::string::npos) << index;
    for (const std::string& name : names) {
        SCOPED_TRACE(shownName(name));
        const std::string link = subjectFolder(name) + "index.html";
        EXPECT_NE(index.find("<a href=\"" + link + "\">" + shownName(name) + "</a>"), std::string::npos) << index;
        SiteFile page = openSiteFile(built.site->root, "/" + link);
        EXPECT_EQ(page.kind, SiteFile::Kind::Found);
        EXPECT_NE(bytesOf(page).find("<html"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorin
