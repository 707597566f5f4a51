// sjt preview: the viewer itself on a subject source, built into a temporary folder and shown from a
// given page; each time the source is saved it is built again and the screen redrawn on the page it
// showed (page 1 if that page is gone). While the source has errors, the first of them and their
// count stand on the bottom rows over the last good screen, until a save mends them; F10 quits.
//
// The viewer's own code does the showing: the program driver's runs on one console, whose key wait
// also wakes when the watch on the source is readable (Terminal::watchFd).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "authoring/source_watch.h"
#include "files/temporaries.h"

namespace quorin {

struct Console;
struct ViewerState;

struct PreviewSource {
    std::string sourcePath;
    std::string folder;       // the temporary folder the subject is built into
    Temporary work;           // that folder, which a signal removes
    std::string subjectName;  // of the file built there, and the name the header row shows
    SourceWatch watch;
};

// Reads the source once (a name mistyped is an error now, not an empty preview), makes the
// temporary folder and watches the source. False with `error` naming the file and the reason.
[[nodiscard]] Status beginPreview(PreviewSource& preview, const std::string& sourcePath);
// The watch closed and the temporary folder removed.
void endPreview(PreviewSource& preview);

// The preview on `state`'s console, opened already (headless in tests): builds, shows, and builds
// again at each change, until F10 or a stop. `state` is renewed for each build (the console and the
// history carried over). How the run ended; never RunEnd::Watched.
RunResult runPreview(PreviewSource& preview, std::unique_ptr<ViewerState>& state, std::int16_t startPage);

// The source built into the preview's folder: no lines when it built, else its errors as sjt build
// prints them (FILE:LINE:COLUMN: error: ...), or the one line saying why it could not be read or
// written.
std::vector<std::string> buildPreview(const PreviewSource& preview);

// The first error on row 24 and how many there are on row 25, bright white on red over columns 1 to
// 79, the rest of the screen left as it is.
void showBuildErrors(Console& console, const std::vector<std::string>& errors);

// The header row's name for a source: its base name without .sjs when the subject prompt could take
// that (at most 8 letters, digits, '_' or '-'), else PREVIEW.
std::string previewSubjectName(const std::string& sourcePath);

}  // namespace quorin
