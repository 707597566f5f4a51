// Screens of pages whose record chains are odd, compared with screens recorded from the viewer in
// tests/viewer/odd_chains.golden. The recording pins what the page text looks like for chains whose
// result is tedious to work out by hand (cycles of many laps, control bytes drawn over earlier rows),
// so a change to how the chain is walked or drawn shows up as a changed screen.
//
// To record again after a deliberate change of behaviour: QUORIN_RECORD_GOLDEN=1 build/quorin_tests
// --gtest_filter='OddChains.*', then read the difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "authoring/subject_writer.h"
#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "support/journey.h"
#include "viewer/navigator.h"

namespace quorin {
namespace {

using test::operator+;

// skip is added to the usual step of one row: 0 puts the next slot one row lower, -1 on the same
// row and -2 one row higher. The cases below are built on that sum.
struct Slot {
    std::string text;
    std::int16_t skip = 0;
};

// A subject whose page 1 is record 10 and whose other pages are listed as given; records are then
// filled slot by slot: a page's first record from slot 2, any other record from slot 1.
struct OddSubject {
    SubjectImage image;
    // Next free place in the directory. The constructor uses 1 for page 1, so a page added by a
    // case gets 2.
    int nextEntry = 1;

    OddSubject() {
        putTitle(image, "Odd chains");
        page(1, 10);
    }
    OddSubject& page(std::int16_t number, std::int16_t record) {
        putDirectoryEntry(image, 1, nextEntry++, number, record);
        return *this;
    }
    // Slots are filled upwards from firstSlot with no limit checked here, so the caller must not
    // give more than the record has room for. The cases use at most two from slot 2 and three from
    // slot 1.
    OddSubject& record(int number, int firstSlot, const std::vector<Slot>& slots, std::int16_t link) {
        int slot = firstSlot;
        for (const Slot& s : slots) putTextSlot(image, number, slot++, s.text, s.skip);
        putLink(image, number, link);
        return *this;
    }
    // For a record that is opened as a page, which depends on the case and not on the record
    // number: record 5 is filled this way in one case and through more() in others.
    OddSubject& first(int number, const std::vector<Slot>& slots, std::int16_t link) {
        return record(number, 2, slots, link);
    }
    OddSubject& more(int number, const std::vector<Slot>& slots, std::int16_t link) {
        return record(number, 1, slots, link);
    }
    std::string bytes() const { return imageBytes(image); }
};

std::vector<std::string> goTo(const std::string& number) {
    return std::vector<std::string>{functionKey(4)} + test::typed(number) + std::vector<std::string>{kEnter};
}

struct OddCase {
    std::string name;
    std::function<std::string()> bytes;
    std::vector<std::string> keys;
};

// Twenty records from 11 on: record n links to n + 1, the last back to 11; slots climb one row a lap.
std::string lapsSubject(const std::string& oddRow) {
    OddSubject s;
    // Each -2 moves up one row, so the cycle starts two rows above the page's first text row.
    s.first(10, {{"start", -2}, {"above", -2}}, 11);
    for (int r = 11; r <= 30; ++r) {
        const std::string tag = "r" + std::to_string(r);
        // Only the last slot of record 30 moves on a row; the other 59 slots of a lap stay where
        // they are. So sixty texts are drawn over one another before the next row begins.
        const bool climbs = r == 30;
        std::string middle = r == 20 && !oddRow.empty() ? oddRow : tag + "b";
        s.more(r, {{tag + "a", -1}, {middle, -1}, {tag + "c", static_cast<std::int16_t>(climbs ? 0 : -1)}},
               static_cast<std::int16_t>(r == 30 ? 11 : r + 1));
    }
    return s.bytes();
}

// Names and order are part of the recording: the comparison goes by position, so a case put in the
// middle needs a new recording. Each lambda builds its own subject from nothing.
std::vector<OddCase> oddCases() {
    std::vector<OddCase> cases;
    // All three slots stay on one row and the link leads back to the same record, so the row count
    // does not grow from lap to lap.
    cases.push_back({"a record that links to itself with skip -1", [] {
                         return OddSubject().first(10, {{"p1"}, {"p2"}}, 11).more(11, {{"a", -1}, {"b", -1}, {"c", -1}}, 11).bytes();
                     }, {}});
    // The steps are +2, -1, 0 in record 11 and -1, -1, +1 in record 12. They add up to 0, so each
    // lap starts on the same row.
    cases.push_back({"two records whose skips cancel", [] {
                         return OddSubject()
                             .first(10, {{"p1"}, {"p2"}}, 11)
                             .more(11, {{"a", 1}, {"b", -2}, {"c", -1}}, 12)
                             .more(12, {{"d", -2}, {"e", -2}, {"f"}}, 11)
                             .bytes();
                     }, {}});
    cases.push_back({"a cycle of twenty records climbing one row a lap", [] { return lapsSubject(""); }, {}});
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // and a of "ear" are hex digits.
    cases.push_back({"the climbing cycle with a clear-screen byte in one row",
                     [] { return lapsSubject("cl\x0c" "ear"); }, {}});
    cases.push_back({"the climbing cycle with a line end that carries text onto the next row",
                     [] { return lapsSubject("top\ndown"); }, {}});
    cases.push_back({"the climbing cycle with a bell in one row", [] { return lapsSubject("be\x07ll"); }, {}});
    cases.push_back({"the climbing cycle with cursor moves and a tab",
                     [] { return lapsSubject("\x1d\x1dleft\x1c\x1cright\ttab"); }, {}});
    // Five slots keep the row and the last one goes up by one, the opposite direction to the
    // cycles above.
    cases.push_back({"a cycle that moves up a row a lap until a row lands above the screen", [] {
                         return OddSubject()
                             .first(10, {{"p1"}, {"p2"}}, 11)
                             .more(11, {{"a", -1}, {"b", -1}, {"c", -1}}, 12)
                             .more(12, {{"d", -1}, {"e", -1}, {"f", -2}}, 11)
                             .bytes();
                     }, {}});
    cases.push_back({"a link into record 5 whose rows climb one row each time round", [] {
                         return OddSubject().first(10, {{"p1"}, {"p2"}}, 5).more(5, {{"n1", -1}, {"n2", -1}, {"n3"}}, 0).bytes();
                     }, {}});
    cases.push_back({"a climbing cycle through the page's first record", [] {
                         return OddSubject()
                             .first(10, {{"p1", -1}, {"p2", -1}}, 11)
                             .more(11, {{"a", -1}, {"b", -1}, {"c"}}, 10)
                             .bytes();
                     }, {}});
    // Page text begins in slot 2, so the header and a choice are given values for the second
    // visit, which comes to record 10 through a link and no longer as the start of the page.
    cases.push_back({"a cycle back into the page's first record", [] {
                         OddSubject s;
                         putPageHeader(s.image, 10, 0, 0, 2, 3);
                         putChoice(s.image, 10, 1, 'A', 65);
                         return s.first(10, {{"p1", 1}, {"p2", 1}}, 10).bytes();
                     }, {}});
    cases.push_back({"skip -2 climbs above row 1",
                     [] { return OddSubject().first(10, {{"a", -2}, {"b", -2}}, 11).more(11, {{"c", -2}, {"d"}}, 0).bytes(); },
                     {}});
    // 32767 is the largest 16-bit value, so adding it to a row that is already 2 goes past the
    // range. The link of 0 leaves no further slot to be placed on the wrapped row.
    cases.push_back({"skip 32767 wraps the counter in the last slot of a chain that ends",
                     [] { return OddSubject().first(10, {{"p1"}, {"p2", 32767}}, 0).bytes(); }, {}});
    cases.push_back({"skip 32767 wraps the counter and the next record faults",
                     [] { return OddSubject().first(10, {{"p1"}, {"p2", 32767}}, 11).more(11, {{"never"}}, 0).bytes(); },
                     {}});
    // From row 1 the step is -32768 + 1, which puts p2 at row -32766.
    cases.push_back({"skip -32768 in the first slot",
                     [] { return OddSubject().first(10, {{"p1", -32768}, {"p2"}}, 0).bytes(); }, {}});
    cases.push_back({"a link into record 9 draws it again and again",
                     [] { return OddSubject().first(10, {{"p1"}, {"p2"}}, 9).more(9, {{"n1"}, {"n2"}, {"n3"}}, 0).bytes(); },
                     {}});
    cases.push_back({"a link into record 5 with skip -1 never ends", [] {
                         return OddSubject().first(10, {{"p1"}, {"p2"}}, 5).more(5, {{"n1", -1}, {"n2", -1}, {"n3", -1}}, 0).bytes();
                     }, {}});
    cases.push_back({"a link into the header record",
                     [] { return OddSubject().first(10, {{"p1"}, {"p2"}}, 1).bytes(); }, {}});
    // p1 and p2 each step ten rows, from 1 to 11 to 21, so page 1 is full before record 11 has a
    // row for its text. Page 2 then opens at record 5, whose own link is 0.
    cases.push_back({"a page at record 5 goes on with the link the page before left", [] {
                         OddSubject s;
                         s.page(2, 5);
                         s.first(10, {{"p1", 9}, {"p2", 9}}, 11).more(11, {{"never drawn"}}, 30);
                         s.first(5, {{"five2"}, {"five3"}}, 0).more(30, {{"thirty"}}, 0);
                         return s.bytes();
                     }, goTo("2")});
    cases.push_back({"exactly twenty rows and a link of 0", [] {
                         OddSubject s;
                         s.first(10, {{"row 1"}, {"row 2"}}, 11);
                         for (int r = 11; r <= 16; ++r) {
                             // Record 11 starts with row 3 and record 16 with row 18, so the last
                             // text is "row 20": 2 + 6 * 3 rows.
                             int row = 3 * (r - 11) + 3;
                             s.more(r, {{"row " + std::to_string(row)}, {"row " + std::to_string(row + 1)},
                                        {"row " + std::to_string(row + 2)}},
                                    static_cast<std::int16_t>(r == 16 ? 0 : r + 1));
                         }
                         return s.bytes();
                     }, {}});
    // The same twenty rows, but the last link is 11 instead of 0. This pins what becomes of a link
    // that is left over once the page is full.
    cases.push_back({"exactly twenty rows whose last record links back into the chain", [] {
                         OddSubject s;
                         s.first(10, {{"row 1"}, {"row 2"}}, 11);
                         for (int r = 11; r <= 16; ++r)
                             s.more(r, {{"r" + std::to_string(r) + "a"}, {"r" + std::to_string(r) + "b"},
                                        {"r" + std::to_string(r) + "c"}},
                                    static_cast<std::int16_t>(r == 16 ? 11 : r + 1));
                         return s.bytes();
                     }, {}});
    cases.push_back({"a link past the end of the file",
                     [] { return OddSubject().first(10, {{"p1"}, {"p2"}}, 30000).bytes(); }, {}});
    cases.push_back({"a page whose first record lies past the end of the file", [] {
                         OddSubject s;
                         s.page(2, 5000);
                         return s.first(10, {{"p1"}, {"p2"}}, 0).bytes();
                     }, goTo("2")});
    // Record 11 begins at byte 10 * 256 = 2560, its first slot takes 82 bytes, and the file stops
    // 40 bytes into the second: 2682 bytes in all.
    cases.push_back({"a file that ends inside the chain's last record", [] {
                         return truncatedTo(OddSubject().first(10, {{"p1"}, {"p2"}}, 11).more(11, {{"whole"}, {"cut off here"}}, 0).bytes(),
                                            10 * 256 + 82 + 40);
                     }, {}});
    // p1 is on text row 1 and steps 19 rows, so the next slot is on text row 20, which is screen
    // row 22. Its four line ends then lead past row 25.
    cases.push_back({"line ends on row 22 scroll the screen", [] {
                         OddSubject s;
                         s.first(10, {{"p1", 18}, {"down\n\n\nthree\r\nlater"}}, 0);
                         return s.bytes();
                     }, {}});
    // The length of 10 is given because the text holds a zero byte, at which a plain C string
    // would end.
    cases.push_back({"a clear-screen byte and glyph-only control codes", [] {
                         return OddSubject()
                             .first(10, {{"before"}, {"mid\x0cgone"}}, 11)
                             .more(11, {{test::glyphOnlyControlBytes()}, {std::string("zero\0bytes", 10)}}, 0)
                             .bytes();
                     }, {}});
    cases.push_back({"a directory entry of record 0", [] {
                         OddSubject s;
                         s.page(2, 0);
                         return s.first(10, {{"p1"}}, 0).bytes();
                     }, goTo("2")});
    cases.push_back({"a directory entry of a negative record", [] {
                         OddSubject s;
                         s.page(2, -3);
                         return s.first(10, {{"p1"}}, 0).bytes();
                     }, goTo("2")});
    return cases;
}

struct Shown {
    std::string end = "waiting for a key";
    Screen screen;
    int beeps = 0;
};

// Opens the subject as the program does and feeds the keys to the response loop; the screen is taken
// where the run stopped (a fault before its notice is written).
Shown show(const std::string& folder, const std::vector<std::string>& keys) {
    ViewerState state;
    state.workingFolder = folder;
    Shown shown;
    EXPECT_TRUE(openConsole(state.console, false));
    state.console.toneMilliseconds = 0;
    state.console.keys.assign(keys.begin(), keys.end());
    // Must match the AUTO.SJT that recordAll writes into the folder.
    state.subjectName = "AUTO";
    try {
        // Opening reads and draws the first page and may already stop the run, so it is inside the
        // try as well.
        EXPECT_TRUE(openSubject(state));
        runResponseLoop(state);
        shown.end = "returned";
    } catch (const ProgramStop& stop) {
        if (stop.kind != StopKind::ScriptEnded) shown.end = "stopped: " + stop.notice;
    }
    // Taken after the catch, so a returned, a stopped and a waiting run are all recorded in the
    // same way.
    shown.screen = state.console.screen;
    shown.beeps = state.console.beepCount;
    // Closed here on each of those ends, before the caller's temporary folder goes out of scope.
    closeSubjectFile(state);
    return shown;
}

// The screen in full: every row's glyphs (code 0 as a visible mark, so it differs from a blank),
// every row's attributes that are not all normal, the cursor, the beeps and how the run ended.
std::string record(const Shown& shown) {
    std::ostringstream out;
    out << shown.end << "; beeps " << shown.beeps << "; cursor " << shown.screen.cursorRow << ","
        << shown.screen.cursorColumn << "\n";
    for (int row = 1; row <= kRows; ++row) {
        std::string line;
        for (int column = 1; column <= kColumns; ++column) {
            std::uint8_t code = cellAt(shown.screen, row, column).code;
            line += code == 0 ? std::string("\u2400") : std::string(cp437Glyph(code));
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        // Row numbers have two digits, with | before glyphs and # before attributes, so a changed
        // line in the recording tells its row and kind.
        out << (row < 10 ? "0" : "") << row << "|" << line << "\n";
    }
    for (int row = 1; row <= kRows; ++row) {
        std::string attributes = attributeRow(shown.screen, row);
        if (attributes != std::string(kColumns, '.'))
            out << (row < 10 ? "0" : "") << row << "#" << attributes << "\n";
    }
    return out.str();
}

std::string recordAll() {
    std::string all;
    for (const OddCase& c : oddCases()) {
        test::TempFolder folder;
        test::writeFile(folder.file("AUTO.SJT"), c.bytes());
        all += "== " + c.name + "\n" + record(show(folder.path, c.keys));
    }
    return all;
}

// The recording split into its cases, by name.
std::vector<std::pair<std::string, std::string>> splitCases(const std::string& all) {
    std::vector<std::pair<std::string, std::string>> cases;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        // Only a line starting with "== " opens a case, and the rest of that line is its name, so
        // a case name must stay on one line. Lines before the first such header are dropped.
        if (line.rfind("== ", 0) == 0)
            cases.push_back({line.substr(3), ""});
        else if (!cases.empty())
            cases.back().second += line + "\n";
    }
    return cases;
}

const std::string kGolden = std::string(QUORIN_SOURCE_DIR) + "/tests/viewer/odd_chains.golden";

TEST(OddChains, ScreensMatchTheRecording) {
    const std::string now = recordAll();
    // Recording replaces the file and then skips, so such a run is not counted as a passed
    // comparison.
    if (std::getenv("QUORIN_RECORD_GOLDEN")) {
        std::ofstream(kGolden, std::ios::binary | std::ios::trunc) << now;
        GTEST_SKIP() << "recorded " << kGolden;
    }
    std::ifstream in(kGolden, std::ios::binary);
    ASSERT_TRUE(in) << "no recording at " << kGolden;
    std::stringstream golden;
    golden << in.rdbuf();
    const auto expected = splitCases(golden.str());
    const auto actual = splitCases(now);
    // Stops here if the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(actual.size(), expected.size()) << "the table of cases and the recording differ";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(actual[i].first);
        EXPECT_EQ(actual[i].first, expected[i].first);
        EXPECT_EQ(actual[i].second, expected[i].second);
    }
}

}  // namespace
}  // namespace quorin
