#include "authoring/starter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "authoring/source_keywords.h"
#include "authoring/subject_check.h"
#include "authoring/subject_source.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::readFile;
using test::runSjtBinary;
using test::TempFolder;

using test::linesOf;

TEST(Starter, BuildsAndChecksCleanAndExplainsEveryStatementItUses) {
    const std::string source = starterSource("guide.sjs");
    const CompiledSource built = buildSubject(source);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(built.diagnostics.empty()) << formatDiagnostic("guide.sjs", built.diagnostics.front());
    ASSERT_TRUE(built.bytes);
    EXPECT_TRUE(checkSubject(*built.bytes).empty()) << formatFinding("GUIDE.SJT", checkSubject(*built.bytes).front());

    // Every statement an author writes is there, the first one of each kind under a comment on it.
    const std::vector<std::string> lines = linesOf(source);
    for (const StatementWord& statement : kStatementWords) {
        if (statement.use != StatementUse::Author) continue;
        SCOPED_TRACE(std::string(statement.word));
        // The search wants the word at the very start of a line with a space after it, so a longer
        // word with the same beginning does not match. With no match, first stops at lines.size(),
        // and the assertion below ends the test before it serves as an index.
        std::size_t first = 0;
        while (first < lines.size() && lines[first].rfind(std::string(statement.word) + " ", 0) != 0) ++first;
        ASSERT_LT(first, lines.size()) << "the starter never uses it";
        bool explained = false;
        // Climbs through the unbroken run of # lines above the statement; a blank line or another
        // statement ends it. The explaining line may stand anywhere in that run.
        for (std::size_t above = first; above > 0 && lines[above - 1].rfind("#", 0) == 0; --above)
            explained = explained || lines[above - 1].rfind("# " + std::string(statement.word) + " ", 0) == 0;
        EXPECT_TRUE(explained) << "no comment on it right above line " << first + 1;
    }

    const ParsedSource parsed = parseSubjectSource(source);
    EXPECT_EQ(parsed.source.title, "guide");
    ASSERT_EQ(parsed.source.pages.size(), 3u);
    EXPECT_EQ(parsed.source.pages[0].outline.defaultPage, 2);
    EXPECT_EQ(parsed.source.pages[1].outline.previousMenuPage, 1);
    // A name that makes no plain title gives the general one; the path's folders are no part of it.
    EXPECT_EQ(parseSubjectSource(starterSource("notes/a ☺ b.sjs")).source.title, "A new subject");
    EXPECT_EQ(parseSubjectSource(starterSource("notes/Kitchen-2.sjs")).source.title, "Kitchen-2");
}

TEST(Starter, OpensInTheViewerAndItsChoicesLead) {
    TempFolder folder;
    test::writeFile(folder.file("AUTO.SJT"), buildSubject(starterSource("guide.sjs")).bytes.value());
    const test::Journey first = test::runJourney(folder.path, {});
    EXPECT_NE(first.row(4).find("Your new subject"), std::string::npos) << first.text();
    const test::Journey text = test::runJourney(folder.path, {kEnter});
    EXPECT_NE(text.text().find("A PAGE OF TEXT"), std::string::npos) << text.text();
    // Page 3's answer field (its dot) waits inside its box, in column 41 of row 12.
    const test::Journey box = test::runJourney(folder.path, {"2", kEnter});
    EXPECT_NE(box.text().find("ANSWER BOX OF ITS OWN"), std::string::npos) << box.text();
    EXPECT_EQ(box.row(12).rfind("                 │  Back to the menu? ► .     │", 0), 0u) << box.text();
    EXPECT_EQ(box.beeps, 0);
}

TEST(SjtNew, WritesNameDotSjsAndNeverReplacesAFile) {
    TempFolder folder;
    struct Case {
        std::string name;
        std::string written;
    };
    for (const Case& c : {Case{"guide", "guide.sjs"}, Case{"notes.sjs", "notes.sjs"}, Case{"my guide", "my guide.sjs"}}) {
        SCOPED_TRACE(c.name);
        const test::CapturedRun run = runSjtBinary({"new", folder.file(c.name)});
        EXPECT_EQ(run.status, 0) << run.err;
        // The command it suggests is ready to paste into a shell, and so are the source's own.
        const std::string word = c.written.find(' ') == std::string::npos ? folder.file(c.written)
                                                                            : "'" + folder.file(c.written) + "'";
        EXPECT_EQ(run.out, "wrote " + folder.file(c.written) + "; see it with: sjt preview " + word + "\n");
        const std::string inSource = c.written.find(' ') == std::string::npos ? c.written : "'" + c.written + "'";
        EXPECT_NE(starterSource(c.written).find("#   sjt preview " + inSource + " "), std::string::npos);
        EXPECT_EQ(readFile(folder.file(c.written)), starterSource(folder.file(c.written)));
        struct stat info {};
        ASSERT_EQ(stat(folder.file(c.written).c_str(), &info), 0);
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
    EXPECT_EQ(runSjtBinary({"build", folder.file("guide.sjs"), "-o", folder.file("GUIDE.SJT")}).status, 0);
    EXPECT_EQ(runSjtBinary({"check", folder.file("GUIDE.SJT")}).out, "");

    // A file, a folder or a link of that name, even one leading nowhere, stays as it was.
    test::writeFile(folder.file("mine.sjs"), "my own words\n");
    std::filesystem::create_directory(folder.file("shelf.sjs"));
    ASSERT_EQ(symlink(folder.file("nowhere").c_str(), folder.file("link.sjs").c_str()), 0);
    for (const std::string name : {"mine", "shelf", "link"}) {
        SCOPED_TRACE(name);
        const test::CapturedRun run = runSjtBinary({"new", folder.file(name)});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("sjt: cannot write " + folder.file(name + ".sjs") + ": it already exists"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(readFile(folder.file("mine.sjs")), "my own words\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("nowhere")));

    const test::CapturedRun missing = runSjtBinary({"new"});
    EXPECT_EQ(missing.status, 2);
}

// The limit is set in a shell that then becomes the sjt process, so the test's own process keeps
// its limits. The words after the script reach it as $0 and $1, which keeps the paths out of the
// script text.
TEST(SjtNew, AWriteThatFailsLeavesNoFile) {
    TempFolder folder;
    // A file size limit of one block takes the start of the file and refuses the rest (the one line
    // on stderr, a file too, fits).
    const test::CapturedRun run = test::runCapturing(
        {"sh", "-c", "ulimit -f 1 && exec \"$0\" new \"$1\"", SJT_BINARY, folder.file("guide")});
    EXPECT_EQ(run.status, 1);
    // Going over the limit raises SIGXFSZ, which ends a process by default, so this message also
    // shows that the command lived on to report the error.
    EXPECT_EQ(run.err, "sjt: cannot write " + folder.file("guide.sjs") + ": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("guide.sjs")));
}

}  // namespace
}  // namespace quorin
