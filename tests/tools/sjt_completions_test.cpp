// The completion scripts the build writes for installing, run in each real shell: bash with
// bash-completion (COMP_WORDS set and the function called), zsh through a pseudo-terminal with
// compadd watched, fish with `complete -C`. The same cases hold in all three.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sjt/commands.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempFolder;

const std::string kCompletions = std::string(QUORIN_BUILD_DIR) + "/completions/";
const char* const kBashCompletion = "/usr/share/bash-completion/bash_completion";

// The candidates each shell offers for `line` (the cursor at its end), typed in `folder`; a folder's
// trailing '/', fish's descriptions, an option's '=' and what comes before a word after it (fish's
// "--color=auto", bash's "auto") are left out, so the three can be compared.
using Candidates = std::set<std::string>;

Candidates lines(const std::string& text) {
    Candidates found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('\t'));
        if (line.size() > 1 && (line.back() == '/' || line.back() == '=')) line.pop_back();
        if (line.starts_with("--") && line.find('=') != std::string::npos) line.erase(0, line.find('=') + 1);
        if (!line.empty()) found.insert(line);
    }
    return found;
}

Candidates bash(const std::string& folder, const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    if (line.back() == ' ') words.push_back("");
    std::string array;
    for (const std::string& word : words) array += shellQuote(word) + " ";
    const std::string script = "source " + std::string(kBashCompletion) + " && source " +
                               shellQuote(kCompletions + "sjt") + " && cd " + shellQuote(folder) +
                               " && COMP_WORDS=(" + array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && COMP_LINE=" + shellQuote(line) + " && COMP_POINT=" + std::to_string(line.size()) +
                               "; _sjt; printf '%s\\n' \"${COMPREPLY[@]}\"";
    return lines(runCommand("bash --norc --noprofile -c " + shellQuote(script) + " 2>&1"));
}

// An interactive zsh in a pseudo-terminal, with the script on its fpath: compadd is wrapped so each
// match it is given is also written to a file, and Tab completes the line and then marks the end in
// the same file, so nothing typed after it can cut the completion short.
const char* const kZshCapture = R"(zmodload zsh/zpty || exit 3
folder=$1 out=$2 line=$3
zpty shell zsh -f -i
zpty -w shell "PS1=''; unsetopt beep; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "compadd() { if [[ \${@[1,(i)(-|--)]} != *-(O|A|D)\\ * ]]; then local -a found; builtin compadd -A found \"\$@\"; print -rl -- \$found >> ${(q)out}; fi; builtin compadd \"\$@\"; }"
zpty -w shell "complete-then-mark() { zle complete-word; print -r -- :done: >> ${(q)out}; }; zle -N complete-then-mark"
zpty -w shell "bindkey '^I' complete-then-mark; print -r -- :re''ady:"
zpty -r shell ready '*:ready:*' || exit 4
zpty -w -n shell "$line"$'\t'
for i in {1..200}; do
  grep -q :done: $out 2>/dev/null && break
  sleep 0.05
done
zpty -d shell
)";

Candidates zsh(const std::string& folder, const std::string& line) {
    TempFolder work;
    test::writeFile(work.file("capture.zsh"), kZshCapture);
    std::filesystem::create_directory(work.file("functions"));
    std::filesystem::copy_file(kCompletions + "_sjt", work.file("functions/_sjt"));
    int status = -1;
    const std::string said = runCommand("cd " + shellQuote(folder) + " && zsh -f " + shellQuote(work.file("capture.zsh")) +
                                            " " + shellQuote(work.file("functions")) + " " +
                                            shellQuote(work.file("out")) + " " + shellQuote(line) + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << said;
    const std::string out = readFile(work.file("out"));
    EXPECT_NE(out.find(":done:"), std::string::npos) << "zsh never finished the completion of " << line;
    Candidates found = lines(out);
    found.erase(":done:");
    return found;
}

Candidates fish(const std::string& folder, const std::string& line) {
    const std::string script = "source " + shellQuote(kCompletions + "sjt.fish") + "; and complete -C " + shellQuote(line);
    return lines(runCommand("cd " + shellQuote(folder) + " && fish --no-config -c " + shellQuote(script) + " 2>&1"));
}

using Shell = Candidates (*)(const std::string&, const std::string&);
const std::vector<std::pair<std::string, Shell>> kShells = {{"bash", bash}, {"zsh", zsh}, {"fish", fish}};

// Each shell must be there: a missing one fails here rather than passing untested.
void expectShells() {
    for (const auto& [name, run] : kShells) {
        int status = -1;
        runCommand("command -v " + name + " >/dev/null", &status);
        EXPECT_EQ(status, 0) << name << " is needed to test its completions: apt-get install " << name;
    }
    EXPECT_FALSE(readFile(kBashCompletion).empty()) << "apt-get install bash-completion";
    for (const char* script : {"sjt", "_sjt", "sjt.fish"})
        EXPECT_FALSE(readFile(kCompletions + script).empty()) << kCompletions << script << " was not made by the build";
}

struct Fixture {
    TempFolder folder;
    Fixture() {
        for (const char* name : {"a.SJT", "b.sjt", "c.sjs", "d.txt"}) test::writeFile(folder.file(name), "");
        std::filesystem::create_directory(folder.file("sub"));
    }
};

TEST(SjtCompletions, CommandsOptionsAndTheFilesEachTakes) {
    expectShells();
    if (HasFailure()) return;
    Fixture fixture;
    Candidates commands;
    for (const sjt::Command& command : sjt::commands())
        commands.insert(command.name);
    const Candidates subjects{"a.SJT", "b.sjt", "sub"};
    const struct {
        std::string line;
        Candidates expected;
    } cases[] = {
        {"sjt bu", {"build"}},
        {"sjt ", commands},
        {"sjt --v", {"--version"}},
        {"sjt build ", {"c.sjs", "sub"}},                 // a source
        {"sjt build c.sjs -o ", subjects},                // -o NAME.SJT, in any case
        {"sjt build c.sjs --output ", subjects},
        {"sjt build --", {"--output", "--verbose", "--help"}},
        {"sjt dump a.SJT -o ", {"c.sjs", "sub"}},
        {"sjt find pattern ", subjects},                  // the pattern, then subject files
        {"sjt find pattern a.SJT ", subjects},
        {"sjt find -i -- -pattern ", subjects},
        {"sjt find ", {}},                                // a pattern is the user's own
        {"sjt text a.SJT --page ", {}},
        {"sjt html a.SJT -o ", {"sub"}},                  // a folder
        {"sjt map a.SJT -o ", {"a.SJT", "b.sjt", "c.sjs", "d.txt", "sub"}},
        {"sjt map a.SJT -o s", {"sub"}},
        {"sjt frobnicate ", {}},
        {"sjt completions ", {"bash", "zsh", "fish"}},    // the words an operand can be
        {"sjt help ", commands},
        {"sjt find --col", {"--color"}},
        {"sjt find --color=", {"never", "always", "auto"}},  // an option's argument after '='
        {"sjt find -e pattern ", subjects},               // -e gives the pattern: files come next
        {"sjt find -i -e pattern a.SJT ", subjects},
        {"sjt find -e pattern -- ", subjects},
    };
    for (const auto& [name, run] : kShells)
        for (const auto& c : cases) {
            SCOPED_TRACE(name + ": '" + c.line + "'");
            EXPECT_EQ(run(fixture.folder.path, c.line), c.expected);
        }
}

// Every listed command's long options reach every shell: a new entry in the table needs nothing more.
TEST(SjtCompletions, EveryCommandsOptionsFromTheTable) {
    expectShells();
    if (HasFailure()) return;
    Fixture fixture;
    for (const sjt::Command& command : sjt::commands()) {
        Candidates expected{"--help"};
        for (const sjt::Option& option : command.options) expected.insert(std::string("--") + option.name);
        const std::string line = std::string("sjt ") + command.name + " --";
        for (const auto& [name, run] : kShells) {
            SCOPED_TRACE(name + ": '" + line + "'");
            EXPECT_EQ(run(fixture.folder.path, line), expected);
        }
    }
}

}  // namespace
}  // namespace quorin
