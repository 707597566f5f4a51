// sjt html PATH... -o DIR: the command line of the web site export, one subject (src/publish/html_site)
// or a whole archive (src/publish/collection_site).
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "publish/collection_site.h"
#include "publish/html_site.h"

namespace {

const char* const kHtmlHelp =
    "usage: sjt html NAME.SJT -o DIR\n"
    "       sjt html PATH... -o DIR [-j N] [-q] [--shard K/N]\n"
    "       sjt html --join SHARE... -o DIR\n"
    "\n"
    "Writes the subject as a static web site: DIR/index.html is the opening page as\n"
    "Quorin shows it on opening, DIR/pageN.html each page of the directory, with one\n"
    "stylesheet and one script. Links are relative, so the folder works from a disk\n"
    "(file://) and from any web host. With script, a page answers keys as the viewer\n"
    "does (choices, Enter, F1-F4, the notices); without, its choices are links.\n"
    "index.html holds a search of every page's text.\n"
    "\n"
    "Given several files or a folder (read through for its NAME.SJT files), writes\n"
    "one site for the archive: DIR/index.html lists each folder's subjects with their\n"
    "titles and pages and searches them all; each subject's site is in\n"
    "DIR/subjects/ under its own file's path, and links back. A file that is not a\n"
    "subject is named on stderr and left out (status 1). Over an earlier site, only\n"
    "the subjects whose files changed are exported again.\n"
    "  -j N         export N subjects at once (default: one per processor)\n"
    "  -q           no counter of subjects on stderr (there is none off a terminal)\n"
    "  --shard K/N  export only the Kth of N shares of the subjects, into DIR; a run\n"
    "               with --join over all N shares then makes the site\n"
    "\n"
    "DIR must be new, empty or an earlier export, which is replaced whole; nothing is\n"
    "left half-written.\n";

int usage(const std::string& problem) {
    std::cerr << "sjt: " << problem << "\n" << kHtmlHelp;
    return 2;
}

bool positive(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

int htmlCommand(const std::vector<std::string>& args) {
    quorin::CollectionOptions options;
    bool quiet = false;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool last = i + 1 == args.size();
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            options.paths.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            return std::cout << kHtmlHelp, 0;
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-o") {
            if (last) return usage("-o needs a folder name");
            options.folder = args[++i];
        } else if (arg == "-j") {
            if (last || !positive(args[i + 1], options.jobs)) return usage("-j takes a number of subjects, 1 or more");
            ++i;
        } else if (arg == "-q") {
            quiet = true;
        } else if (arg == "--join") {
            options.join = true;
        } else if (arg == "--shard") {
            const std::string share = last ? "" : args[++i];
            const std::size_t slash = share.find('/');
            if (slash == std::string::npos || !positive(std::string_view(share).substr(0, slash), options.shard) ||
                !positive(std::string_view(share).substr(slash + 1), options.shards) || options.shard > options.shards)
                return usage("--shard takes K/N, share K of N (1 <= K <= N)");
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (options.paths.empty()) return usage(options.join ? "--join needs the share folders" : "html needs a subject file or folder");
    if (options.folder.empty()) return usage("html needs -o DIR");
    if (options.join && options.shards > 0) return usage("--join makes the site from all the shares: no --shard with it");

    std::error_code ignored;
    const bool lone = options.paths.size() == 1 && !options.join && options.shards == 0 &&
                      !std::filesystem::is_directory(options.paths.front(), ignored);
    if (lone) {
        const quorin::HtmlExportResult result = quorin::exportHtmlSite(options.paths.front(), options.folder);
        if (!result.error.empty()) return std::cerr << "sjt: " << result.error << "\n", 1;
        return 0;
    }
    if (!quiet && ::isatty(STDERR_FILENO)) options.progress = stderr;
    const quorin::CollectionResult result = quorin::exportCollectionSite(options);
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    for (const std::string& problem : result.problems) std::cerr << "sjt: " << problem << "\n";
    if (!result.error.empty()) return std::cerr << "sjt: " << result.error << "\n", 1;
    if (options.progress)
        std::cerr << "sjt html: " << result.subjects << " subjects in " << options.folder << ", " << result.exported
                  << " exported, " << result.subjects - result.exported << " unchanged\n";
    return result.problems.empty() ? 0 : 1;
}
