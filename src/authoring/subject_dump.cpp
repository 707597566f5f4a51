#include "authoring/subject_dump.h"

#include <algorithm>
#include <set>

#include "subject/page_directory.h"
#include "subject/page_walk.h"
#include "authoring/subject_source.h"

namespace quorin {

namespace {


bool isFiller(const WalkedRow& row) {
    return row.skipCount == 0 && row.text.find_first_not_of('\0') == std::string::npos;
}

// Whether row `i` is the first the walk took from a record other than the page's first.
bool opensARecord(const PageWalk& walk, std::size_t i, int firstRecord) {
    const int previous = i == 0 ? firstRecord : walk.rows[i - 1].record;
    return walk.rows[i].record != previous;
}

void dumpMenu(std::string& out, const SubjectRecord& buffer) {
    if (responseRow(buffer) != 0)
        out += "response " + std::to_string(responseRow(buffer)) + " " + std::to_string(responseColumn(buffer)) + "\n";
    if (defaultPage(buffer) > 0) out += "default " + std::to_string(defaultPage(buffer)) + "\n";
    if (previousMenuPage(buffer) > 0) out += "previous " + std::to_string(previousMenuPage(buffer)) + "\n";
    // Only the first entry for a key can be taken, and only keys that can be typed: the rest is
    // left out, with a comment so the reader knows it was there.
    std::set<std::uint8_t> keys;
    for (int c = 1; c <= kChoiceCount; ++c) {
        ChoiceEntry choice = choiceEntry(buffer, c);
        auto key = sourceKeyText(choice.key);
        std::string target = std::to_string(choice.targetPage);
        if (!key) {
            if (choice.key != 0 || choice.targetPage != 0)
                out += "# choice " + std::to_string(c) + " has key byte " + std::to_string(choice.key) +
                       ", which cannot be typed (-> " + target + "); left out\n";
        } else if (!keys.insert(choice.key).second) {
            out += "# choice " + std::to_string(c) + " repeats key " + *key + " (-> " + target +
                   ") and is never taken; left out\n";
        } else {
            out += "choice " + *key + " -> " + target + "\n";
        }
    }
}

bool actsOnScreen(std::string_view text) {
    for (unsigned char byte : text)
        if (isScreenControlByte(byte)) return true;
    return false;
}

// What the dump has to go on: the text so far, its warnings, and the records the source's pages take
// when built again, of the 32,767 a file can address.
struct DumpSoFar {
    std::string body;
    std::vector<std::string> warnings;
    int recordsLeft = kHighestRecord - (kFirstPageRecord - 1);
    int pagesLeft = 0;  // pages still to dump after this one, each taking a record at least
    std::string error;
};

void dumpRows(DumpSoFar& dump, std::string_view bytes, const std::string& label, int firstRecord,
              bool titleActsOnScreen) {
    std::string& out = dump.body;
    std::vector<std::string>& warnings = dump.warnings;
    const auto mostRows = static_cast<std::size_t>(rowsInRecords(dump.recordsLeft - dump.pagesLeft));
    PageWalk walk = walkPage(bytes, firstRecord, 0, mostRows);
    if (walk.cut) {
        dump.error = label + " draws more than " + std::to_string(mostRows) +
                     " rows, more than the records a subject file can address have room for; its source could "
                     "never be built";
        return;
    }
    // Zero rows at the end look like the slots a writer leaves empty, and while rows only move down
    // they draw nothing on the cleared screen: they are left out, so that the dump of a rebuilt file
    // says the same. The first row of a record is kept, though, for the record is part of the chain
    // (an author may write zero rows, and the rebuilt file must have them). A row that faults is
    // kept, and so is everything once a row can be drawn over: after a negative skip, or when the
    // title or a row moves the cursor or clears the screen (text can then land where a later zero
    // row blanks it again).
    bool drawnOver = titleActsOnScreen;
    for (const WalkedRow& row : walk.rows) drawnOver = drawnOver || actsOnScreen(row.text);
    if (walk.end != WalkEnd::AboveScreen && !walk.negativeSkip && !drawnOver) {
        while (!walk.rows.empty() && isFiller(walk.rows.back()) &&
               !opensARecord(walk, walk.rows.size() - 1, firstRecord))
            walk.rows.pop_back();
    }
    if (walk.end == WalkEnd::NeverEnds)
        warnings.push_back(label +
                           ": its chain comes back to a record without moving down, so it never ends; "
                           "dumped the rows it draws up to there, once");
    for (const WalkedRow& row : walk.rows) {
        out += sourceRowText(row.text) + "\n";
        if (row.skipCount != 0) out += "skip " + std::to_string(row.skipCount) + "\n";
    }
    dump.recordsLeft -= recordsForRows(static_cast<int>(walk.rows.size()));
}

void dumpPage(DumpSoFar& dump, std::string_view bytes, const std::string& header, const std::string& label,
              int firstRecord, bool titleActsOnScreen) {
    if (!dump.error.empty()) return;
    dump.body += "\n" + header + "\n";
    if (firstRecord <= 9)
        dump.warnings.push_back(label + ": it begins at record " + std::to_string(firstRecord) +
                                ", among the header and directory records; dumped as those bytes read as a page, "
                                "as if the page shown before it ended its chain");
    dumpMenu(dump.body, recordOfBytes(bytes, firstRecord));
    dumpRows(dump, bytes, label, firstRecord, titleActsOnScreen);
}

}  // namespace

SubjectDump dumpSubject(std::string_view bytes) {
    SubjectDump dump;
    SubjectRecord header = recordOfBytes(bytes, 1);
    std::string head = "# Subject source written by sjt dump.\n";
    if (bytes.size() % kRecordSize != 0 || bytes.size() < static_cast<std::size_t>(kRecordSize) * kFirstPageRecord)
        head += "# The file is " + std::to_string(bytes.size()) +
                " bytes long; what it does not hold reads as zero bytes.\n";
    std::string titleText = sourceRowText(title(header));
    // The plain form reads well; the bar keeps leading blanks and a title that begins with | or \.
    bool plainTitle = titleText.size() > 1 && titleText[0] == '|' && titleText[1] != ' ' && titleText[1] != '|' &&
                      titleText[1] != '\\';
    head += "title " + (plainTitle ? titleText.substr(1) : titleText) + "\n";
    if (headerInteger1(header) != 0 || headerInteger2(header) != 0)
        head += "header-integers " + std::to_string(headerInteger1(header)) + " " +
                std::to_string(headerInteger2(header)) + "\n";

    // The directory as the viewer sees it: the first entry for each page number; page 0 is never found.
    std::vector<DirectoryEntry> pages;
    DumpSoFar so;
    std::string& body = so.body;
    const PageDirectory directory = directoryOfBytes(bytes);
    for (int cell = 0; cell < kDirectoryCells; ++cell) {
        const DirectoryEntry& entry = directoryCell(directory, cell);
        if (entry.pageNumber == 0) continue;
        if (firstEntryFor(directory, entry.pageNumber) == cell)
            pages.push_back(entry);
        else
            body += "# directory entry " + std::to_string(cell + 1) + " lists page " +
                    std::to_string(entry.pageNumber) + " again (record " + std::to_string(entry.recordNumber) +
                    "); only the first is used\n";
    }

    const bool titleActs = actsOnScreen(title(header));
    bool page1AtOpening = false;
    for (const DirectoryEntry& entry : pages)
        if (entry.pageNumber == 1) page1AtOpening = entry.recordNumber == kFirstPageRecord;
    so.pagesLeft = static_cast<int>(std::count_if(pages.begin(), pages.end(), [&](const DirectoryEntry& entry) {
        return entry.recordNumber > 0 && !(page1AtOpening && entry.pageNumber == 1);
    }));
    if (!page1AtOpening)
        dumpPage(so, bytes, "opening", "the page shown first (record 10)", kFirstPageRecord, titleActs);
    else
        dumpPage(so, bytes, "page 1", "page 1", kFirstPageRecord, titleActs);
    for (const DirectoryEntry& entry : pages) {
        if (page1AtOpening && entry.pageNumber == 1) continue;
        std::string heading = "page " + std::to_string(entry.pageNumber);
        if (entry.recordNumber <= 0) {
            body += "\n" + heading + " at " + std::to_string(entry.recordNumber) + "\n";
            continue;
        }
        --so.pagesLeft;
        dumpPage(so, bytes, heading, heading, entry.recordNumber, titleActs);
    }
    dump.warnings = std::move(so.warnings);
    if (!so.error.empty()) {
        dump.warnings.clear();
        dump.error = std::move(so.error);
        return dump;
    }

    // The parser decides what an author may write; whatever it refuses in this text needs the
    // faithful switch. Text that parses cleanly needs no second look.
    if (parseSubjectSource(head + body).ok()) {
        dump.text = head + body;
        return dump;
    }
    head += "# This file holds things an author would not write; 'faithful' lets them through.\nfaithful\n";
    dump.text = head + body;
    ParsedSource check = parseSubjectSource(dump.text);
    for (const SourceDiagnostic& d : check.diagnostics)
        if (d.severity == Severity::Error)
            dump.warnings.push_back("line " + std::to_string(d.line) +
                                    " of the dump does not build again: " + d.message);
    return dump;
}

}  // namespace quorin
