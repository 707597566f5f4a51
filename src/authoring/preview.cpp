#include "authoring/preview.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/subject_file_name.h"
#include "app/viewer_state.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "authoring/source_build.h"
#include "authoring/subject_source.h"
#include "console/console.h"
#include "console/cp437.h"
#include "subject/subject_file.h"

namespace quorin {

namespace {

constexpr int kErrorRow = 24;
constexpr int kCountRow = 25;
constexpr int kWidth = kColumns - 1;  // column 80 of the bottom rows is never written: it would scroll
constexpr int kBrightWhite = 15;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
const std::string kGeneralName = "PREVIEW";

// UTF-8 (file names, quoted source text) as code page 437 for the screen: a character it lacks, or
// one that would act on the screen, shows as '?'.
std::string screenText(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        char32_t codepoint = 0;
        std::size_t length = decodeUtf8Character(utf8, codepoint);
        std::optional<std::uint8_t> code;
        if (length == 0) {
            // A malformed sequence has length 0; taking one byte for it keeps the loop moving, and
            // the unset code turns that byte into '?'.
            length = 1;
        } else {
            code = cp437FromCodepoint(codepoint);
        }
        utf8.remove_prefix(length);
        out += code && !actsOnScreen(*code) && *code != 0 ? static_cast<char>(*code) : '?';
    }
    return out;
}

void writeBottomRow(Console& console, int row, std::string text) {
    // Padding wipes what a longer message left on the row, and longer text is cut at column 79.
    text.resize(kWidth, ' ');
    moveCursor(console, row, 1);
    writeText(console, text);
}

// The page the history shows last: the one on screen when the run ended.
std::int16_t shownPage(const ViewerState& state) {
    const HistoryRing& history = state.history;
    return history.position > 0 ? history.slots[history.position - 1] : std::int16_t{1};
}

// A fresh state for the next build, on the same console and with the same history; the page shown
// again takes its own slot rather than a new one, as if it had never gone.
void renewState(std::unique_ptr<ViewerState>& state, const PreviewSource& preview) {
    auto fresh = std::make_unique<ViewerState>();
    fresh->console = std::move(state->console);
    fresh->history = state->history;
    HistoryRing& history = fresh->history;
    // position is one past the slot shown, so stepping back makes the next page shown reuse it: 3
    // becomes 2, and slots[2] is filled again. 1 wraps to kHistorySlots, since 0 would mean an
    // empty history.
    if (history.position > 0)
        history.position = static_cast<std::int16_t>(history.position == 1 ? kHistorySlots : history.position - 1);
    fresh->workingFolder = preview.folder;
    fresh->subjectName = preview.subjectName;
    state = std::move(fresh);
}

}  // namespace

std::string previewSubjectName(const std::string& sourcePath) {
    std::string stem = std::filesystem::path(sourcePath).filename().string();
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".sjs") stem.resize(stem.size() - 4);
    const std::string fileName = subjectFileName(stem);
    // "plants.sjs" gives "plants", while "ninechars.sjs" leaves nine letters and falls back to
    // PREVIEW.
    if (stem.empty() || stem.size() > 8 || !adviseSubjectFileName(fileName).problems.empty()) return kGeneralName;
    return stem;
}

Status beginPreview(PreviewSource& preview, const std::string& sourcePath) {
    const InputFile first = readSourceInput(sourcePath);
    if (!first.status.ok) return first.status;
    preview.sourcePath = sourcePath;
    preview.subjectName = previewSubjectName(sourcePath);
    if (Status made = makeWorkFolder("sjt-preview", preview.work); !made.ok) return made;
    preview.folder = preview.work.path;
    if (Status watched = openSourceWatch(preview.watch, sourcePath); !watched.ok) {
        endPreview(preview);
        return watched;
    }
    return {};
}

void endPreview(PreviewSource& preview) {
    closeSourceWatch(preview.watch);
    removeTemporary(preview.work);
    preview.folder.clear();
}

std::vector<std::string> buildPreview(const PreviewSource& preview) {
    const InputFile input = readSourceInput(preview.sourcePath);
    if (!input.status.ok) return {"sjt: " + input.status.error};
    return buildSourceInto(preview.sourcePath, input.bytes, preview.folder + "/" + subjectFileName(preview.subjectName)).errors;
}

void showBuildErrors(Console& console, const std::vector<std::string>& errors) {
    setCursor(console, false);
    setColour(console, kBrightWhite, kRed);
    writeBottomRow(console, kErrorRow, screenText(errors.empty() ? "" : errors.front()));
    const std::string count = errors.size() == 1 ? "1 error" : std::to_string(errors.size()) + " errors";
    writeBottomRow(console, kCountRow,
                   "sjt preview: " + count + "; save the mended source to see the page. F10 quits.");
    setColour(console, kLightGrey, kBlack);
}

RunResult runPreview(PreviewSource& preview, std::unique_ptr<ViewerState>& state, std::int16_t startPage) {
    prepareConsole(state->console);
    std::int16_t page = startPage;
    for (;;) {
        const std::vector<std::string> errors = buildPreview(preview);
        // Set before renewState moves the console into the new state, so that either wait below
        // can wake on a save.
        state->console.terminal.watchFd = preview.watch.fd;
        RunResult result;
        if (errors.empty()) {
            renewState(state, preview);
            result = browseSubjectAt(*state, page);
        } else {
            // The last good screen stays, under the errors, until a save mends them.
            showBuildErrors(state->console, errors);
            result = waitForQuitOrChange(*state);
        }
        if (result.end != RunEnd::Watched) return result;
        // After a failed build page keeps its value, so the mended source opens where the last
        // good one stood.
        if (errors.empty()) page = shownPage(*state);
        // Emptied before the next build reads the source: events left queued would end the next
        // wait at once, while a save made during that build queues anew and brings another turn.
        takeSourceChanges(preview.watch);
    }
}

}  // namespace quorin
