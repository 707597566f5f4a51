// sjt new, preview and serve: the author's loop. Their entries are in the command table
// (commands.cpp); the work is in src/authoring (starter, preview, source watch) and src/serve.
#include <iostream>
#include <memory>
#include <optional>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "files/output_file.h"
#include "authoring/preview.h"
#include "files/shown_name.h"
#include "authoring/starter.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"
#ifdef QUORIN_HAVE_SERVE
#include "serve/serve.h"
#endif

namespace sjt {

// Gets the path from the operand once and uses that same path for the file, for the text inside it
// and for the command suggested to the author, so the three agree. The parser has already refused
// a line without NAME, so front() has an element.
int newCommand(const ParsedCommand& command) {
    const std::string path = quorin::starterSourcePath(command.operands.front());
    const quorin::Status written = quorin::writeNewFile(path, quorin::starterSource(path));
    if (!written.ok) {
        reportError(written.error);
        return kFailed;
    }
    std::cout << "wrote " << quorin::shownName(path) << "; see it with: sjt preview " << quorin::commandWord(path) << "\n";
    return kOk;
}

int previewCommand(const ParsedCommand& command) {
    // Starts at 1 so that an empty value can only mean a --page that wholeNumber refused: --page 0
    // or --page 2x ends with the usage status before any preview has begun. The upper bound of
    // 32767 is what lets the cast to int16_t below keep the number.
    std::optional<int> page = 1;
    if (command.has("page")) page = wholeNumber(command.value("page"), 1, 32767);
    if (!page) return usageError(command, "--page takes a page number from 1 to 32767");
    quorin::PreviewSource preview;
    if (const quorin::Status begun = quorin::beginPreview(preview, command.operands.front()); !begun.ok) {
        reportError(begun.error);
        return kFailed;
    }
    auto state = std::make_unique<quorin::ViewerState>();
    // The result that stands when the console cannot be opened. That case still runs on to
    // endPreview, which must follow each preview that began.
    quorin::RunResult result{quorin::RunEnd::NoTerminal, kFailed, 0};
    if (quorin::openConsole(state->console, true))
        result = quorin::runPreview(preview, state, static_cast<std::int16_t>(*page));
    // The temporary folder goes before a signal that ended the run is raised again.
    quorin::endPreview(preview);
    return quorin::finishRun(result, "sjt preview");
}

int serveCommand(const ParsedCommand& command) {
    // 0 stands for no --port given and cannot be typed, since the range starts at 1. The check
    // comes before the build switch, so a bad port is a usage error in a build without the server
    // too.
    std::optional<int> port = 0;
    if (command.has("port")) port = wholeNumber(command.value("port"), 1, 65535);
    if (!port) return usageError(command, "--port takes a port number from 1 to 65535");
#ifdef QUORIN_HAVE_SERVE
    quorin::ServeOptions options;
    options.path = command.operands.front();
    if (command.has("bind")) options.address = command.value("bind");
    options.port = *port;
    options.open = command.has("open");
    return quorin::runServe(options);
#else
    reportError("this sjt was built without libmicrohttpd, which serve needs: apt-get install libmicrohttpd-dev, "
                "then build it again");
    return kFailed;
#endif
}

}  // namespace sjt
