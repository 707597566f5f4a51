#include "publish/page_screens.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "app/program_driver.h"
#include "app/title_screen.h"
#include "files/input_file.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/fault.h"
#include "files/shown_name.h"
#include "subject/host_files.h"
#include "subject/page_directory.h"
#include "viewer/navigator.h"

namespace quorin {

namespace {

// Record 10 must begin inside the file: a shorter one holds no page at all.
constexpr std::size_t kSmallestSubjectBytes = std::size_t{kRecordSize} * (kFirstPageRecord - 1) + 1;

// The input as read once, as every sjt command reads a subject file (files/input_file.h), within the
// bound of what the format addresses, pipes and devices included. The viewer's own reader then reads
// a private copy through a descriptor, 256 bytes at a time, so every page is drawn from the same
// bytes even if the file changes meanwhile.
Status openInput(const std::string& path, const InputFile& input, int& fd) {
    if (!input.status.ok) return input.status;
    if (input.bytes.size() < kSmallestSubjectBytes)
        return failed(shownName(path) + " is not a subject file: " + std::to_string(input.bytes.size()) +
                      " bytes end before its first page (record 10)");
    fd = ::memfd_create("sjt-subject", MFD_CLOEXEC);
    std::string_view rest = input.bytes;
    while (fd >= 0 && !rest.empty()) {
        const ssize_t put = ::write(fd, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            ::close(fd);
            fd = -1;
            errno = error;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    if (fd < 0) return systemFailed("cannot read " + shownName(path), errno);
    return {};
}

// The header shows the name's bytes as code page 437 glyphs, but the console acts on some control
// bytes (a newline moves on a row, a form feed clears the screen): those are written out as \xHH, the
// way messages show them, and the name is cut after whole characters and escapes.
std::string nameFromPath(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && equalIgnoringCase(std::string_view(name).substr(name.size() - 4), ".SJT"))
        name.resize(name.size() - 4);
    std::string shown;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const std::string piece = byte < 0x20 || byte == 0x7F ? shownName(std::string(1, c)) : std::string(1, c);
        if (shown.size() + piece.size() > kLongestSubjectName) break;
        shown += piece;
    }
    return shown;
}

// A page whose first record cannot be read must not keep the menu of the page before it.
void forgetMenu(ViewerState& state) {
    state.choices = {};
    state.defaultPage = 0;
    state.previousMenuPage = 0;
    state.responseRow = 0;
    state.responseColumn = 0;
}

// Draws the page on a copy of the viewer and runs the response loop over `keys` until they run out
// (the loop then waits for a key, which ends the headless run) or the viewer stops.
PageScreen runPage(const PublishedSubject& subject, std::size_t index, const std::vector<std::string>& keys) {
    const PageRef& ref = subject.pages.at(index);
    ViewerState state = ref.opening ? subject.beforeOpening : subject.afterOpening;
    state.console.keys.assign(keys.begin(), keys.end());
    const int beepsBefore = state.console.beepCount;

    PageScreen result;
    result.page = ref;
    try {
        if (ref.opening) {
            showOpening(state);
        } else {
            // As F4 and its number reach the page from the opening (the directory holds every page).
            forgetMenu(state);
            state.currentPage = ref.number;
            goToCurrentPage(state);
        }
        runResponseLoop(state);
        // F10: the viewer clears the screen as it ends.
        clearScreen(state.console);
    } catch (const ProgramStop& stop) {
        if (stop.kind != StopKind::ScriptEnded) {
            result.stopped = true;
            result.stopNotice = stop.notice;
            if (stop.kind == StopKind::Fault || stop.kind == StopKind::Halt)
                writeStopNotice(state.console, stop.notice);
        }
    }
    result.screen = state.console.screen;
    result.attribute = state.console.attribute;
    result.menu = menuOf(state);
    result.beeps = state.console.beepCount - beepsBefore;
    return result;
}

}  // namespace

PublishedSubject::~PublishedSubject() {
    // Both states share the one descriptor.
    if (beforeOpening.subjectFile.fd >= 0) ::close(beforeOpening.subjectFile.fd);
}

Status openPublished(const std::string& path, const PublishOptions& options, PublishedSubject& subject) {
    return openPublishedInput(path, readSubjectInput(path), options, subject);
}

Status openPublishedInput(const std::string& path, InputFile input, const PublishOptions& options,
                          PublishedSubject& subject) {
    int fd = -1;
    subject.inputWarning.clear();
    if (Status opened = openInput(path, input, fd); !opened.ok) return opened;
    subject.inputWarning = input.warning;
    subject.bytes = std::move(input.bytes);

    subject.path = path;
    subject.subjectName = options.subjectName.empty() ? nameFromPath(path) : options.subjectName;

    ViewerState& before = subject.beforeOpening;
    if (before.subjectFile.fd >= 0) ::close(before.subjectFile.fd);
    before = ViewerState{};
    (void)openConsole(before.console, false);  // headless: cannot fail
    before.console.toneMilliseconds = 0;       // a bell in the text must not slow an export down
    prepareConsole(before.console);
    before.subjectName = subject.subjectName;
    before.subjectFile.fd = fd;
    // Every page is drawn on a copy of these states; the copies share one book of the file's chains,
    // so pages that share a long chain walk it once between them.
    before.pageText.book = std::make_shared<PageTextBook>();

    subject.afterOpening = before;
    ViewerState& after = subject.afterOpening;
    try {
        showOpening(after);
    } catch (const ProgramStop& stop) {
        // A fault on the opening page is that page's to report (pageScreen); the directory is read
        // before the page is drawn, so the other pages can still be listed. Only a file that cannot
        // even give its header and directory is no subject to publish.
        if (stop.notice == faultText(Fault::DiskMediaError) || stop.notice == faultText(Fault::DiskNotReady)) {
            if (after.currentRecord < kFirstPageRecord) return failed("cannot read " + shownName(path) + ": " + stop.notice);
        }
    }
    subject.title = after.subjectTitle;

    subject.pages.clear();
    subject.pages.push_back({1, kFirstPageRecord, true});
    std::set<std::int16_t> listed;
    for (const auto& record : after.directory.cells)
        for (const DirectoryEntry& entry : record)
            if (entry.pageNumber != 0 && listed.insert(entry.pageNumber).second)
                subject.pages.push_back({entry.pageNumber, entry.recordNumber, false});
    return {};
}

PageScreen pageScreen(const PublishedSubject& subject, std::size_t index) { return runPage(subject, index, {}); }

PageScreen screenAfterKeys(const PublishedSubject& subject, std::size_t index,
                           const std::vector<std::string>& keys) {
    return runPage(subject, index, keys);
}

bool isOpeningAgain(const PublishedSubject& subject, std::size_t index) {
    const PageRef& ref = subject.pages.at(index);
    return !ref.opening && ref.number == 1 && ref.firstRecord == kFirstPageRecord;
}

long pageIndex(const PublishedSubject& subject, std::int16_t number) {
    for (std::size_t i = 0; i < subject.pages.size(); ++i)
        if (!subject.pages[i].opening && subject.pages[i].number == number) return static_cast<long>(i);
    return -1;
}

std::string firstTextRow(const Screen& screen) {
    constexpr int kFirstTextRow = 3;
    for (int row = kFirstTextRow; row < kFirstTextRow + kTextRows; ++row) {
        std::string text = rowText(screen, row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) return text;
    }
    return "";
}

}  // namespace quorin
