/*
 * Examines the bytes of a subject file and collects findings about its title, directory, menus,
 * rows and links. One Checker serves one file, and its steps run in a fixed order: the directory
 * check fills `records`, which the menu, page and reach checks look page numbers up in. The page
 * checks also gather the pages each page leads to, and the reach check then follows those links
 * from the opening page and page 1. Findings stay in the order they were made, not sorted by page
 * or severity.
 */
#include "authoring/subject_check.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "files/shown_name.h"
#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "viewer/navigator.h"
#include "console/console.h"

namespace quorin {

namespace {


// Holds only a view of the file, so the caller's bytes must outlive the run.
struct Checker {
    std::string_view bytes;
    std::vector<CheckFinding> findings;
    std::map<int, int> records;  // page number -> first record, first directory entry wins
    ChainBook book;              // what each page's walk learnt, for the pages after it

    void add(int page, Severity severity, std::string message) {
        findings.push_back({page, severity, std::move(message)});
    }

    // Where a page number leads: the problem with it, or "" when the viewer shows a page there.
    std::string destinationProblem(int target) const {
        // Only a listing in the directory is asked for. A listed page whose record number is zero
        // or negative passes here, because checkDirectory reports that entry once instead of every
        // link to it.
        if (target <= 0) return "no page (" + std::to_string(target) + ")";
        auto found = records.find(target);
        if (found == records.end()) return "page " + std::to_string(target) + ", which is not in the directory";
        return "";
    }

    // Appends to `leadsTo` the pages a reader can get to from this one, whether or not the
    // directory lists them; checkReach reports only on listed pages, so a missing one does no harm
    // there.
    void checkMenu(int page, const SubjectRecord& buffer, std::vector<int>& leadsTo) {
        std::set<std::uint8_t> keys;
        for (int c = 1; c <= kChoiceCount; ++c) {
            ChoiceEntry choice = choiceEntry(buffer, c);
            // Both must be zero: an entry with key 0 that leads to page 5 goes on and is reported
            // as having key byte 0.
            if (choice.key == 0 && choice.targetPage == 0) continue;  // an unused entry
            std::string name = choice.key > ' ' && choice.key < 127 ? std::string(1, static_cast<char>(choice.key))
                               : choice.key == ' '                  ? std::string("space")
                                                                    : "byte " + std::to_string(choice.key);
            if (choice.key < ' ' || choice.key > 126) {
                add(page, Severity::Warning,
                    "choice " + std::to_string(c) + " has key " + name + ", which cannot be typed");
                continue;
            }
            // The first entry for a key wins, so a repeat adds no link either: a page reached only
            // through it counts as unreached. Case matters, m and M being two keys.
            if (!keys.insert(choice.key).second) {
                add(page, Severity::Warning,
                    "key " + name + " is a choice twice; choice " + std::to_string(c) + " is never taken");
                continue;
            }
            if (choice.targetPage > 0) leadsTo.push_back(choice.targetPage);
            std::string problem = destinationProblem(choice.targetPage);
            if (!problem.empty()) add(page, Severity::Error, "choice " + name + " leads to " + problem);
        }
        int defaultTarget = defaultPage(buffer);
        if (defaultTarget > 0) {
            leadsTo.push_back(defaultTarget);
            std::string problem = destinationProblem(defaultTarget);
            if (!problem.empty()) add(page, Severity::Error, "the default page leads to " + problem);
        }
        int previous = previousMenuPage(buffer);
        // Without a previous-menu page F2 leads to page 1, so that is noted as the link.
        leadsTo.push_back(previous > 0 ? previous : 1);
        if (previous > 0 && !records.count(previous))
            add(page, Severity::Warning,
                "the previous-menu page " + std::to_string(previous) +
                    " is not in the directory; F2 shows page 1 instead");
        const std::int16_t row = responseRow(buffer);
        const std::int16_t column = responseColumn(buffer);
        // Row 0 means the page has no response position of its own, and its column is then
        // ignored.
        if (row != 0) {
            const ScreenPlace place = ownResponsePlace(row, column);
            // The converted place is tested, while the message gives the row and column as the
            // file holds them.
            if (!onScreen(place.row, place.column))
                add(page, Severity::Error,
                    "the response position (row " + std::to_string(row) + ", column " + std::to_string(column) +
                        ") is off the screen, which faults the viewer");
        }
    }

    void checkRows(int page, int firstRecord) {
        // This does not end the check: the rows are still walked from that record, so one page can
        // get several findings.
        if (firstRecord <= 9) {
            add(page, Severity::Error,
                "it begins at record " + std::to_string(firstRecord) + ", among the header and directory records");
        }
        const PageWalkSummary walk = summarizePage(book, bytes, firstRecord);
        if (walk.linkIntoHeader)
            add(page, Severity::Warning,
                "a link leads into record " + std::to_string(*walk.linkIntoHeader) +
                    ", among the header and directory records");
        if (walk.end == WalkEnd::NeverEnds)
            add(page, Severity::Error, "it never ends: its chain of records comes round again without moving down");
        if (walk.end == WalkEnd::AboveScreen)
            add(page, Severity::Error,
                "a row of record " + std::to_string(walk.lastRow.record) + " lands above the screen (text row " +
                    std::to_string(walk.lastRow.textRow) + "), which faults the viewer");
        // The first row that acts on the screen stands for them all: a chain that goes round draws
        // the same rows many times.
        if (walk.actingRows == 0) return;
        const WalkedRow& acting = walk.firstActingRow;
        const SubjectRecord record = recordOfBytes(bytes, acting.record);
        const std::string_view text = textSlot(record, acting.slot).text;
        // The search must succeed, since `column` is dereferenced below: this relies on
        // summarizePage counting a row as acting only when it holds such a byte.
        const auto column = std::find_if(text.begin(), text.end(),
                                         [](char c) { return isScreenControlByte(static_cast<std::uint8_t>(c)); });
        // The offset counts from 0 and columns from 1, so a byte at offset 6 is reported in column
        // 7.
        std::string message = "text row " + std::to_string(acting.textRow) + ", column " +
                              std::to_string(column - text.begin() + 1) + " holds byte " +
                              std::to_string(static_cast<std::uint8_t>(*column)) +
                              ", which the screen acts on instead of showing a glyph";
        if (walk.actingRows > 1)
            message += "; so do " + std::to_string(walk.actingRows - 1) + " more of the rows it draws";
        add(page, Severity::Warning, message);
    }

    // The title goes to the header row as raw bytes, like the text rows.
    void checkTitle() {
        const SubjectRecord header = recordOfBytes(bytes, 1);
        const std::string_view titleBytes = title(header);
        for (std::size_t i = 0; i < titleBytes.size(); ++i) {
            auto code = static_cast<std::uint8_t>(titleBytes[i]);
            if (!isScreenControlByte(code)) continue;
            add(kTitleFinding, Severity::Warning,
                "column " + std::to_string(i + 1) + " holds byte " + std::to_string(code) +
                    ", which the screen acts on instead of showing a glyph");
            // One finding is enough for the title, so only its first such byte is named.
            break;
        }
    }

    void checkDirectory() {
        const PageDirectory directory = directoryOfBytes(bytes);
        for (int cell = 0; cell < kDirectoryCells; ++cell) {
            const DirectoryEntry& entry = directoryCell(directory, cell);
            if (entry.pageNumber == 0) continue;  // never found
            // If cells 0 and 4 both list page 7, cell 4 is reported as directory entry 5 and its
            // record number is not looked at.
            if (firstEntryFor(directory, entry.pageNumber) != cell) {
                add(entry.pageNumber, Severity::Warning,
                    "directory entry " + std::to_string(cell + 1) +
                        " lists the page again; only the first entry is used");
                continue;
            }
            // Entered even when the record number is unusable, so that links to the page are not
            // also called missing from the directory. Later loops over `records` must therefore
            // skip numbers of 0 or less.
            records.emplace(entry.pageNumber, entry.recordNumber);
            if (entry.recordNumber <= 0)
                add(entry.pageNumber, Severity::Error,
                    "its directory entry points at record " + std::to_string(entry.recordNumber) +
                        ", which faults the viewer");
        }
        auto page1 = records.find(1);
        if (page1 == records.end())
            add(1, Severity::Error, "page 1 is not in the directory: F3 and F2 halt the viewer");
        else if (page1->second != kFirstPageRecord)
            add(1, Severity::Warning,
                "page 1 is at record " + std::to_string(page1->second) + ", while the page shown first is record 10");
    }

    // Every page the viewer can show: record 10 at opening, then each directory page. Notes the pages
    // each one leads to.
    void checkPages(std::vector<int>& openingLeadsTo, std::map<int, std::vector<int>>& leadsTo) {
        auto page1 = records.find(1);
        // When page 1 is at the opening record, the loop below covers both; checking the opening
        // separately as well would give each finding twice. Otherwise the opening's findings are
        // filed under page 1 too.
        bool openingIsPage1 = page1 != records.end() && page1->second == kFirstPageRecord;
        if (!openingIsPage1) {
            checkMenu(1, recordOfBytes(bytes, kFirstPageRecord), openingLeadsTo);
            checkRows(1, kFirstPageRecord);
        }
        for (const auto& [page, record] : records) {
            if (record <= 0) continue;
            checkMenu(page, recordOfBytes(bytes, record), leadsTo[page]);
            checkRows(page, record);
        }
    }

    // Pages that no choice, default page or previous-menu page reaches from the first page.
    void checkReach(const std::vector<int>& openingLeadsTo, std::map<int, std::vector<int>> leadsTo) {
        // Page 1 counts as reached from the start, since F3 leads there from anywhere.
        std::set<int> reached{1};
        std::deque<int> queue(openingLeadsTo.begin(), openingLeadsTo.end());
        queue.push_back(1);
        while (!queue.empty()) {
            int page = queue.front();
            queue.pop_front();
            // Page 1 is let through although already marked, or its links would never be followed.
            // It may be queued twice, but its links are erased after the first visit, so the
            // second finds none.
            if (page != 1 && !reached.insert(page).second) continue;
            auto edges = leadsTo.find(page);
            if (edges == leadsTo.end()) continue;
            for (int target : edges->second)
                if (!reached.count(target)) queue.push_back(target);
            // Links are used up as they are followed, which is why `leadsTo` is taken by value.
            // With 1 leading to 2, and 2 to 1 and 3, the visits are 1, 2, 3; pages 5 and 6 that
            // lead only to each other stay unreached.
            leadsTo.erase(edges);
        }
        // Pages without a usable record are passed over, as checkDirectory has already given them
        // an error.
        for (const auto& [page, record] : records)
            if (record > 0 && !reached.count(page))
                add(page, Severity::Warning,
                    "no choice, default page or previous-menu page leads here; only F4 reaches it");
    }

    void run() {
        checkTitle();
        checkDirectory();
        std::vector<int> openingLeadsTo;
        std::map<int, std::vector<int>> leadsTo;
        checkPages(openingLeadsTo, leadsTo);
        checkReach(openingLeadsTo, std::move(leadsTo));
    }
};

}  // namespace

std::vector<CheckFinding> checkSubject(std::string_view fileBytes) {
    Checker checker{fileBytes, {}, {}, {}};
    checker.run();
    // A member of a local is not moved by itself on return; without std::move the findings would
    // be copied.
    return std::move(checker.findings);
}

std::string formatFinding(std::string_view fileName, const CheckFinding& finding) {
    const std::string where =
        finding.page == kTitleFinding ? "title" : "page " + std::to_string(finding.page);
    return shownName(fileName) + ": " + where +
           (finding.severity == Severity::Error ? ": error: " : ": warning: ") + finding.message;
}

}  // namespace quorin
