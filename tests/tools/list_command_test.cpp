// sjt list over an archive: a line (or a JSON object) per subject, held against the files themselves
// and against what sjt check reports of each.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "authoring/subject_source.h"
#include "files/input_file.h"
#include "publish/archive_fixtures.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::ArchiveOnDisk;
using test::runSjtBinary;

using test::linesOf;

// What sjt list must say of one subject. The map is keyed by the path inside the archive because
// two subjects share the name AUTO.
struct Truth {
    std::string name;
    std::string title;
    int pages;
};

// What the fixture wrote into each subject.
const std::map<std::string, Truth> kTruth = {
    {"disk1/AUTO.SJT", {"AUTO", "The Red Door Adventure", 3}},
    {"disk1/GUIDE.SJT", {"GUIDE", "A long guide", 30}},
    {"disk1/sub/deep/NOTES.SJT", {"NOTES", "Notes in a deep folder", 2}},
    {"disk2/AUTO.SJT", {"AUTO", "Another AUTO, same name", 2}},
};

// Holds each line against three sources: the fixture's own table, the size of the file and a
// separate run of sjt check. Lines are paired with archive.subjects by index, so the order of the
// listing is tested too. The status is 1 although the good subjects are listed, because the
// archive also holds files that are not subjects.
TEST(SjtList, ALineForEachSubjectAndTheOthersNamedOnStderr) {
    const ArchiveOnDisk archive;
    const test::CapturedRun run = runSjtBinary({"list", archive.root});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), archive.subjects.size()) << run.out;
    // Groups 1 to 5 are path, name, title, pages and records. Group 7 is the number of errors, 9
    // the warnings that follow errors, and 10 the warnings when there are no errors.
    const std::regex shape(R"re(^(.*): (\S+), "(.*)", (\d+) pages?, (\d+) records?, (no faults|(\d+) errors?(, (\d+) warnings?)?|(\d+) warnings?)$)re");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string& key = archive.subjects[i];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape));
        EXPECT_EQ(m[1].str(), archive.path(key));
        EXPECT_EQ(m[2].str(), kTruth.at(key).name);
        EXPECT_EQ(m[3].str(), kTruth.at(key).title);
        EXPECT_EQ(std::stoi(m[4].str()), kTruth.at(key).pages);
        // A record is 256 bytes and a part of one counts as a whole: 256 bytes give 511 / 256 = 1,
        // and 257 give 512 / 256 = 2.
        EXPECT_EQ(std::stoul(m[5].str()), (test::readFile(archive.path(key)).size() + 255) / 256);
        // The faults are those sjt check reports, counted.
        const test::CapturedRun check = runSjtBinary({"check", archive.path(key)});
        const std::string report = check.out;
        // The colons around the kind make this count the severity field of a finding, not the bare
        // word inside a message.
        const auto count = [&](const std::string& kind) {
            std::size_t n = 0;
            for (std::size_t at = report.find(": " + kind + ": "); at != std::string::npos; at = report.find(": " + kind + ": ", at + 1)) ++n;
            return n;
        };
        // "2 errors, 1 warning" fills groups 7 and 9, "3 warnings" fills 10 alone, and "no faults"
        // fills none of them, which leaves both counts at 0.
        const std::size_t errors = m[7].matched ? std::stoul(m[7].str()) : 0;
        const std::size_t warnings = m[9].matched ? std::stoul(m[9].str()) : m[10].matched ? std::stoul(m[10].str()) : 0;
        EXPECT_EQ(errors, count("error"));
        EXPECT_EQ(warnings, count("warning"));
    }
    for (const std::string& key : archive.broken)
        EXPECT_NE(run.err.find("sjt: " + archive.path(key) + " is not a subject file"), std::string::npos) << run.err;
    // And the link inside a folder, which is not followed.
    EXPECT_NE(run.err.find(archive.path("disk2/LINK.SJT") + ": warning: it is a symbolic link"), std::string::npos) << run.err;
    // One line per broken file and one for the link, so any further message on stderr fails here.
    EXPECT_EQ(linesOf(run.err).size(), archive.broken.size() + 1) << run.err;

    // A folder and a single file can be named together. Neither brings in a broken file, so the
    // status is 0.
    const test::CapturedRun clean = runSjtBinary({"list", archive.path("disk1/sub"), archive.path("disk1/AUTO.SJT")});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(linesOf(clean.out).size(), 2u);
}

// Expects the array's brackets on lines of their own with one object per line between them, hence
// the two extra lines and the i + 1 below. The messages on stderr must be the same in both forms,
// so that the JSON on standard output stays free of them.
TEST(SjtList, JsonGivesTheSameAsObjectsWithEveryFault) {
    const ArchiveOnDisk archive;
    const test::CapturedRun text = runSjtBinary({"list", archive.root});
    const test::CapturedRun json = runSjtBinary({"list", "--json", archive.root});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), archive.subjects.size() + 2) << json.out;
    EXPECT_EQ(lines.front(), "[");
    EXPECT_EQ(lines.back(), "]");
    // The comma at the end is optional because the last object of a JSON array has none.
    const std::regex object(R"re(^\{"file":"(.*)","name":"(.*)","title":"(.*)","pages":(\d+),"records":(\d+),"faults":\[(.*)\]\},?$)re");
    for (std::size_t i = 0; i < archive.subjects.size(); ++i) {
        const std::string& key = archive.subjects[i];
        SCOPED_TRACE(key);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1], m, object)) << lines[i + 1];
        EXPECT_EQ(m[1].str(), archive.path(key));
        EXPECT_EQ(m[3].str(), kTruth.at(key).title);
        EXPECT_EQ(std::stoi(m[4].str()), kTruth.at(key).pages);
        // Each fault sjt check reports, as page, severity and message.
        std::string faults;
        // Rebuilds the faults array from the findings of sjt check. "F: page 2: error: bad"
        // becomes {"page":2,"severity":"error","message":"bad"}; a finding on the title leaves
        // group 2 unmatched and gets null as its page. Messages are put in without JSON escaping,
        // so the comparison relies on their having nothing to escape.
        for (const std::string& finding : linesOf(runSjtBinary({"check", archive.path(key)}).out)) {
            std::smatch f;
            ASSERT_TRUE(std::regex_match(finding, f, std::regex(R"(^.*: (title|page (-?\d+)): (error|warning): (.*)$)")));
            faults += std::string(faults.empty() ? "" : ",") + "{\"page\":" + (f[2].matched ? f[2].str() : "null") +
                      ",\"severity\":\"" + f[3].str() + "\",\"message\":\"" + f[4].str() + "\"}";
        }
        EXPECT_EQ(m[6].str(), faults);
    }
    // With no subject to list, the output is still a complete array.
    EXPECT_EQ(runSjtBinary({"list", "--json", archive.path("disk2/EMPTY.SJT")}).out, "[]\n");
}

// Any byte a file name may hold: the list shows it escaped as every message does (a terminal acts on
// none of it), and --json stays JSON, the exact bytes beside a name that is not UTF-8.
TEST(SjtList, OddNamesAreShownEscapedAndStayJson) {
    test::TempFolder folder;
    // The files share the same contents, so differences between their entries come from the names.
    const std::string subject = buildSubject("title Odd\npage 1\n|x\n").bytes.value();
    struct Case {
        std::string name;
        std::string shown;        // in the text list
        std::string json;  // its "file" in the JSON, the folder aside
        bool exact;        // with its bytes beside it ("file_base64")
    };
    // C3 A9 is well-formed UTF-8 and passes unchanged. E9 alone is not: the text list shows it as
    // \xE9, while the JSON puts U+FFFD (EF BF BD) in its place. The byte cannot be got back from
    // that, so this case expects file_base64 as well.
    const Case cases[] = {
        {"caf\xC3\xA9.SJT", "caf\xC3\xA9.SJT", "caf\xC3\xA9.SJT", false},
        {"esc\x1B[2J.SJT", "esc\\x1B[2J.SJT", "esc\\u001b[2J.SJT", false},
        {"new\nline.SJT", "new\\x0Aline.SJT", "new\\u000aline.SJT", false},
        {"latin\xE9.SJT", "latin\\xE9.SJT", "latin\xEF\xBF\xBD.SJT", true},
    };
    for (const Case& c : cases) test::writeFile(folder.file(c.name), subject);
    const test::CapturedRun text = runSjtBinary({"list", folder.path});
    EXPECT_EQ(text.status, 0) << text.err;
    const test::CapturedRun json = runSjtBinary({"list", "--json", folder.path});
    EXPECT_EQ(json.status, 0) << json.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_NE(text.out.find(folder.path + "/" + c.shown + ": "), std::string::npos) << text.out;
        // The folder's own path is in the name encoded too: only its last part is compared.
        EXPECT_NE(json.out.find("/" + c.json + "\"" + (c.exact ? ",\"file_base64\":\"" : ",\"name\":")),
                  std::string::npos) << json.out;
    }
    for (char c : text.out) EXPECT_FALSE(c == '\x1B' || c == '\r') << text.out;
    // A newline let through from a name would split its entry and give more lines than there are
    // files.
    EXPECT_EQ(linesOf(text.out).size(), std::size(cases));
    // A strict reader takes it: well-formed UTF-8, and JSON.
    test::writeFile(folder.file("list.json"), json.out);
    // Node prints one line per object: the decoded file_base64 as hex, or a dash where there is
    // none. The fatal decoder throws on malformed UTF-8 and JSON.parse on bad JSON, and either
    // gives a status other than 0. The file was written after both listings, so it is not in them.
    const test::CapturedRun parsed = test::runCapturing(
        {"node", "-e",
         "const s = new TextDecoder('utf-8', {fatal: true}).decode(require('fs').readFileSync(process.argv[1]));"
         "for (const o of JSON.parse(s)) console.log(o.file_base64 ? Buffer.from(o.file_base64, 'base64').toString('hex') : '-');",
         folder.file("list.json")});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    std::string hexOfOdd;
    // The encoded name is the full path, so the folder is turned to hex as well. The byte is
    // unsigned to keep both indexes within 0 to 15: E9 gives kHex[14] and kHex[9], "e9".
    for (unsigned char byte : folder.file("latin\xE9.SJT")) {
        static constexpr char kHex[] = "0123456789abcdef";
        hexOfOdd += {kHex[byte >> 4], kHex[byte & 15]};
    }
    EXPECT_NE(parsed.out.find(hexOfOdd + "\n"), std::string::npos) << parsed.out;
}

// A wrong command line, with no path or with an unknown option, gives status 2 and points to the
// help. A path that does not exist is a failure of the work itself: status 1 and, as the whole
// text is compared, the system's reason with no hint after it.
TEST(SjtList, CommandLineMistakes) {
    const ArchiveOnDisk archive;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"list", "--csv", archive.root}}) {
        const test::CapturedRun run = runSjtBinary(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Try 'sjt list --help'"), std::string::npos) << run.err;
    }
    const test::CapturedRun missing = runSjtBinary({"list", archive.path("nowhere")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sjt: cannot read " + archive.path("nowhere") + ": No such file or directory\n");
}

}  // namespace
}  // namespace quorin
