// sjt's one command table. Each entry names a command, its operands and options, its help, and the
// plain function that runs it; the parser, `sjt --help`, `sjt COMMAND --help`, the usage lines and the
// shells' completion scripts are all made from it, so none of them can drift from the others.
//
// Adding a command is one entry in kCommands (commands.cpp) and its handler, declared below:
//
//     {.name = "list",
//      .summary = "the subjects in a folder",
//      .operands = {{.name = "FOLDER", .file = FileKind::Folder, .count = Count::Optional}},
//      .options = {{.name = "long", .letter = 'l', .help = "one line per page too"}},
//      .help = "Lists ...\n",
//      .run = listCommand},
//
// and the handler reads what was given with `command.has("long")`, `command.value("output")` and
// `command.operands`. An option with an argument names it (.argument = "FILE") and what it names
// (.file), so the shells complete it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sjt/command_line.h"

namespace sjt {

// What an operand or an option's argument names: the shells complete subject files (*.SJT, any
// case), sources (*.sjs), folders, or any file; Command completes a command's name; None is a word
// of the user's (a pattern, a number), left to them.
enum class FileKind { None, Subject, Source, Folder, Any, Command };

// How many words an operand takes.
enum class Count { One, Optional, Many };  // Many: one or more

struct Operand {
    const char* name;             // as the usage line shows it: "NAME.SJT", "PATTERN"
    FileKind file = FileKind::None;
    Count count = Count::One;
    const char* what = nullptr;   // for "find needs a pattern"; from `file` when not given
    const char* choices = nullptr;  // the words it can be ("bash zsh fish"), which the shells offer
    // An option (its long name) that gives this operand instead, so it is not on the line when that
    // is: find's -e PATTERN. Only the first operand may have one.
    const char* absentWith = nullptr;
};

struct Option {
    const char* name;               // the long name, without its dashes: "output" is --output
    char letter = 0;                // the short form, or 0: 'o' is -o
    const char* argument = nullptr; // the argument's name ("FILE"), or nullptr for a flag
    FileKind file = FileKind::None; // what the argument names
    const char* help = "";          // one line, for COMMAND --help and the completions
    bool required = false;          // the command cannot run without it ("build needs -o NAME.SJT")
    const char* what = nullptr;     // for "--page needs a page number"; from `file` when not given
    const char* choices = nullptr;  // the words its argument can be ("never always auto")
    bool attachedOnly = false;      // its argument may be left out, and is given only as --name=WORD
};

struct Command;

// A command line as the table's parser understood it.
struct ParsedCommand {
    const Command* command = nullptr;
    std::vector<std::string> operands;
    std::vector<std::pair<const Option*, std::string>> options;  // in the order given; "" for a flag

    bool has(std::string_view option) const;            // by long name
    std::string value(std::string_view option) const;   // the last one given, "" when none
};

using Handler = int (*)(const ParsedCommand&);

struct Command {
    const char* name;
    const char* summary;  // one line, for `sjt --help` and the completions
    std::vector<Operand> operands{};
    std::vector<Option> options{};  // -h and --help are every command's, and not listed here
    const char* help;             // paragraphs, each line within 80 columns
    Handler run;
    // Options only before the first operand, as POSIX's getopt: find's pattern may begin with '-'.
    bool optionsFirst = false;
};

const std::vector<Command>& commands();
const Command* commandNamed(std::string_view name);

// "usage: sjt text NAME.SJT [--page N] [-o FILE]"
std::string usageLine(const Command& command);
std::string commandHelp(const Command& command);
std::string mainHelp();

// The line that reports a mistake in a command line and where to read more, with kUsage.
int usageError(const ParsedCommand& command, const std::string& problem);

// An option's whole number from `low` to `high`: all of the text, in decimal; nullopt for anything
// else. Every number an option takes is read by this.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);

// What a shell needs to complete sjt's command lines: "bash", "zsh" or "fish"; "" for another name.
std::string completionScript(std::string_view shell);

// Standard output flushed; when it cannot be written (a full disk, a closed pipe) the one line saying
// so, with the reason, is written once and false given.
bool flushedStandardOutput();

// Every message for the user goes to standard error through these: "sjt: " and the text, with any
// control bytes in it (a file name holding ESC, say) shown escaped so none reaches the terminal.
void reportError(std::string_view text);
void reportLine(std::string_view text);  // as it stands, without "sjt: " (FILE:LINE: error: ...)

// The handlers.
int buildCommand(const ParsedCommand& command);
int dumpCommand(const ParsedCommand& command);
int checkCommand(const ParsedCommand& command);
int textCommand(const ParsedCommand& command);
int findCommand(const ParsedCommand& command);
int mapCommand(const ParsedCommand& command);
int pngCommand(const ParsedCommand& command);
int htmlCommand(const ParsedCommand& command);
int listCommand(const ParsedCommand& command);
int newCommand(const ParsedCommand& command);
int previewCommand(const ParsedCommand& command);
int serveCommand(const ParsedCommand& command);
int helpCommand(const ParsedCommand& command);
int completionsCommand(const ParsedCommand& command);

}  // namespace sjt
