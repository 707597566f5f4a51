#include "sjt/author_commands.h"

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "authoring/output_file.h"
#include "authoring/preview.h"
#include "authoring/starter.h"
#include "sjt/command_line.h"
#ifdef QUORIN_HAVE_SERVE
#include "serve/serve.h"
#endif

namespace sjt {

namespace {

const char* const kNewHelp =
    "usage: sjt new NAME\n"
    "\n"
    "Writes NAME.sjs (NAME itself when it ends in .sjs): a starter subject source\n"
    "with a menu page, two pages it leads to and a comment on each statement. It\n"
    "builds and checks clean; change it and watch it with sjt preview or sjt serve.\n"
    "An existing file is never replaced.\n";

const char* const kPreviewHelp =
    "usage: sjt preview SOURCE.sjs [--page N]\n"
    "\n"
    "Shows the subject SOURCE.sjs makes in this terminal, as Quorin shows it, from\n"
    "page N (default 1), and builds it again each time SOURCE.sjs is saved: the\n"
    "screen is redrawn on the same page, or on page 1 if that page is gone. While\n"
    "the source has errors, the first and their count stand on the bottom rows until\n"
    "a save mends them. The keys are Quorin's; F10 quits. Nothing is written beside\n"
    "the source: the subject is built in a temporary folder, removed at the end.\n";

const char* const kServeHelp =
    "usage: sjt serve PATH [--port N] [--bind ADDRESS] [--open]\n"
    "\n"
    "Builds PATH (a source, a subject file, or a folder of them) into a temporary web\n"
    "site, as sjt html writes it, and serves it at http://127.0.0.1:PORT/, printed on\n"
    "stdout: PORT is N, or a free one. Each time a file of it is saved it is built\n"
    "again and every open page loads again on the page it showed. A source with\n"
    "errors keeps the last good site; its errors show on the pages and on stderr.\n"
    "--bind ADDRESS listens there instead (0.0.0.0: every network of the machine);\n"
    "--open starts the desktop's browser on the site. Only the site is served (GET\n"
    "and HEAD); Ctrl-C stops it and removes every temporary file.\n";

struct AuthorArguments {
    std::string operand;
    std::optional<std::int16_t> page;
    std::optional<int> port;
    std::string address;
    bool open = false;
    bool help = false;
    std::string problem;
};

// Which options a command takes, beside --help.
struct AllowedOptions {
    bool page = false;
    bool serving = false;  // --port, --bind, --open
};

int usage(const std::string& problem, const char* help) {
    std::cerr << "sjt: " << problem << "\n" << help;
    return kUsage;
}

std::optional<std::int16_t> pageNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<int> portNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
    return value;
}

AuthorArguments parse(const std::vector<std::string>& args, AllowedOptions allowed) {
    AuthorArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = (arg == "--page" && allowed.page) || ((arg == "--port" || arg == "--bind") && allowed.serving);
        if (takesValue && i + 1 == args.size()) return parsed.problem = arg + " needs a value", parsed;
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--page" && allowed.page) {
            parsed.page = pageNumber(args[++i]);
            if (!parsed.page) return parsed.problem = "--page takes a page number from 1 to 32767", parsed;
        } else if (arg == "--port" && allowed.serving) {
            parsed.port = portNumber(args[++i]);
            if (!parsed.port) return parsed.problem = "--port takes a port number from 1 to 65535", parsed;
        } else if (arg == "--bind" && allowed.serving) {
            parsed.address = args[++i];
        } else if (arg == "--open" && allowed.serving) {
            parsed.open = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return parsed.problem = "unknown option " + arg, parsed;
        } else if (parsed.operand.empty()) {
            parsed.operand = arg;
        } else {
            return parsed.problem = "one file at a time: unexpected " + arg, parsed;
        }
    }
    return parsed;
}

}  // namespace

int newCommand(const std::vector<std::string>& args) {
    const AuthorArguments a = parse(args, {});
    if (a.help) return std::cout << kNewHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kNewHelp);
    if (a.operand.empty()) return usage("new needs a name", kNewHelp);
    const std::string path = quorin::starterSourcePath(a.operand);
    const quorin::OutputStatus written = quorin::writeNewFile(path, quorin::starterSource(path));
    if (!written.ok) return std::cerr << "sjt: " << written.error << "\n", kFailed;
    std::cout << "sjt: wrote " << path << "; see it with: sjt preview " << path << "\n";
    return kOk;
}

int previewCommand(const std::vector<std::string>& args) {
    const AuthorArguments a = parse(args, {.page = true});
    if (a.help) return std::cout << kPreviewHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kPreviewHelp);
    if (a.operand.empty()) return usage("preview needs a subject source", kPreviewHelp);
    quorin::PreviewSource preview;
    std::string error;
    if (!quorin::beginPreview(preview, a.operand, error)) return std::cerr << "sjt: " << error << "\n", kFailed;
    auto state = std::make_unique<quorin::ViewerState>();
    quorin::RunResult result{quorin::RunEnd::NoTerminal, kFailed, 0};
    if (quorin::openConsole(state->console, true)) result = quorin::runPreview(preview, state, a.page.value_or(1));
    // The temporary folder goes before a signal that ended the run is raised again.
    quorin::endPreview(preview);
    return quorin::finishRun(result, "sjt preview");
}

int serveCommand(const std::vector<std::string>& args) {
    const AuthorArguments a = parse(args, {.serving = true});
    if (a.help) return std::cout << kServeHelp, kOk;
    if (!a.problem.empty()) return usage(a.problem, kServeHelp);
    if (a.operand.empty()) return usage("serve needs a source, a subject file or a folder", kServeHelp);
#ifdef QUORIN_HAVE_SERVE
    quorin::ServeOptions options;
    options.path = a.operand;
    if (!a.address.empty()) options.address = a.address;
    options.port = a.port.value_or(0);
    options.open = a.open;
    return quorin::runServe(options);
#else
    std::cerr << "sjt: this sjt was built without cpp-httplib, which serve needs: apt-get install "
                 "libcpp-httplib-dev, then build again\n";
    return kFailed;
#endif
}

}  // namespace sjt
