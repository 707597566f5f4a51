/*
 * Turns a command line into a call of one function, with a single table giving the command names,
 * the parser's rules and the help texts. runSjt answers the words that may stand in place of a
 * command, finds the table's entry, has parseCommand check the remaining words against it, and
 * hands the filled ParsedCommand to the entry's run function. Parsed options are pointers into the
 * table, which stays unchanged while the program runs. Results go to standard output, which is
 * flushed and checked before a status of success is given; outputFailureTold is shared by those
 * checks.
 */
#include "sjt/commands.h"

#include <charconv>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>

#include "files/shown_name.h"

namespace sjt {

namespace {

// The table. Help texts are wrapped within 80 columns; the usage line above each and the list of
// options below it are made from the entry.
const std::vector<Command> kCommands = {
    {.name = "build",
     .summary = "compile a subject source into a subject file",
     .operands = {{.name = "SOURCE", .file = FileKind::Source}},
     .options = {{.name = "output", .letter = 'o', .argument = "NAME.SJT", .file = FileKind::Subject,
                  .help = "the subject file to write", .required = true},
                 {.name = "verbose", .letter = 'v', .help = "print the records and bytes written"}},
     .help = "Compiles SOURCE (UTF-8 text: a title and pages of rows, choices and settings)\n"
             "into the subject file NAME.SJT. Page 1 goes to record 10, the other pages follow\n"
             "in source order. Mistakes are reported on stderr as FILE:LINE:COLUMN: error:\n"
             "..., and then nothing is written. Prints nothing on success unless -v is given.\n"
             "SOURCE '-' reads the source from standard input. A NAME.SJT the viewer could\n"
             "never open (not ending in .SJT, a name over 8 characters, characters that\n"
             "the viewer's subject prompt cannot take) is written with a warning saying why.\n",
     .run = buildCommand},
    {.name = "dump",
     .summary = "write the source form of a subject file",
     .operands = {{.name = "NAME.SJT", .file = FileKind::Subject}},
     .options = {{.name = "output", .letter = 'o', .argument = "SOURCE", .file = FileKind::Source,
                  .help = "write the source to SOURCE instead of stdout"}},
     .help = "Writes the source form of NAME.SJT to stdout (or to SOURCE). Building it again\n"
             "gives a file that Quorin shows the same way. What an odd file holds that the\n"
             "source cannot say is reported on stderr as a warning. A file whose pages draw\n"
             "more rows than a subject file's records can hold has no source that builds:\n"
             "it is refused, with status 1.\n",
     .run = dumpCommand},
    {.name = "check",
     .summary = "report what would trouble a reader",
     .operands = {{.name = "NAME.SJT", .file = FileKind::Subject}},
     .help = "Reports, one line each with the page, what would trouble a reader: choices and\n"
             "default pages leading nowhere, page 1 missing or not at record 10, pages nothing\n"
             "leads to, directory entries at records 0 or below, response positions that\n"
             "cannot be placed, pages that never end, duplicate page numbers and keys.\n"
             "Exits with status 1 when it finds an error, 0 when it finds only warnings or\n"
             "nothing. Given a subject source instead, it says so (build it first).\n",
     .run = checkCommand},
    {.name = "text",
     .summary = "every page's screen as UTF-8 text",
     .operands = {{.name = "NAME.SJT", .file = FileKind::Subject}},
     .options = {{.name = "page", .argument = "N", .help = "only the page a lookup of N shows",
                  .what = "a page number"},
                 {.name = "output", .letter = 'o', .argument = "FILE", .file = FileKind::Any,
                  .help = "write FILE instead of stdout"}},
     .help = "Writes every page's screen as Quorin shows it, as UTF-8 text (code page 437 as\n"
             "its Unicode glyphs, trailing blanks left out): the opening first, then the pages\n"
             "in directory order, each introduced by a line '--- page N ---'. --page N gives\n"
             "the one page a lookup of N shows; -o FILE writes FILE instead of stdout. A page\n"
             "the viewer cannot draw is given as the viewer leaves it, its fault in its line,\n"
             "and named on stderr.\n",
     .run = textCommand},
    {.name = "list",
     .summary = "each subject's name, title, pages and faults",
     .operands = {{.name = "PATH", .file = FileKind::Subject, .count = Count::Many, .what = "a subject file or folder"}},
     .options = {{.name = "json", .help = "a JSON array of objects instead of lines"}},
     .help = "Lists the subjects of the files and folders given, folders read through for\n"
             "their NAME.SJT files: one line each with the file, the name and title Quorin\n"
             "shows, its pages and records, and how many errors and warnings 'sjt check'\n"
             "would report (which 'sjt check FILE' lists). --json writes a JSON array of\n"
             "objects (file, name, title, pages, records, faults: each with page, null for\n"
             "the title, severity and message) instead. A file that is not a subject file\n"
             "is named on stderr and skipped, and the status is then 1.\n",
     .run = listCommand},
    {.name = "find",
     .summary = "rows that match, as FILE:PAGE:ROW:text",
     .operands = {{.name = "PATTERN", .what = "a pattern", .absentWith = "regexp"},
                  {.name = "PATH", .file = FileKind::Subject, .count = Count::Many, .what = "a subject file or folder"}},
     .options = {{.name = "ignore-case", .letter = 'i', .help = "ignore the case of letters"},
                 {.name = "word-regexp", .letter = 'w', .help = "match only whole words"},
                 {.name = "line-regexp", .letter = 'x', .help = "match only whole rows"},
                 {.name = "invert-match", .letter = 'v', .help = "the rows that do not match"},
                 {.name = "count", .letter = 'c', .help = "only how many rows each file has"},
                 {.name = "files-with-matches", .letter = 'l', .help = "only the files with a row"},
                 {.name = "files-without-match", .letter = 'L', .help = "only the files without a row"},
                 {.name = "quiet", .letter = 'q', .help = "print nothing; end at the first row (status 0)"},
                 {.name = "no-messages", .letter = 's', .help = "say nothing of files that cannot be read"},
                 {.name = "max-count", .letter = 'm', .argument = "N", .help = "stop after N rows of each file",
                  .what = "a number of rows"},
                 {.name = "regexp", .letter = 'e', .argument = "PATTERN",
                  .help = "the pattern (more than one: any of them)", .what = "a pattern"},
                 {.name = "line-number", .letter = 'n', .help = "(PAGE:ROW is always shown)"},
                 {.name = "recursive", .letter = 'r', .help = "(folders are always read through)"},
                 {.name = "color", .argument = "WHEN", .help = "mark matches: never, always, or auto (a terminal)",
                  .choices = "never always auto", .attachedOnly = true}},
     .help = "Prints each screen row (1 to 25, header and key rows included) that the\n"
             "extended regular expression PATTERN (as grep -E) finds something in, as\n"
             "FILE:PAGE:ROW:text. A subject's title, which every page's header row shows, is\n"
             "matched once, as FILE:title:TITLE, and the header rows without it. A folder is\n"
             "read through for its NAME.SJT files, as grep -r reads one. The options are\n"
             "grep's and mean what they mean there: -i, -w, -x and -v choose the rows; -c, -l,\n"
             "-L and -q what is printed; -m N stops each file after N rows; -e PATTERN gives\n"
             "a pattern (the PATTERN operand is then left out; several -e: any of them); -s\n"
             "hides messages about files that cannot be read; --color (auto) marks matches\n"
             "on a terminal, as grep does; -n and -r are accepted. Options come before\n"
             "PATTERN; -- ends them.\n"
             "Matching takes time linear in the row, whatever the pattern; back-references\n"
             "(\\1) cannot be matched so and are refused, as are \\< and \\> (\\b is there).\n"
             "Open the page in Quorin with F4 and PAGE. Exits with 0 when a row (or, with -L,\n"
             "a file) was chosen, 1 when none was, 2 on an error (a bad pattern, a file that\n"
             "cannot be read), unless -q found a row.\n",
     .run = findCommand,
     .optionsFirst = true},
    {.name = "map",
     .summary = "the pages and their keys, for Graphviz",
     .operands = {{.name = "NAME.SJT", .file = FileKind::Subject}},
     .options = {{.name = "output", .letter = 'o', .argument = "FILE.dot|FILE.gv|FILE.svg", .file = FileKind::Any,
                  .help = "write FILE instead of stdout; .svg draws it"}},
     .help = "Writes the subject's pages and where their keys lead as Graphviz input: one box\n"
             "per page (its number and heading), an edge per choice labelled with its key,\n"
             "the default page dashed, the previous menu dotted; pages nothing leads to are\n"
             "shaded, pages that do not exist are red octagons, pages the viewer cannot draw\n"
             "are red. A name ending in .svg is drawn with Graphviz's dot (apt-get install\n"
             "graphviz), which is stopped after 10 seconds. Only the edge that first reaches a\n"
             "page ranks it; edges that would cost dot more are written into their page's box.\n",
     .run = mapCommand},
    {.name = "png",
     .summary = "a page as the PC showed it",
     .operands = {{.name = "NAME.SJT", .file = FileKind::Subject}},
     .options = {{.name = "page", .argument = "N", .help = "the page a lookup of N shows, not the opening",
                  .what = "a page number"},
                 {.name = "output", .letter = 'o', .argument = "FILE.png", .file = FileKind::Any,
                  .help = "the picture to write", .required = true}},
     .help = "Draws a page's 25x80 screen with the IBM PC's 8x16 font and colours (640x400\n"
             "pixels, through libansilove, the cursor not drawn): the opening page, or with\n"
             "--page N the page a lookup of N shows.\n",
     .run = pngCommand},
    {.name = "html",
     .summary = "a subject, or an archive, as a static web site",
     .operands = {{.name = "PATH", .file = FileKind::Subject, .count = Count::Many, .what = "a subject file or folder"}},
     .options = {{.name = "output", .letter = 'o', .argument = "DIR", .file = FileKind::Folder,
                  .help = "the folder to write", .required = true},
                 {.name = "jobs", .letter = 'j', .argument = "N", .help = "export N subjects at once (default: one per processor)",
                  .what = "a number of subjects"},
                 {.name = "quiet", .letter = 'q', .help = "no counter of subjects on stderr"},
                 {.name = "shard", .argument = "K/N", .help = "export only the Kth of N shares of the subjects",
                  .what = "a share K/N"},
                 {.name = "join", .help = "the PATHs are all the shares: make the site from them"},
                 {.name = "title", .argument = "TEXT", .help = "the site's title, in its pages' titles and bar",
                  .what = "a title"},
                 {.name = "base-url", .argument = "URL", .help = "where it is published: canonical links, sitemap.xml",
                  .what = "an http:// or https:// address"},
                 {.name = "lang", .argument = "CODE", .help = "the language of its pages (default: en)",
                  .what = "a language code"}},
     .help = "Writes the subject as a static web site: DIR/index.html is the opening page as\n"
             "Quorin shows it on opening, DIR/pageN.html each page of the directory,\n"
             "DIR/contents.html all of them by heading, DIR/print.html all of them on one page\n"
             "to print, DIR/404.html for addresses the site does not have, with one\n"
             "stylesheet, script and data file. Links are relative, so the folder works from\n"
             "a disk (file://) and from any web host. Each screen has its text beside it as a\n"
             "reader reads it, for screen readers, and shown instead of the grid on phones\n"
             "(or when asked). With script, a page answers keys as the viewer does (choices,\n"
             "Enter, F1-F4, the notices; F10 leaves for the contents, F9 lists the keys);\n"
             "without, its choices are links. Every page has a search of every page's text.\n"
             "--title names the site (by default its subject's title, or Subjects for an\n"
             "archive); --base-url URL adds canonical links and DIR/sitemap.xml; --lang CODE\n"
             "sets the pages' language.\n"
             "\n"
             "Given several files or a folder (read through for its NAME.SJT files), writes\n"
             "one site for the archive: DIR/index.html lists each folder's subjects with\n"
             "their titles and pages and searches them all; each subject's site is in\n"
             "DIR/subjects/ under its own file's path, and links back. A file that is not a\n"
             "subject is named on stderr and left out (status 1). Over an earlier site, only\n"
             "the subjects whose files changed are exported again. -j N exports N at once; a\n"
             "counter of subjects shows on a terminal unless -q. --shard K/N exports only the\n"
             "Kth of N shares into DIR; sjt html --join SHARE... -o DIR over all N shares\n"
             "then makes the same site as one run.\n"
             "\n"
             "DIR must be new, empty or an earlier export, which is replaced whole; nothing is\n"
             "left half-written.\n",
     .run = htmlCommand},
    {.name = "new",
     .summary = "write NAME.sjs, a starter source to change",
     .operands = {{.name = "NAME", .what = "a name"}},
     .help = "Writes NAME.sjs (NAME itself when it ends in .sjs): a starter subject source\n"
             "with a menu page, two pages it leads to and a comment on each statement. It\n"
             "builds and checks clean; change it and watch it with sjt preview or sjt serve.\n"
             "An existing file is never replaced.\n",
     .run = newCommand},
    {.name = "preview",
     .summary = "the subject in this terminal, redrawn at each save",
     .operands = {{.name = "SOURCE", .file = FileKind::Source}},
     .options = {{.name = "page", .argument = "N", .help = "the page to start on (1 when it is not there)",
                  .what = "a page number"}},
     .help = "Shows the subject SOURCE makes in this terminal, as Quorin shows it, from page\n"
             "N (default 1), and builds it again each time SOURCE is saved: the screen is\n"
             "redrawn on the same page, or on page 1 if that page is gone. While the source\n"
             "has errors, the first and their count stand on the bottom rows until a save\n"
             "mends them. The keys are Quorin's; F10 quits. Nothing is written beside the\n"
             "source: the subject is built in a temporary folder, removed at the end.\n",
     .run = previewCommand},
    {.name = "serve",
     .summary = "the web site over HTTP, reloaded at each save",
     .operands = {{.name = "PATH", .file = FileKind::Any, .what = "a source, a subject file or a folder"}},
     .options = {{.name = "port", .argument = "N", .help = "the port to listen on; a free one without it",
                  .what = "a port number"},
                 {.name = "bind", .argument = "ADDRESS", .help = "listen there, not on 127.0.0.1",
                  .what = "an address"},
                 {.name = "open", .help = "start the desktop's browser on the site"}},
     .help = "Builds PATH (a source, a subject file, or a folder of them) into a temporary web\n"
             "site, as sjt html writes it, and serves it at http://127.0.0.1:PORT/, printed on\n"
             "stdout: PORT is N, or a free one. Each time a file of it is saved it is built\n"
             "again and every open page loads again on the page it showed. A source with\n"
             "errors keeps the last good site; its errors show on the pages and on stderr.\n"
             "--bind ADDRESS listens there instead; for 0.0.0.0 or :: (every address of the\n"
             "machine) the loopback's address comes first, then each of the machine's. --open\n"
             "starts the desktop's browser (xdg-open), its words kept off the terminal, and\n"
             "says when none could be opened. Only the site is served (GET and HEAD); Ctrl-C\n"
             "stops it and removes every temporary file.\n",
     .run = serveCommand},
    {.name = "completions",
     .summary = "a shell's completion script for sjt",
     .operands = {{.name = "bash|zsh|fish", .what = "a shell: bash, zsh or fish", .choices = "bash zsh fish"}},
     .help = "Prints the script with which bash, zsh or fish completes sjt's commands, their\n"
             "options, and the files each takes (NAME.SJT, sources, folders). An installed sjt\n"
             "puts them where each shell looks; to use one by hand, for instance:\n"
             "  sjt completions bash > ~/.local/share/bash-completion/completions/sjt\n",
     .run = completionsCommand},
    {.name = "help",
     .summary = "sjt's help, or a command's",
     .operands = {{.name = "COMMAND", .file = FileKind::Command, .count = Count::Optional}},
     .help = "Prints what 'sjt --help' prints, or with COMMAND what 'sjt COMMAND --help' does.\n",
     .run = helpCommand},
};

constexpr const char* kMainIntro = "Makes and inspects Quorin subject files (NAME.SJT).\n";
constexpr const char* kMainEnd =
    "'sjt COMMAND --help' tells more about each, 'sjt --version' the version.\n"
    "The formats are described in sjt(5), sjs(5) and\n" QUORIN_FORMAT_DOCUMENT ".\n";
// Ends with its own newline, like the other texts given to printed, which adds nothing to what it
// writes.
constexpr const char* kVersion = "sjt (Quorin) " QUORIN_VERSION "\n";

// Cleared at the start of each command line, so a failed standard output is told once.
bool outputFailureTold = false;

// The shortest form an option has: "-o" for output, "--page" for page, which has no letter. The
// braces matter: std::string('-', letter) in parentheses would be the letter repeated 45 times,
// the code of '-'.
std::string dashed(const Option& option) {
    return option.letter ? std::string{'-', option.letter} : std::string("--") + option.name;
}

// How the option's argument follows its name: " FILE", "[=WHEN]", or nothing for a flag.
std::string argumentWords(const Option& option) {
    // A null argument is what marks an option as a flag, here and in the parser.
    if (!option.argument) return "";
    return option.attachedOnly ? std::string("[=") + option.argument + "]" : std::string(" ") + option.argument;
}

// Gives "-o NAME.SJT" for a required option and "[-v]" for any other. usageLine relies on the
// brackets to keep an option and its argument on one line.
std::string optionWord(const Option& option) {
    const std::string word = dashed(option) + argumentWords(option);
    return option.required ? word : "[" + word + "]";
}

// Gives "[COMMAND]" for an operand that may be left out, "PATH..." for one that may be repeated,
// and the bare name otherwise.
std::string operandWord(const Operand& operand) {
    if (operand.count == Count::Optional) return std::string("[") + operand.name + "]";
    return std::string(operand.name) + (operand.count == Count::Many ? "..." : "");
}

// Empty words are passed over, so a command without operands, or without options to show, leaves
// no doubled or leading space.
std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The command's words after its name: operands and options, in the order the parser takes them. A
// usage line too long for 80 columns gives its optional options as "[OPTION]...", as grep's does;
// the help lists them below it.
std::string synopsis(const Command& command, bool requiredOptionsOnly) {
    // Required options are gathered on their own as well, because the short form must still name
    // them when the others shrink to "[OPTION]...".
    std::vector<std::string> operands, options, required;
    for (const Operand& operand : command.operands) operands.push_back(operandWord(operand));
    for (const Option& option : command.options) {
        // The list of commands in mainHelp asks for required options only, so html shows there as
        // "PATH... -o DIR" with no hint of its seven others.
        if (option.required || !requiredOptionsOnly) options.push_back(optionWord(option));
        if (option.required) required.push_back(optionWord(option));
    }
    // Follows the parser's order: where the first operand ends the options, as in find, a usage
    // line with the options last would show a command line that is read differently.
    auto line = [&](const std::vector<std::string>& given) {
        if (command.optionsFirst) return joined({joined(given), joined(operands)});
        return joined({joined(operands), joined(given)});
    };
    const std::string whole = line(options);
    constexpr std::size_t kWidest = 80;
    // "usage: sjt " takes 11 columns, then come the name and a space, so html has 64 left for its
    // words. Its full list takes 95, so it becomes "PATH... [OPTION]... -o DIR".
    if (std::string_view("usage: sjt ").size() + std::string_view(command.name).size() + 1 + whole.size() <= kWidest)
        return whole;
    required.insert(required.begin(), "[OPTION]...");
    return line(required);
}

// Two columns: each left text padded to `column`, or alone on its line when it is longer.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows, std::size_t column) {
    // Each row is indented by two and leaves at least two blanks before the right text. With
    // column 30, a left text of 26 characters still shares its line and one of 27 stands alone.
    std::string text;
    for (const auto& [left, right] : rows) {
        text += "  " + left;
        // The test also guards the subtraction in the other branch: both sizes are unsigned, so a
        // longer left text would wrap round to a huge number of blanks.
        if (left.size() + 2 + 2 > column)
            text += "\n" + std::string(column, ' ');
        else
            text += std::string(column - 2 - left.size(), ' ');
        text += right + "\n";
    }
    return text;
}

// Words for "NAME needs ...", the entry's own first, then those of the file kind. build's SOURCE
// has no words of its own and gives "build needs a source file". An operand of kind None falls out
// of the switch and is called by its name.
std::string whatOperand(const Operand& operand) {
    if (operand.what) return operand.what;
    switch (operand.file) {
        case FileKind::Subject: return "a subject file";
        case FileKind::Source: return "a source file";
        case FileKind::Folder: return "a folder";
        case FileKind::Command: return "a command";
        case FileKind::Any: return "a file";
        case FileKind::None: break;
    }
    return operand.name;
}

// Follows the same order as whatOperand, but speaks of names, since the argument may be a file or
// folder yet to be written: "-o needs a folder name" for html.
std::string whatArgument(const Option& option) {
    if (option.what) return option.what;
    return option.file == FileKind::Folder ? "a folder name" : option.file == FileKind::None ? "a value" : "a file name";
}

// The problem with a command line, or "" when the parse is complete.
std::string parseCommand(const Command& command, const std::vector<std::string>& args, ParsedCommand& parsed,
                         bool& help) {
    // The first problem is kept and the parse goes on, so that a --help later in the line is still
    // seen; runSjt lets help win over a problem. "sjt build --bad --help" therefore prints the
    // help of build.
    std::string problem;
    auto note = [&problem](std::string text) {
        if (problem.empty()) problem = std::move(text);
    };
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand, which is how build is told to read standard input. An empty
        // word is one too.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            // For find the first operand ends the options, so in "sjt find -i abc -v" the "-v" is
            // taken as a path. For the other commands options and operands may be mixed.
            optionsEnd = optionsEnd || command.optionsFirst;
            continue;
        }
        if (arg == "--") {
            // This "--" is dropped, but a second one is kept as an operand, since the test above
            // then lets every word through.
            optionsEnd = true;
            continue;
        }
        // The argument of option `option`: `attached` when given in the same word, else the next word.
        auto take = [&](const Option& option, std::optional<std::string> attached) {
            // Moves the outer loop's own index on, so the word taken is not parsed again. It is
            // taken whatever it looks like: in "-o --help" the file name is "--help" and no help
            // is shown.
            if (!attached && i + 1 < args.size()) attached = args[++i];
            if (!attached) return note(dashed(option) + " needs " + whatArgument(option));
            // Keeps the address of the table's entry, not of a local copy. ParsedCommand looks at
            // the entry's name later, when this parse is over.
            parsed.options.emplace_back(&option, *attached);
        };
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            // Cuts the name out between the dashes and the '=': in "--page=3" the '=' is at 6, so
            // four characters from 2 on give "page". Names must match in full; "--pag" is unknown.
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const auto option = std::find_if(command.options.begin(), command.options.end(),
                                             [&name](const Option& o) { return name == o.name; });
            // Help is no entry of the table, so it is tested before the result of the search;
            // otherwise it would be told as an unknown option.
            if (name == "help") {
                help = true;
            } else if (option == command.options.end()) {
                note("unknown option " + arg.substr(0, equals));
            } else if (option->attachedOnly) {
                // Such an option never takes the next word. "--color" alone is recorded with an
                // empty value, and in "--color auto" the "auto" becomes an operand, which for find
                // is the pattern.
                parsed.options.emplace_back(&*option, equals == std::string::npos ? "" : arg.substr(equals + 1));
            } else if (option->argument) {
                // "--title=" passes on an empty text, which counts as given, while "--title"
                // passes nullopt and makes take look at the next word.
                take(*option, equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1)));
            } else if (equals != std::string::npos) {
                // A flag with a value, such as "--verbose=yes", is refused rather than having the
                // value dropped unseen.
                note("--" + name + " takes no argument");
            } else {
                // Flags are recorded with an empty value, so has finds them the same way as
                // options with an argument.
                parsed.options.emplace_back(&*option, "");
            }
            continue;
        }
        // One or more letters: "-v", "-iv", "-o FILE", "-oFILE".
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const auto option = std::find_if(command.options.begin(), command.options.end(),
                                             [&](const Option& o) { return o.letter == arg[at]; });
            if (arg[at] == 'h') {
                help = true;
            } else if (option == command.options.end()) {
                note(std::string("unknown option -") + arg[at]);
                // The rest of the word is left unread, since an unknown letter may have been meant
                // to take it as its argument. Later words are still parsed.
                break;
            } else if (option->argument) {
                // What follows the letter is its argument, so the word is used up here: "-im5"
                // sets i and then gives m the value "5". With nothing after the letter, as in "-im
                // 5", the next word is taken.
                take(*option, at + 1 < arg.size() ? std::optional(arg.substr(at + 1)) : std::nullopt);
                break;
            } else {
                parsed.options.emplace_back(&*option, "");
            }
        }
    }
    // Problems with options are told before operands are counted, because a misread option can
    // leave its argument among the operands and make the count misleading.
    if (!problem.empty()) return problem;

    // The operands this line has: less one that an option gave instead (find -e PATTERN).
    std::vector<const Operand*> expected;
    // Decided after all words are read. In "find -e ab docs" the PATTERN operand drops out, so one
    // operand is enough and "docs" is matched with PATH.
    for (const Operand& operand : command.operands)
        if (!operand.absentWith || !parsed.has(operand.absentWith)) expected.push_back(&operand);
    // The fewest and most operands allowed: 0 and 1 for help, 2 and no limit for find with its
    // pattern.
    std::size_t least = 0, most = 0;
    for (const Operand* operand : expected) {
        least += operand->count != Count::Optional;
        // SIZE_MAX stands for no limit. Once reached it is kept, since adding one for a later
        // operand would wrap it to 0 and refuse every operand.
        most = operand->count == Count::Many || most == SIZE_MAX ? SIZE_MAX : most + 1;
    }
    if (parsed.operands.size() < least) {
        // Finds the first operand left without a word by counting the ones that must be there.
        // "sjt find abc" has one word: PATTERN is number 0, PATH is number 1 and equals the count,
        // so the message is "find needs a subject file or folder".
        std::size_t needed = 0;
        for (const Operand* operand : expected)
            if (operand->count != Count::Optional && needed++ == parsed.operands.size())
                return std::string(command.name) + " needs " + whatOperand(*operand);
    }
    if (parsed.operands.size() > most) {
        // The index is in range because there are more operands than most. It picks the first
        // surplus word, so "sjt dump a.sjt b.sjt" names b.sjt.
        const std::string& extra = parsed.operands[most];
        const bool files = !expected.empty() && expected.back()->file != FileKind::None;
        return (files ? "one file at a time: unexpected " : "unexpected ") + extra;
    }
    // Checked last, so plain "sjt build" asks for its source before its -o. A required option must
    // have an argument in its entry, because the text is appended to the message here and must not
    // be null; build, png and html keep to this.
    for (const Option& option : command.options)
        if (option.required && !parsed.has(option.name))
            return std::string(command.name) + " needs " + dashed(option) + " " + option.argument;
    return "";
}

// For mistakes made before a command is known. There is no entry to point to, so the hint names
// the general help, where usageError names the command's own.
int topLevelMistake(const std::string& problem) {
    reportError(problem);
    std::cerr << "Try 'sjt --help'.\n";
    return kUsage;
}

// A text for standard output (help, the version, a script), which must reach it.
int printed(const std::string& text) {
    std::cout << text;
    // Flushed here so that the status tells of a write that failed while the text was still in the
    // stream's buffer.
    return flushedStandardOutput() ? kOk : kFailed;
}

}  // namespace

// Asks by the long name, however the option was typed: "-o x" and "--output=x" are both found as
// "output". The names are compared as text, so a misspelt one compiles and simply gives false.
bool ParsedCommand::has(std::string_view option) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& given) { return option == given.first->name; });
}

// Searched from the end, so the last of a repeated option wins: "--page 2 --page 5" gives "5". The
// empty text also comes back for a flag, for an empty argument and for an option not given, so use
// has to tell these apart. A command that wants every value, as for several -e, must go through
// options itself.
std::string ParsedCommand::value(std::string_view option) const {
    for (auto given = options.rbegin(); given != options.rend(); ++given)
        if (option == given->first->name) return given->second;
    return "";
}

// The table is built when the program starts, in no fixed order against the static objects of
// other source files. Their initialisers must not call this or commandNamed.
const std::vector<Command>& commands() { return kCommands; }

// Needs the full name, so "prev" does not find preview. The pointer may be kept, because the table
// is never changed; null means there is no such command and must be tested for.
const Command* commandNamed(std::string_view name) {
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// Gives the text without a final newline; commandHelp adds the blank line that follows. An
// over-long list of options has already been shortened by synopsis, so what is wrapped here is
// mostly a matter of long operands and required options.
std::string usageLine(const Command& command) {
    // Wrapped within 80 columns between its words (a bracketed option is one), lines after the first
    // set under the first word after the command.
    const std::string words = synopsis(command, false);
    const std::string lead = std::string("usage: sjt ") + command.name + " ";
    std::string line = lead, text;
    // Counts open brackets, so the space inside "[-o SOURCE]" does not end a word. A plain flag
    // would not do, as "[--color[=WHEN]]" opens two.
    int depth = 0;
    std::size_t start = 0;
    // Runs one step past the last character, so that the last word is added by the same code as
    // those before a space.
    for (std::size_t i = 0; i <= words.size(); ++i) {
        if (i < words.size() && (words[i] != ' ' || depth > 0)) {
            depth += words[i] == '[' ? 1 : words[i] == ']' ? -1 : 0;
            continue;
        }
        const std::string word = words.substr(start, i - start);
        start = i + 1;
        // A line without a word yet is not broken, so a word too long for 80 columns stands after
        // the lead instead of leaving an empty line above it. A line of exactly 80 is kept.
        if (line.size() > lead.size() && line.size() + 1 + word.size() > 80) {
            text += line + "\n";
            line = std::string(lead.size(), ' ');
        }
        // The lead and the indent of a later line end in a space already, so one is added only
        // between words.
        line += (line.back() == ' ' ? "" : " ") + word;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return text + line;
}

std::string commandHelp(const Command& command) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t widest = 0;
    for (const Option& option : command.options) {
        // Options without a letter get four blanks in place of "-o, ", so that the long names
        // stand under each other.
        std::string left = option.letter ? std::string{'-', option.letter} + ", --" + option.name
                                         : std::string("    --") + option.name;
        rows.emplace_back(left + argumentWords(option), option.help);
    }
    // Added by hand, since the parser handles help itself and the table has no entry for it.
    rows.emplace_back("-h, --help", "show this help");
    for (const auto& row : rows) widest = std::max(widest, row.first.size());
    // The column is the widest left text plus two blanks of indent and two of gap, at most 30. For
    // build, "-o, --output NAME.SJT" has 21 characters and the help starts at column 25. For map
    // the left text has 38, so the limit holds and its help goes on the next line.
    return usageLine(command) + "\n\n" + command.help + "\noptions:\n" + columns(rows, std::min<std::size_t>(widest + 4, 30));
}

std::string mainHelp() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& command : kCommands) {
        // Asks for required options only, which keeps most commands on one line with their
        // summary: "build SOURCE -o NAME.SJT" is 24 characters, within the 26 that fit before
        // column 30.
        const std::string words = synopsis(command, true);
        rows.emplace_back(std::string(command.name) + (words.empty() ? "" : " " + words), command.summary);
    }
    return std::string("usage: sjt COMMAND [ARGUMENTS]\n       sjt --help | --version\n\n") + kMainIntro +
           "\ncommands:\n" + columns(rows, 30) + "\n" + kMainEnd;
}

// Both bounds are included. The whole text must be the number: from_chars takes no leading blank
// or '+', and the test on end refuses "12x", where it stops early. A number too large for long
// long comes back as an error, not as a clipped value, so it is refused as well.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Needs command.command to be set, which runSjt does before parsing, so problems found by
// parseCommand itself can be told this way too. Commands use it for values the parser does not
// check, such as a number out of range.
int usageError(const ParsedCommand& command, const std::string& problem) {
    reportError(problem);
    std::cerr << "Try 'sjt " << command.command->name << " --help'.\n";
    return kUsage;
}

bool flushedStandardOutput() {
    // A stream that failed earlier stays failed, so this also notices a write lost long before the
    // call, and later calls give false again.
    if (std::cout.flush()) return true;
    // For help and the like this function is called twice, by printed and at the end of runSjt;
    // the flag keeps the second call from repeating the message.
    if (!outputFailureTold) {
        // The stream itself does not say why it failed. errno may have been left at 0, which would
        // print as a success, so a general input/output error is named instead.
        const int error = errno != 0 ? errno : EIO;
        reportError(std::string("cannot write the standard output: ") + std::strerror(error));
    }
    outputFailureTold = true;
    return false;
}

// For lines that carry their own beginning; reportError puts "sjt: " before them. Both pass the
// whole message through shownName and add the newline, so callers hand over the text as it is. A
// failed write is not noticed here but by the test of std::cerr at the end of runSjt.
void reportLine(std::string_view text) { std::cerr << quorin::shownName(text) << '\n'; }

void reportError(std::string_view text) { std::cerr << "sjt: " << quorin::shownName(text) << '\n'; }

int helpCommand(const ParsedCommand& command) {
    if (command.operands.empty()) return printed(mainHelp());
    const Command* named = commandNamed(command.operands.front());
    // An unknown name is a mistake in the command line and ends with status 2, the same message
    // and hint as when it is typed as the command.
    if (!named) return topLevelMistake("unknown command " + command.operands.front());
    return printed(commandHelp(*named));
}

int completionsCommand(const ParsedCommand& command) {
    // parseCommand does not compare an operand with its entry's choices, so any word can arrive
    // here. An empty script is the sign of an unknown shell and becomes a usage error, not an
    // empty output with status 0.
    const std::string script = completionScript(command.operands.front());
    if (script.empty())
        return usageError(command, "completions are made for bash, zsh and fish, not " + command.operands.front());
    return printed(script);
}

}  // namespace sjt

// args starts at the first word after the program's name. Each branch sets only the status, so
// every path goes through the checks of both streams at the end.
int runSjt(std::vector<std::string> args) {
    using namespace sjt;
    outputFailureTold = false;
    // Cleared so that a failed standard output is not explained by an error left over from before
    // this command line, which can happen when one process calls this again and again.
    errno = 0;
    int status = kOk;
    if (args.empty()) {
        status = topLevelMistake("no command given");
    } else if (args.front() == "--help" || args.front() == "-h") {
        // Words after it are not looked at: "sjt --help build" prints the general help.
        status = printed(mainHelp());
    } else if (args.front() == "--version" || args.front() == "-V") {
        // Tested before the general case of a leading '-' below, which would otherwise refuse it
        // as an unknown option, as it would --help.
        status = printed(kVersion);
    } else if (args.front().size() > 1 && args.front()[0] == '-') {
        // A lone "-" is too short for this branch and is told as an unknown command.
        status = topLevelMistake("unknown option " + args.front());
    } else if (const Command* command = commandNamed(args.front()); !command) {
        status = topLevelMistake("unknown command " + args.front());
    } else {
        // The entry is set before the parse, because usageError reads the command's name from it
        // even when the parse fails.
        ParsedCommand parsed{command, {}, {}};
        bool help = false;
        // Skips the command's own name. The vector made for this call is gone after it, which is
        // why the parser stores copies of the words and pointers only into the table.
        const std::string problem = parseCommand(*command, {args.begin() + 1, args.end()}, parsed, help);
        if (help)
            status = printed(commandHelp(*command));
        else if (!problem.empty())
            status = usageError(parsed, problem);
        else
            status = command->run(parsed);
    }
    // Whatever the command wrote must have reached its reader: a report lost to a full disk, or a
    // message that could not be told, is not a success.
    if (!flushedStandardOutput() && status == kOk) status = kFailed;
    // Like the check of standard output before it, this replaces only a status of success, so a
    // usage error stays 2 and a command's own status is kept. That check stands first in its
    // condition, so the flush happens even after a command has failed.
    if (!std::cerr.good() && status == kOk) status = kFailed;
    return status;
}
