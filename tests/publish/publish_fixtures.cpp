/*
 * Lays out small subjects in memory as byte strings, and drives the viewer with a scripted list of
 * keys to capture the screen it ends on. The builders describe pages as outlines and let the
 * subject writer place them; the builder of the odd pages then overwrites links and adds directory
 * entries in the finished image, because those need record numbers known only after layout. The
 * runner opens the console, then the subject, then enters the response loop, which it expects to
 * leave through a ProgramStop.
 */
#include "publish/publish_fixtures.h"

#include <gtest/gtest.h>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "viewer/navigator.h"

namespace quorin::test {

namespace {

PageOutline page(std::int16_t number, std::vector<PageRow> rows, std::vector<PageChoice> choices = {}) {
    PageOutline outline;
    outline.number = number;
    outline.rows = std::move(rows);
    outline.choices = std::move(choices);
    return outline;
}

// Gives 0 when no page has the number, so ask only for a page that was laid out: a link made from
// 0 would be a different oddity from the one meant.
int firstRecordOf(const std::vector<PagePlacement>& placements, std::int16_t number) {
    for (const PagePlacement& placement : placements)
        if (placement.number == number) return placement.firstRecord;
    return 0;
}

// One page of each kind the viewer treats oddly, reachable with F4 from the opening.
std::string oddPages() {
    SubjectOutline outline;
    outline.title = "Odd pages \x01 of a test";
    // Choices n and r lead to pages laid out below, while no page is numbered 99 or 0, so x and z
    // name targets that are not there.
    PageOutline opening = page(1, {{"The opening: choices to every odd page"}, {"   \xDB\xDB full block"}},
                               {{'n', -5}, {'r', 7}, {'x', 99}, {'z', 0}});
    opening.defaultPage = 7;
    outline.pages.push_back(opening);
    PageOutline negative = page(-5, {{"A page with a negative number"}});
    negative.previousMenuPage = 7;
    outline.pages.push_back(negative);
    PageOutline ownPrompt = page(7, {{"Answer here:"}, {"", 8}, {"second part"}});
    ownPrompt.responseRow = 12;
    ownPrompt.responseColumn = 40;
    outline.pages.push_back(ownPrompt);
    outline.pages.push_back(page(8, {{glyphOnlyControlBytes()},
                                     {"tab\tto\tstops, bell\x07, back\x1D\x1D" "over, right\x1C\x1Cgap"},
                                     {"line\rend and\nfeed"},
                                     {"last"}}));
    outline.pages.push_back(page(9, {{"round", -1}, {"and", -1}, {"round", -1}}));  // linked into itself below
    outline.pages.push_back(page(11, {{"before the header records"}, {"second"}}));     // linked into record 3
    outline.pages.push_back(page(20, {{"fine row"}, {"goes up", -5}, {"never drawn"}}));
    PageOutline offScreen = page(22, {{"response row 30"}});
    offScreen.responseRow = 30;
    offScreen.responseColumn = 5;
    outline.pages.push_back(offScreen);
    outline.pages.push_back(page(10000, {{"a number too wide for the header"}}));

    std::vector<PagePlacement> placements;
    // The outline must be complete before this call, as everything after it patches the image. The
    // patches take their records from the placements, so they follow when a page above grows or is
    // added.
    SubjectImage image = layOutSubject(outline, &placements);
    const int nineLast = [&] {
        for (const PagePlacement& p : placements)
            if (p.number == 9) return p.lastRecord;
        return 0;
    }();
    putLink(image, nineLast, static_cast<std::int16_t>(nineLast));  // a continuation record that comes back
    putLink(image, firstRecordOf(placements, 11), 3);
    // Entries after the laid-out ones: a page at record 0, a page that starts in the directory, and a
    // second entry for page 7 that the lookup never reaches.
    const int after = static_cast<int>(outline.pages.size());
    putDirectoryEntry(image, 1, after + 1, 21, 0);
    putDirectoryEntry(image, 1, after + 2, 12, 3);
    // It points at page 8's records, so a lookup that took the later entry would show page 8's
    // text under number 7.
    putDirectoryEntry(image, 1, after + 3, 7, static_cast<std::int16_t>(firstRecordOf(placements, 8)));
    return imageBytes(image);
}

// The opening cannot be drawn (its chain leads up off the screen); page 2 can.
std::string faultingOpening() {
    SubjectOutline outline;
    outline.title = "Broken start";
    outline.pages.push_back(page(1, {{"up", -4}, {"off the top"}}));
    // Choice 1 leads to the page that cannot be drawn, so the fault can also be met from a good
    // page.
    outline.pages.push_back(page(2, {{"a good page"}}, {{'1', 1}}));
    return subjectBytes(outline);
}

// Page 1 listed at another record than 10, with nothing pointing to record 10's page.
std::string pageOneElsewhere() {
    SubjectOutline outline;
    outline.title = "Two first pages";
    PageOutline opening = page(3, {{"record 10, shown on opening as page 1"}}, {{'a', 1}});
    opening.listed = false;
    outline.pages.push_back(opening);
    outline.pages.push_back(page(1, {{"the page the directory calls 1"}}, {{'b', 3}}));
    return subjectBytes(outline);
}

}  // namespace

std::vector<OddSubject> oddSubjects() {
    return {
        {"odd pages", oddPages()},
        {"faulting opening", faultingOpening()},
        {"page 1 elsewhere", pageOneElsewhere()},
    };
}

std::string demoSubjectPath() { return std::string(QUORIN_BUILD_DIR) + "/demo/AUTO.SJT"; }

std::vector<std::string> keysToPage(std::int16_t number) {
    // std::to_string keeps the minus sign, so page -5 is typed as -5 between F4 and Enter.
    return std::vector<std::string>{functionKey(4)} + typed(std::to_string(number)) +
           std::vector<std::string>{kEnter};
}

ViewerRun runViewer(const std::string& folder, const std::vector<std::string>& keys) {
    ViewerState state;
    state.workingFolder = folder;
    // An ASSERT would not compile here, since it returns without a value from a function that must
    // return a ViewerRun. A failed open is recorded and the run goes on.
    EXPECT_TRUE(openConsole(state.console, false));
    state.console.toneMilliseconds = 0;
    state.console.keys.assign(keys.begin(), keys.end());
    ViewerRun run;
    try {
        prepareConsole(state.console);
        state.subjectName = "AUTO";
        EXPECT_TRUE(openSubject(state));
        runResponseLoop(state);
        ADD_FAILURE() << "the response loop returned";
    } catch (const ProgramStop& stop) {
        // Running out of keys is the expected end and leaves stopped false. For any other stop the
        // notice is written to the console before the screen is copied below, so the captured
        // screen includes it.
        if (stop.kind != StopKind::ScriptEnded) {
            run.stopped = true;
            run.notice = stop.notice;
            writeStopNotice(state.console, stop.notice);
        }
    }
    closeSubjectFile(state);
    run.screen = state.console.screen;
    return run;
}

}  // namespace quorin::test
