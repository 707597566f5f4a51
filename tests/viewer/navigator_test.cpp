/*
 * Feeds scripted keys to the response loop of a page viewer and checks the rows, cursor, beeps,
 * messages and page history that result. Small builders make an outline, openOutline shows its
 * first page, and press runs the loop until the script is used up, the loop returns or it faults.
 * Several tests call press more than once on one browse, so each call goes on from the history and
 * screen the last one left. The page-one halts and the closing journey run the whole program on a
 * subject file, because they check how the run ends.
 */
#include "viewer/navigator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/browse_support.h"

namespace quorin {
namespace {

using test::Browse;
using test::LoopEnd;
using test::namedPage;
using test::openOutline;
using test::operator+;
using test::press;
using test::typed;

const std::string kInvalidResponse = "INVALID RESPONSE";
const std::string kNoDestination = "DESTINATION PAGE NUMBER NOT SPECIFIED OR INVALID";
// Thirty characters long, so the 43 blanks the tests add put the standard prompt at column 74.
const std::string kLegend24 = "[F1]-Prev page  [F2]-Prev menu";
const std::string kLegend25 = "[F3]-Main menu  [F4]-Goto page               [F10]-Quit";

// Gives a braced list the vector type that operator+ needs, since a bare braced list cannot be an
// operand.
std::vector<std::string> keys(std::initializer_list<std::string> list) { return {list}; }
// F4, the number typed, Enter.
std::vector<std::string> goTo(const std::string& number) {
    return keys({functionKey(4)}) + typed(number) + keys({kEnter});
}
std::vector<std::string> respond(const std::string& key) { return keys({key, kEnter}); }

std::string shownPage(const Browse& browse) { return browse.line(3); }
// The page the history says is on screen (currentPage keeps a number that was not found).
int pageInRing(const Browse& browse) {
    // position counts from 1: a fresh browse has position 1 and its page in slots[0].
    const HistoryRing& ring = browse.state.history;
    return ring.slots[ring.position - 1];
}
std::string pageLine(int number) { return "This is page " + std::to_string(number); }

PageOutline withDefault(std::int16_t number, std::int16_t defaultPage) {
    PageOutline page = namedPage(number);
    page.defaultPage = defaultPage;
    return page;
}

// Page 1 holds choices of every kind; pages 7, 8 and 9 have a default page of 0, -3 and a missing one.
SubjectOutline choicesSubject() {
    PageOutline first = withDefault(1, 2);
    // Order counts, because the first entry with the typed key decides: 'x' stands here with 0 and
    // then with 6, and page 6 must not be reached. 'a' and 'A' lead to different pages, and no
    // page of the outline has the number 99.
    first.choices = {{'2', 2}, {'a', 3}, {'A', 4}, {' ', 5}, {'x', 0}, {'x', 6}, {'z', 99}, {'n', -4}};
    return SubjectOutline{"Choices", {first, namedPage(2), namedPage(3), namedPage(4), namedPage(5), namedPage(6),
                                   withDefault(7, 0), withDefault(8, -3), withDefault(9, 99)}};
}

TEST(Navigator, StandardPromptWaitsOnRow24) {
    auto browse = openOutline(choicesSubject());
    EXPECT_EQ(press(*browse, {}).end, LoopEnd::KeysRanOut);
    EXPECT_TRUE(browse->state.browsing);
    // What the user sees: two double rules and an arrowhead, a blank, then the field.
    EXPECT_EQ(browse->line(24), kLegend24 + std::string(43, ' ') + "\u2550\u2550\u25ba .");
    // Index 73 is column 74: the three prompt signs, the blank and the field fill columns 74 to
    // 78, and 79 and 80 stay normal.
    EXPECT_EQ(attributeRow(browse->screen(), 24).substr(73, 7), "WWWWW..");
    EXPECT_EQ(cursorRow(browse->state.console), 24);
    EXPECT_EQ(cursorColumn(browse->state.console), 78);
    EXPECT_TRUE(browse->screen().cursorVisible);
}

// A matched choice with a target of 0, below 0 or missing reports an invalid destination. A
// default page of 0 or below counts as no default, so a bare Enter is an invalid response, while a
// default of 99 is looked up and reported as a missing destination. Each case opens a new browse,
// so no history carries over.
TEST(Navigator, ResponsesAndDefaultPages) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int page;             // the page on screen afterwards
        std::string message;  // the last notice, empty for none
    };
    // Cases that bring up a notice end with Esc, since it stays up until dismissed and the checks
    // on rows 24 and 25 expect the legend. Pages 7 to 9 are reached with F4 and then get a bare
    // Enter.
    const Case cases[] = {
        {"'2'", respond("2"), 2, ""},
        {"'a'", respond("a"), 3, ""},
        {"'A' is another key", respond("A"), 4, ""},
        {"blank matches a blank key", respond(" "), 5, ""},
        {"Enter takes the default page", {kEnter}, 2, ""},
        {"first 'x' decides though it has no target", respond("x") + keys({kEsc}), 1, kNoDestination},
        {"'z' leads to a missing page", respond("z") + keys({kEsc}), 1, kNoDestination},
        {"'n' has a negative target", respond("n") + keys({kEsc}), 1, kNoDestination},
        {"'q' matches nothing", respond("q") + keys({kEsc}), 1, kInvalidResponse},
        {"default page 0", goTo("7") + keys({kEnter, kEsc}), 7, kInvalidResponse},
        {"default page -3", goTo("8") + keys({kEnter, kEsc}), 8, kInvalidResponse},
        {"default page missing", goTo("9") + keys({kEnter, kEsc}), 9, kNoDestination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browse = openOutline(choicesSubject());
        EXPECT_EQ(press(*browse, c.keys).end, LoopEnd::KeysRanOut);
        EXPECT_EQ(pageInRing(*browse), c.page);
        EXPECT_EQ(shownPage(*browse), pageLine(c.page));
        EXPECT_EQ(browse->state.message, c.message);
        EXPECT_EQ(browse->state.console.beepCount, c.message.empty() ? 0 : 1);
        // After a notice the legend is back and the prompt waits again.
        EXPECT_EQ(browse->line(24), kLegend24 + std::string(43, ' ') + test::responsePromptText());
        EXPECT_EQ(browse->line(25), kLegend25);
    }
}

// No Esc follows here, so the script ends while the notice is up: it takes row 25 from column 24,
// row 24 is blank and the page text stays.
TEST(Navigator, NoticeWaitsOnRow25) {
    auto browse = openOutline(choicesSubject());
    press(*browse, respond("q"));
    EXPECT_EQ(browse->line(25), std::string(23, ' ') + "INVALID RESPONSE  ...Press [Esc]");
    EXPECT_EQ(browse->line(24), "");
    EXPECT_EQ(shownPage(*browse), pageLine(1));
}

TEST(Navigator, IgnoredKeysOnlyAskAgain) {
    const std::vector<std::string> ignored = {functionKey(5), functionKey(6), functionKey(7),
                                              functionKey(8), functionKey(9), kCursorUp, kCursorDown};
    auto browse = openOutline(choicesSubject());
    press(*browse, {});
    const Screen before = browse->screen();
    EXPECT_EQ(press(*browse, ignored).end, LoopEnd::KeysRanOut);
    EXPECT_EQ(browse->screen(), before);
    EXPECT_EQ(browse->state.history.position, 1);
    EXPECT_EQ(browse->state.console.beepCount, 0);
}

// The "2" queued after F10 must still be there: had the loop gone on reading, it would have taken
// that key too.
TEST(Navigator, F10Returns) {
    auto browse = openOutline(choicesSubject());
    EXPECT_EQ(press(*browse, {functionKey(10), "2"}).end, LoopEnd::Returned);
    EXPECT_EQ(browse->state.console.keys.size(), 1u);
}

// Nine pages, each with the choices 1 to 9 leading to the page of that number.
SubjectOutline ninePages() {
    SubjectOutline outline{"Nine", {}};
    for (std::int16_t n = 1; n <= 9; ++n) {
        PageOutline page = namedPage(n);
        for (std::int16_t k = 1; k <= 9; ++k) page.choices.push_back({static_cast<std::uint8_t>('0' + k), k});
        outline.pages.push_back(page);
    }
    return outline;
}

// Three choices fill the slots with 1, 2, 3, 4 and leave the position at 4. F1 only moves the
// position back and keeps the slots as they are, which the later steps depend on.
TEST(HistoryWalk, BackThroughTheRingAndAround) {
    auto browse = openOutline(ninePages());
    press(*browse, respond("2") + respond("3") + respond("4"));
    ASSERT_EQ(browse->state.currentPage, 4);
    const int expected[] = {3, 2};
    for (int page : expected) {
        press(*browse, {functionKey(1)});
        EXPECT_EQ(shownPage(*browse), pageLine(page));
    }
    press(*browse, respond("9"));  // takes the slot that held 3
    EXPECT_EQ(browse->state.history.slots[2], 9);
    // The slots now hold 1, 2, 9, 4 with the position at 3. Going back gives 2 and 1, then the
    // walk wraps to the far end of the ring, passes the unused slots and comes to 4, 9, 2 and 1.
    const int around[] = {2, 1, 4, 9, 2, 1};
    for (int page : around) {
        SCOPED_TRACE(page);
        press(*browse, {functionKey(1)});
        EXPECT_EQ(browse->state.currentPage, page);
        EXPECT_EQ(shownPage(*browse), pageLine(page));
        EXPECT_EQ(browse->state.history.slots[browse->state.history.position - 1], page);
    }
}

// The ring keeps the last fifty pages. Pages 1 to 50 fill it and 51 to 55 overwrite slots 1 to 5.
// F1 then gives 54 to 51 from slots 4 to 1, wraps to slot 50 and goes down to page 6 in slot 6.
// One more step reaches slot 5, which holds 55 again.
TEST(HistoryWalk, AfterMoreThanFiftyPages) {
    SubjectOutline outline{"Many", {}};
    for (std::int16_t n = 1; n <= 60; ++n) outline.pages.push_back(namedPage(n));
    auto browse = openOutline(outline);
    std::vector<std::string> script;
    for (int n = 2; n <= 55; ++n) script = script + goTo(std::to_string(n));
    press(*browse, script);
    ASSERT_EQ(browse->state.currentPage, 55);
    for (int page = 54; page >= 6; --page) {
        SCOPED_TRACE(page);
        press(*browse, {functionKey(1)});
        EXPECT_EQ(shownPage(*browse), pageLine(page));
    }
    press(*browse, {functionKey(1)});
    EXPECT_EQ(shownPage(*browse), pageLine(55));
    EXPECT_EQ(browse->state.console.beepCount, 0);
}

// The first page is record 10 shown as page 1 without a lookup; the directory may name another record
// for page 1, or none.
SubjectOutline firstRecordAndPageOne(bool pageOneListed) {
    PageOutline opening = namedPage(1);
    opening.rows = {{"opening record"}};
    opening.listed = false;
    // The second page becomes record 11. Numbered 1, it is what a lookup of page 1 finds; numbered
    // 2, it leaves page 1 without an entry.
    PageOutline pageOne = namedPage(pageOneListed ? 1 : 2);
    return SubjectOutline{"Opening", {opening, pageOne}};
}

// Opening shows record 10, but both keys go through the directory and so end on record 11 with
// another text. For F1 the history holds only page 1, so the walk goes right round the ring and
// comes back to slot 1.
TEST(HistoryWalk, F1AndF3OnTheFirstPageLookPageOneUp) {
    for (const std::string& key : {functionKey(1), functionKey(3)}) {
        SCOPED_TRACE(key == functionKey(1) ? "F1" : "F3");
        auto browse = openOutline(firstRecordAndPageOne(true));
        ASSERT_EQ(shownPage(*browse), "opening record");
        press(*browse, {key});
        EXPECT_EQ(shownPage(*browse), pageLine(1));
        EXPECT_EQ(browse->state.currentRecord, 11);
    }
    auto browse = openOutline(firstRecordAndPageOne(true));
    press(*browse, {functionKey(1)});
    EXPECT_EQ(browse->state.history.position, 1);
    EXPECT_EQ(browse->state.history.slots[0], 1);
}

// No slot holds a page the directory has: F1 does nothing at all.
TEST(HistoryWalk, WalkFindingNothingDoesNothing) {
    auto browse = openOutline(firstRecordAndPageOne(false));
    press(*browse, {});
    const Screen before = browse->screen();
    const HistoryRing ring = browse->state.history;
    EXPECT_EQ(press(*browse, {functionKey(1), functionKey(1)}).end, LoopEnd::KeysRanOut);
    EXPECT_EQ(browse->screen(), before);
    EXPECT_EQ(browse->state.history.position, ring.position);
    EXPECT_EQ(browse->state.history.slots, ring.slots);
    EXPECT_EQ(browse->state.console.beepCount, 0);
}

PageOutline withPreviousMenu(std::int16_t number, std::int16_t previousMenu) {
    PageOutline page = namedPage(number);
    page.previousMenuPage = previousMenu;
    return page;
}

// F2 follows the page's previous menu if the directory has it, as from 3 to 4. With 0, 99 or -2 it
// goes to page 1 instead, without a beep.
TEST(PreviousMenu, TargetsAndSilentFallBack) {
    const SubjectOutline outline{"Menus",
                           {namedPage(1), withPreviousMenu(2, 0), withPreviousMenu(3, 4), namedPage(4),
                            withPreviousMenu(5, 99), withPreviousMenu(6, -2)}};
    struct Case {
        const char* from;
        int page;
    };
    const Case cases[] = {{"2", 1}, {"3", 4}, {"5", 1}, {"6", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from page ") + c.from);
        auto browse = openOutline(outline);
        press(*browse, goTo(c.from) + keys({functionKey(2)}));
        EXPECT_EQ(shownPage(*browse), pageLine(c.page));
        EXPECT_EQ(browse->state.console.beepCount, 0);
    }
}

// Page 1 cannot be looked up here, so the fall back of F2 has no target and the program halts. A
// previous menu of 77 fails first, and then page 1 fails too. In the F3 case the previous menu is
// 2, which does exist, so the halt shows that F3 does not use it.
TEST(PageOneMissing, F2AndF3Halt) {
    struct Case {
        const char* name;
        std::int16_t previousMenu;
        std::string key;
        std::string notice;
    };
    const Case cases[] = {
        {"F2, no previous menu", 0, functionKey(2), "Halted: page 1 not found ([F2]-Prev menu)"},
        {"F2, previous menu missing", 77, functionKey(2), "Halted: page 1 not found ([F2]-Prev menu)"},
        {"F3", 2, functionKey(3), "Halted: page 1 not found ([F3]-Main menu)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubjectOutline outline = firstRecordAndPageOne(false);
        outline.pages[0].previousMenuPage = c.previousMenu;
        test::TempFolder folder;
        ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(outline)));
        test::Journey journey = test::runJourney(folder.path, {c.key});
        EXPECT_EQ(journey.result.end, RunEnd::Halt);
        EXPECT_NE(journey.text().find("\n" + c.notice + "\n"), std::string::npos) << journey.text();
        EXPECT_EQ(journey.row(25).substr(0, 14), "[F3]-Main menu");  // the screen is not cleared
    }
}

// Halves are rounded away from zero, so 2.5 gives 3 and -2.5 gives -3. Text without a digit gives
// 0. The result is held within the 16-bit range of page numbers, so 99999999999 becomes 32767
// instead of wrapping round to some other page.
TEST(GoToPage, NumberRounding) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},      {"+", 0},    {"-", 0},     {".", 0},       {"-.", 0},    {"0", 0},
        {"0.4", 0},   {"-0.4", 0}, {"0.5", 1},   {".5", 1},      {"2.5", 3},   {"-.5", -1},
        {"-2.5", -3}, {"1.49", 1}, {"99.5", 100}, {"-999", -999}, {"9999", 9999}, {"5.", 5},
        {"+7", 7},    {"32767.4", 32767},  {"99999999999", 32767}, {"-99999999999", -32768},
        {std::string(400, '9'), 32767},  // beyond what a double holds: infinity
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(pageNumberFromText(text), number);
    }
}

// The number is rounded before the lookup: 2.5 finds page 3, 99.5 finds page 100 and -.5 finds
// page -1, as a page number may be negative. The .5 case goes to page 3 first, because a jump from
// page 1 to page 1 would prove nothing. In the notices a positive number has a blank where the
// minus sign would be.
TEST(GoToPage, ShowsThePageOrTellsItIsMissing) {
    const SubjectOutline outline{"Pages", {namedPage(1), namedPage(3), namedPage(7), namedPage(-1), namedPage(100)}};
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int page;
        std::string message;
    };
    const Case cases[] = {
        {"7", goTo("7"), 7, ""},
        {"2.5", goTo("2.5"), 3, ""},
        {".5", goTo("3") + goTo(".5"), 1, ""},
        {"-.5", goTo("-.5"), -1, ""},
        {"99.5", goTo("99.5"), 100, ""},
        {"12 missing", goTo("12") + keys({kEsc}), 1, "PAGE # 12 NOT FOUND"},
        {"-7 missing", goTo("-7") + keys({kEsc}), 1, "PAGE #-7 NOT FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browse = openOutline(outline);
        press(*browse, c.keys);
        EXPECT_EQ(pageInRing(*browse), c.page);
        EXPECT_EQ(shownPage(*browse), pageLine(c.page));
        EXPECT_EQ(browse->state.message, c.message);
    }
}

// Numbers that round to 0 end the prompt without a notice or a history entry. F1 and F10 pressed
// inside the prompt must not walk back or quit either, so the loop still ends for want of keys.
TEST(GoToPage, EntriesWithoutAPageDoNothing) {
    const std::vector<std::vector<std::string>> scripts = {
        goTo(""), goTo("0"), goTo("+"), goTo("-"), goTo("."), goTo("0.4"), goTo("-0.4"),
        keys({functionKey(4), functionKey(1)}), keys({functionKey(4), functionKey(10)}),
    };
    for (const auto& script : scripts) {
        std::string name;
        // A function key is a zero byte followed by a code, 59 for F1, so the code less 58 is the
        // number of the key.
        for (const std::string& key : script) name += key[0] == '\0' ? "<F" + std::to_string(key[1] - 58) + ">" : key;
        SCOPED_TRACE(name);
        auto browse = openOutline(SubjectOutline{"Pages", {namedPage(1), namedPage(2)}});
        EXPECT_EQ(press(*browse, script).end, LoopEnd::KeysRanOut);
        EXPECT_EQ(browse->state.history.position, 1);
        EXPECT_EQ(browse->state.currentPage, 1);
        EXPECT_EQ(browse->state.console.beepCount, 0);
        EXPECT_EQ(browse->state.gotoPage, 0);
    }
}

PageOutline withResponseAt(std::int16_t number, std::int16_t row, std::int16_t column) {
    PageOutline page = namedPage(number);
    page.responseRow = row;
    page.responseColumn = column;
    page.choices = {{'2', 2}};
    return page;
}

TEST(OwnResponsePosition, FieldWhereThePageWantsIt) {
    auto browse = openOutline(SubjectOutline{"Own", {withResponseAt(1, 10, 40), namedPage(2)}});
    press(*browse, {});
    EXPECT_EQ(browse->row(10).substr(39, 2), ". ");
    EXPECT_EQ(browse->line(24), kLegend24);  // no standard prompt
    EXPECT_EQ(cursorRow(browse->state.console), 10);
    EXPECT_EQ(cursorColumn(browse->state.console), 40);
    press(*browse, respond("2"));
    EXPECT_EQ(shownPage(*browse), pageLine(2));
}

// "PAGE: " takes columns 70 to 75 and leaves four places for the number, so after one digit three
// dots remain. A page with its own field has no row 24 prompt that would draw over these columns,
// so they must be blanked when the number prompt ends.
TEST(OwnResponsePosition, PageNumberPromptStillOnRow24AndClearedAfter) {
    auto browse = openOutline(SubjectOutline{"Own", {withResponseAt(1, 10, 40), namedPage(2)}});
    press(*browse, {functionKey(4), "1"});
    EXPECT_EQ(browse->row(24).substr(69, 10), "PAGE: 1...");
    EXPECT_EQ(attributeRow(browse->screen(), 24).substr(69, 11), "WWWWWWWWWW.");
    press(*browse, {kEnter});  // page 1 again: a new page draw
    press(*browse, {functionKey(4), "0", kEnter});
    EXPECT_EQ(browse->row(24).substr(69, 11), std::string(11, ' '));
    EXPECT_EQ(attributeRow(browse->screen(), 24).substr(69, 11), std::string(11, '.'));
    EXPECT_EQ(cursorRow(browse->state.console), 10);
}

// Column 80 cannot hold a field (the cursor would wrap past it): the field is placed in column 79.
TEST(OwnResponsePosition, Column80MovesTheFieldToColumn79) {
    // Rows 24 and 25 are included because text that wraps there can push the whole screen up,
    // which the check of row 3 would show.
    for (std::int16_t row : {5, 24, 25}) {
        SCOPED_TRACE(row);
        auto browse = openOutline(SubjectOutline{"Own", {withResponseAt(1, row, 80), namedPage(2)}});
        press(*browse, {});
        EXPECT_EQ(browse->row(row).substr(78), ". ");
        EXPECT_EQ(shownPage(*browse), pageLine(1));  // nothing scrolled
        press(*browse, respond("2"));
        EXPECT_EQ(shownPage(*browse), pageLine(2));
    }
}

// Rows past 25 or below 0 and columns past 80 or below 1 stop the loop with a fault, unlike column
// 80, which is moved.
TEST(OwnResponsePosition, ImpossiblePositionsAreAFault) {
    const std::pair<std::int16_t, std::int16_t> cases[] = {{26, 1}, {-1, 5}, {5, 0}, {5, 81}, {25, -3},
                                                           {32767, 32767}};
    for (const auto& [row, column] : cases) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        auto browse = openOutline(SubjectOutline{"Own", {withResponseAt(1, row, column)}});
        test::LoopResult result = press(*browse, {kEnter});
        EXPECT_EQ(result.end, LoopEnd::Fault);
        EXPECT_EQ(result.notice, "Illegal function call");
    }
    // Row 0 is the standard prompt whatever the column says.
    auto browse = openOutline(SubjectOutline{"Own", {withResponseAt(1, 0, 999)}});
    EXPECT_EQ(press(*browse, {}).end, LoopEnd::KeysRanOut);
    EXPECT_EQ(cursorColumn(browse->state.console), 78);
}

// The whole program, start to F10.
TEST(BrowseJourney, ChoiceBackAndQuit) {
    test::TempFolder folder;
    ASSERT_TRUE(writeSubjectFile(folder.file("AUTO.SJT"), subjectBytes(ninePages())));
    // From page 1, choice 5 opens page 5, F1 goes back to 1, F4 goes to 7 and F10 ends the run
    // normally.
    test::Journey journey =
        test::runJourney(folder.path, respond("5") + keys({functionKey(1)}) + goTo("7") + keys({functionKey(10)}));
    EXPECT_EQ(journey.result.end, RunEnd::Normal);
    EXPECT_EQ(journey.beeps, 0);
}

}  // namespace
}  // namespace quorin
