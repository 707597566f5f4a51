// sjt html NAME.SJT -o DIR: the command line of the web site export (src/publish/html_site).
#include <iostream>
#include <string>
#include <vector>

#include "publish/html_site.h"

namespace {

const char* const kHtmlHelp =
    "usage: sjt html NAME.SJT -o DIR\n"
    "\n"
    "Writes the subject as a static web site: DIR/index.html is the opening page as\n"
    "Quorin shows it on opening, DIR/pageN.html each page of the directory, with one\n"
    "stylesheet and one script. Links are relative, so the folder works from a disk\n"
    "(file://) and from any web host. With script, a page answers keys as the viewer\n"
    "does (choices, Enter, F1-F4, the notices); without, its choices are links.\n"
    "DIR must be new, empty or an earlier export, which is replaced whole; nothing is\n"
    "left half-written.\n";

}  // namespace

int htmlCommand(const std::vector<std::string>& args) {
    std::string subject;
    std::string folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return std::cout << kHtmlHelp, 0;
        std::string problem;
        if (arg == "-o") {
            if (i + 1 == args.size()) problem = "-o needs a folder name";
            else folder = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            problem = "unknown option " + arg;
        } else if (subject.empty()) {
            subject = arg;
        } else {
            problem = "one file at a time: unexpected " + arg;
        }
        if (!problem.empty()) return std::cerr << "sjt: " << problem << "\n" << kHtmlHelp, 2;
    }
    if (subject.empty()) return std::cerr << "sjt: html needs a subject file\n" << kHtmlHelp, 2;
    if (folder.empty()) return std::cerr << "sjt: html needs -o DIR\n" << kHtmlHelp, 2;
    const quorin::HtmlExportResult result = quorin::exportHtmlSite(subject, folder);
    if (!result.warning.empty()) std::cerr << result.warning << "\n";
    if (!result.error.empty()) return std::cerr << "sjt: " << result.error << "\n", 1;
    return 0;
}
