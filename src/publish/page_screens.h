// What every published form of a subject (text, search, map, pictures, web pages) starts from: the
// screens the viewer itself draws, page by page. Nothing here knows the file format beyond what the
// viewer's own code reads; each screen comes from running the viewer headless on the file.
//
// Usage:
//   PublishedSubject subject;
//   if (const Status opened = openPublished(path, {}, subject); !opened.ok) { ...report opened.error... }
//   for (std::size_t i = 0; i < subject.pages.size(); ++i) {
//       if (isOpeningAgain(subject, i)) continue;      // page 1 at record 10 is the opening itself
//       PageScreen page = pageScreen(subject, i);
//       ... page.screen (25x80 cells), page.menu, page.stopped / page.stopNotice ...
//   }
//
// Pages. `subject.pages[0]` is the opening: record 10 shown as page 1, exactly as the viewer shows it
// when the subject opens. Then one entry per page number of the directory, in directory order (record
// 2 entry 1 first); a number listed twice keeps its first entry, as the viewer's lookup does, and page
// number 0 (an empty entry) is never a page. A directory page 1 that starts at record 10 draws the same
// screen as the opening; isOpeningAgain tells the exports that want each screen once.
//
// Screens. A page's screen is the viewer's after reaching that page from the opening with F4 and its
// number, once it has drawn the page and its answer prompt (the dots at the page's own response
// position, or the standard prompt at the end of row 24) and waits for a key: cursor included. Reaching
// it "from the opening" matters only for a page that starts in records 1 to 9, whose text depends on
// the link the previous page left (here always the opening's).
//
// Faults. A page the viewer cannot draw (a row above the screen, a link into record 0, a response
// position off the screen) ends the viewer with a fault notice. Such a page comes back with `stopped`
// set, `stopNotice` the fault's text ("Illegal function call", "Bad record number", ...) and `screen`
// the screen the viewer leaves behind: what it drew up to the fault and the notice on the next row.
// When the opening itself faults, the viewer never gets to any other page; those are still given,
// each drawn from where the opening stopped, so an archive holds every page the file has.
//
// Notices. The texts the response loop shows are in viewer/navigator.h (kInvalidResponseNotice,
// kNoDestinationNotice, pageNotFoundNotice); how the message line draws one (centred on row 25,
// blinking, with its suffix) is screenAfterKeys on a key that provokes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "files/input_file.h"
#include "files/status.h"
#include "console/screen.h"
#include "viewer/page_view.h"

namespace quorin {

struct PublishOptions {
    // The subject name the header shows. Empty: the file's name without its folder and without a
    // final ".SJT" (any case), its control bytes written out as \xHH, cut to 8 bytes (the longest name
    // the viewer's prompt takes) after a whole character or escape.
    std::string subjectName;
};

struct PageRef {
    std::int16_t number = 1;       // as the header shows it
    std::int16_t firstRecord = 0;  // the record the page begins at (10 for the opening)
    bool opening = false;          // pages[0] only
};

// A page's menu as the viewer holds it once the page is shown (all zero when the page's first record
// could not be read).
struct PageMenu {
    ChoiceTable choices{};          // in file order; key 0 or target 0 or less is no usable choice
    std::int16_t defaultPage = 0;   // 0 or less: none
    std::int16_t previousMenuPage = 0;  // 0 or less: page 1
    std::int16_t responseRow = 0;   // 0: the standard prompt at row 24, column 74
    std::int16_t responseColumn = 0;
};

// The menu of the page the viewer shows now.
inline PageMenu menuOf(const ViewerState& state) {
    return {state.choices, state.defaultPage, state.previousMenuPage, state.responseRow, state.responseColumn};
}

struct PageScreen {
    PageRef page;
    Screen screen;
    TextAttribute attribute;  // the colour in force: what the answer field's typing is drawn in
    PageMenu menu;
    bool stopped = false;    // the viewer ends on this page
    std::string stopNotice;  // the fault text when stopped
    int beeps = 0;           // bells rung while drawing it (text byte 7)
};

struct PublishedSubject {
    std::string path;
    std::string bytes;        // the file as read: every page, its search and its fingerprint come from these
    std::string subjectName;  // as the header shows it
    std::string title;        // the 40 bytes of the title, code page 437, as the header shows them
    std::string inputWarning; // "" or "PATH: warning: ..." from reading the file (it is published all the same)
    std::vector<PageRef> pages;

    // The viewer before and after the opening: the file open, the console headless. Each page is
    // drawn on a copy, so pages never disturb each other.
    ViewerState beforeOpening;
    ViewerState afterOpening;

    PublishedSubject() = default;
    PublishedSubject(const PublishedSubject&) = delete;
    PublishedSubject& operator=(const PublishedSubject&) = delete;
    ~PublishedSubject();
};

// Opens the subject file at `path` (any name, any folder, a pipe or a device too) and lists its pages.
// It is read as every command reads a subject file (files/input_file.h): up to the most the format
// addresses, a longer one with `inputWarning` set. When it cannot be published, the reason, naming the
// file: "cannot read PATH: reason" for a file that is missing, unreadable or
// a folder, "PATH is not a subject file: reason" for one too short to hold a header, a directory and
// the first page (fewer than 10 records).
[[nodiscard]] Status openPublished(const std::string& path, const PublishOptions& options, PublishedSubject& subject);
// The same for a file already read (`input`, from readSubjectInput): nothing is read again.
[[nodiscard]] Status openPublishedInput(const std::string& path, InputFile input, const PublishOptions& options,
                                        PublishedSubject& subject);

// The screen of pages[index] as described above.
PageScreen pageScreen(const PublishedSubject& subject, std::size_t index);

// True for a directory page 1 that begins at record 10: its screen is the opening's.
bool isOpeningAgain(const PublishedSubject& subject, std::size_t index);

// The index in `pages` of the page a lookup of `number` finds (never the opening, which no lookup
// reaches); -1 when the directory does not hold it.
long pageIndex(const PublishedSubject& subject, std::int16_t number);

// The screen after the viewer, waiting on pages[index], has taken `keys` (key texts as in
// console/keys.h: "3", kEnter, functionKey(4) ...) and waits for the next one, or after it stopped.
// This is how a notice looks ("x" then Enter on a page without that choice), an echo, a page
// reached by a choice. `stopped` and `stopNotice` as for pageScreen; `menu` is the page then shown.
PageScreen screenAfterKeys(const PublishedSubject& subject, std::size_t index,
                           const std::vector<std::string>& keys);

// The first row of the page's text (screen rows 3 to 22) that holds anything but blanks, as UTF-8
// without its trailing blanks; "" when every text row is blank.
std::string firstTextRow(const Screen& screen);

}  // namespace quorin
