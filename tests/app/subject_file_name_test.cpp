// Which subject file names the viewer can reach, judged against the viewer itself: a name said to work
// opens when typed at the subject prompt (or, for AUTO, at start), and one said not to does not.
#include "app/subject_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "prompt_run.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::operator+;
using test::subjectTitled;
using test::TempFolder;
using test::typed;
using test::writeFile;

// The file name without ".SJT" (any case), as a reader would type it.
std::string typedName(const std::string& fileName) {
    return fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
}

// True when the subject prompt, in a folder holding only `fileName`, opens that file once the name is
// typed (AUTO, which also opens by itself at start, is no exception).
bool viewerReaches(const std::string& fileName) {
    TempFolder folder;
    writeFile(folder.file(fileName), subjectTitled("REACHED"));
    test::PromptRun run(folder.path, typed(typedName(fileName)) + std::vector<std::string>{kEnter});
    return run.answer == std::optional<bool>(true) && run.state.subjectTitle.rfind("REACHED", 0) == 0;
}

TEST(ReachableFileName, NamesTheViewerReachesPassAndTheSuggestionsReachIt) {
    struct Case {
        std::string path;
        std::string problem;     // a part of the one problem found, "" for none
        std::string suggestion;  // "" when there is no problem
    };
    const Case cases[] = {
        {"AUTO.SJT", "", ""},
        {"out/hello.sjt", "", ""},
        {"A B.SJT", "", ""},
        {"~!@#$%^&.Sjt", "", ""},
        {"LESSONS", "it does not end in .SJT", "LESSONS.SJT"},
        {"out/demo.bin", "it does not end in .SJT", "out/DEMO.SJT"},
        {"lessons-of-2024.sjt", "has 15 characters, and the subject prompt takes at most 8", "LESSONS-.SJT"},
        {"my lessons.SJT", "has 10 characters", "MYLESSON.SJT"},
        {"x.y.SJT", "refuses a full stop", "XY.SJT"},
        {"A:B.SJT", "a colon typed at the subject prompt names a drive", "AB.SJT"},
        {"café.SJT", "cannot take the character é", "CAF.SJT"},
        // Five characters in ten bytes: too long for no one, only untypable.
        {"ééééé.SJT", "cannot take the character é", "SUBJECT.SJT"},
        {"tab\tx.SJT", "cannot take the character \\x09", "TABX.SJT"},
        {".SJT", "there is no name before .SJT", "SUBJECT.SJT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SubjectFileNameAdvice advice = adviseSubjectFileName(c.path);
        const std::string fileName = c.path.substr(c.path.rfind('/') + 1);
        if (c.problem.empty()) {
            EXPECT_TRUE(advice.problems.empty()) << advice.problems.front();
            EXPECT_TRUE(viewerReaches(fileName));
            continue;
        }
        ASSERT_EQ(advice.problems.size(), 1u);
        EXPECT_NE(advice.problems[0].find(c.problem), std::string::npos) << advice.problems[0];
        EXPECT_EQ(advice.suggestion, c.suggestion);
        EXPECT_FALSE(viewerReaches(fileName));
        EXPECT_TRUE(viewerReaches(advice.suggestion.substr(advice.suggestion.rfind('/') + 1)));
    }
}

TEST(ReachableFileName, EveryProblemIsNamedInOneLine) {
    SubjectFileNameAdvice advice = adviseSubjectFileName("a.b:c\x01long name.sjt");
    EXPECT_EQ(advice.problems.size(), 4u);
    EXPECT_EQ(subjectFileNameWarning("a.b:c\x01long name.sjt", advice),
              "a.b:c\x01long name.sjt: warning: the viewer can never open a file of this name: the subject "
              "prompt cannot take the character \\x01; the subject prompt refuses a full stop in a name; a colon "
              "typed at the subject prompt names a drive; the name before .SJT has 15 characters, and the "
              "subject prompt takes at most 8. A name like ABCLONGN.SJT would work.");
}

}  // namespace
}  // namespace quorin
