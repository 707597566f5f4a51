/*
 * Lays out real folders on disk and checks how a request path is turned into the bytes to serve,
 * and how a folder of subjects is turned into a site. siteFile answers with a kind beside the
 * bytes, so a path that is refused can be told from a folder named without its slash. buildSite
 * gives either a numbered site or a list of errors, and the folder it wrote lasts as long as the
 * site is held.
 */
#include "serve/served_site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "authoring/starter.h"
#include "authoring/subject_source.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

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
    // A FIFO with no writer blocks a plain open for reading, so a lookup that opened it before
    // checking its type would hang this test instead of failing it.
    ASSERT_EQ(mkfifo((root + "/fifo.html").c_str(), 0600), 0);

    using Kind = SiteFile::Kind;
    struct Case {
        std::string path;
        Kind kind;
        std::string bytes;
    };
    // Dot segments are refused even when they stay inside: /sub/../page2.html would land on a page
    // that is served, yet it is Missing. A folder gives its index.html only with the trailing
    // slash. The NUL case needs its length of 13 (11 for /page2.html, then the NUL and x), since a
    // string cut at the NUL would be the Found case above.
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
        const SiteFile file = siteFile(root, c.path);
        EXPECT_EQ(file.kind, c.kind);
        EXPECT_EQ(file.bytes, c.bytes);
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

TEST(BuildSite, AFolderBecomesOneSiteForEachSubjectAndAnIndex) {
    TempFolder folder;
    TempFolder work;
    const std::string subjects = folder.file("subjects");
    fs::create_directory(subjects);
    writeFile(subjects + "/guide.sjs", starterSource("guide.sjs"));
    // The title holds <, > and & so that the index check below proves the catalogue escapes them.
    writeFile(subjects + "/AUTO.SJT", buildSubject("title <Demo> & co\npage 1\n|x\n").bytes.value());
    writeFile(subjects + "/notes.txt", "not a subject");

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

    // One source with errors: no site, every error as sjt build prints it.
    writeFile(subjects + "/broken.sjs", "page 1\nchoice 1 -> 2\n");
    const SiteBuildResult broken = buildSite(subjects, work.path, 4);
    EXPECT_FALSE(broken.site);
    EXPECT_EQ(broken.errors, std::vector<std::string>{subjects + "/broken.sjs:2:13: error: this choice leads to page 2, "
                                                                 "which is not defined"});
    // A build's folder goes with the last holder of it.
    const std::string kept = built.site->folder;
    // Still there after the failed build 4 in the same work folder: a failure must not take away
    // the site already being served.
    EXPECT_TRUE(fs::exists(kept));
    built.site.reset();
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace quorin
