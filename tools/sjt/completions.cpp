// The shells' completion scripts, written from the command table: each shell gets the commands with
// their summaries, each command's options with their help, and for every operand and option argument
// the kind of file it names (commands.h).
#include <string>
#include <vector>

#include "sjt/commands.h"

namespace sjt {

namespace {

// The words of the table go into the scripts inside single quotes.
std::string quoted(std::string_view text) {
    // A shell's single-quoted string cannot hold a single quote, so each one closes the string,
    // adds an escaped quote and opens the string again: it's becomes 'it'\''s'. Empty text still
    // gives a pair of quotes, so it stays a word of its own in the script.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// These words are a small protocol between this function and the scripts: bash matches them in the
// case of _sjt_complete_kind, and fish compares them with what __sjt_wants prints. Changing a word
// here means changing it in both scripts' text. zsh does not see them; zshAction maps the kinds
// for it directly.
std::string kindWord(FileKind kind) {
    switch (kind) {
        case FileKind::Subject: return "subject";
        case FileKind::Source: return "source";
        case FileKind::Folder: return "folder";
        case FileKind::Any: return "any";
        case FileKind::Command: return "command";
        case FileKind::None: break;
    }
    // The word must not be empty. The scripts split lists of kinds at spaces, so an empty kind
    // would vanish and shift the operands after it, and fish's __sjt_wants takes an empty kind to
    // mean that an option has no argument to skip.
    return "none";
}

std::string commandNames() {
    std::string names;
    // bash's compgen -W, zsh's parenthesised action and fish's -a each split this list at spaces,
    // so a command's name must be a single word.
    for (const Command& command : commands()) names += (names.empty() ? "" : " ") + std::string(command.name);
    return names;
}

// What a word names, for the scripts: a kind of file, or "=" and the words it can be, comma-separated
// ("=bash,zsh,fish"), so that it stays one word.
std::string kindOf(FileKind file, const char* choices) {
    // The choices win over the file kind: an operand with both is completed from its words alone.
    if (!choices) return kindWord(file);
    // The leading '=' tells a list of words from a kind's name. bash's `=*)` case and fish's last
    // `complete` line cut it off and split the rest at the commas, so a choice may hold neither a
    // space nor a comma.
    std::string kind = std::string("=") + choices;
    for (char& c : kind)
        if (c == ' ') c = ',';
    return kind;
}

std::vector<std::string> optionWords(const Option& option) {
    std::vector<std::string> words;
    // The short form comes first, and only when the letter is not 0. Its length is exactly two
    // characters, while a long form has at least three with its dashes; zshArguments tells the two
    // apart by that.
    if (option.letter) words.push_back(std::string{'-', option.letter});
    words.push_back(std::string("--") + option.name);
    return words;
}

// The operands' kinds in order, as words: "none subject", the last marked "+" when it repeats.
std::string operandKinds(const Command& command) {
    std::string kinds;
    // Count::Optional gets no mark, since a word that may be left out is still worth offering. For
    // a pattern followed by one or more subjects this gives "none subject+"; the scripts take the
    // "+" off again once they have used it to let the last kind repeat.
    for (const Operand& operand : command.operands)
        kinds += (kinds.empty() ? "" : " ") + kindOf(operand.file, operand.choices) + (operand.count == Count::Many ? "+" : "");
    return kinds;
}

// Options whose argument is the next word or in the same one, as "-o:subject --output:subject"; or,
// with `attached`, those whose argument comes only after '=', as "--color=:=never,always,auto".
std::string argumentKinds(const Command& command, bool attached = false) {
    // Flags are in neither list, and an option with an argument is in exactly one, depending on
    // `attached`. The scripts split a pair at its first ':', so "--color=:=never,always,auto"
    // becomes the prefix "--color=" and the kind "=never,always,auto". The '=' belongs to the
    // prefix, so that a bare --color does not match it.
    std::string pairs;
    for (const Option& option : command.options)
        if (option.argument && option.attachedOnly == attached)
            for (const std::string& word : optionWords(option))
                pairs += (pairs.empty() ? "" : " ") + word + (attached ? "=:" : ":") + kindOf(option.file, option.choices);
    return pairs;
}

// The words of the option that gives the first operand instead ("-e --regexp"), or "".
std::string absentWords(const Command& command) {
    // The emptiness test has to come first, as front() on an empty vector is undefined.
    if (command.operands.empty() || !command.operands.front().absentWith) return "";
    std::string words;
    for (const Option& option : command.options)
        if (option.name == std::string_view(command.operands.front().absentWith))
            for (const std::string& word : optionWords(option)) words += (words.empty() ? "" : " ") + word;
    return words;
}

std::string allOptions(const Command& command) {
    std::string words;
    // An attached-only option is offered with its '=' already there, as "--color=", so that the
    // user goes on with the word. Each word brings its own trailing space, which is why "-h
    // --help" can be appended as it is, also for a command without options.
    for (const Option& option : command.options)
        for (const std::string& word : optionWords(option)) words += word + (option.attachedOnly ? "= " : " ");
    return words + "-h --help";
}

// The script's _sjt completes the command's name as word 1. After that it loads the command's
// lists from its case arm and tries, in this order: a word attached after '=', the argument of the
// option just before the cursor, an option's name, and last the operand at the cursor. An option's
// argument is tried before option names because the word before the cursor has already settled
// what is wanted.
std::string bashScript() {
    std::string cases;
    // Each arm is one line of assignments, such as `list) options='-l --long -h --help'
    // arguments='' ... ;;`. The values need their quotes: without them the shell would end an
    // assignment at the first space and run the next word as a command. `first` is set only when
    // needed, as the script declares these variables empty before the case.
    for (const Command& command : commands())
        cases += "        " + std::string(command.name) + ") options=" + quoted(allOptions(command)) +
                 " arguments=" + quoted(argumentKinds(command)) + " attached=" + quoted(argumentKinds(command, true)) +
                 " kinds=" + quoted(operandKinds(command)) + " absent=" + quoted(absentWords(command)) +
                 (command.optionsFirst ? " first=1" : "") + " ;;\n";
    // The loop counts in n the operands before the cursor. Take `sjt find -e x` and a word after
    // it, with kinds "none subject+", absent "-e --regexp" and "-e:none" in arguments: -e sets
    // given and skips x, n stays 0, then given raises it to 1, and each[1] is "subject+". With n
    // past the end the last kind is used again, but only if it ends in "+". `_init_completion -n
    // =:` keeps '=' and ':' from breaking words, so "--color=al" arrives whole and can be matched
    // against "--color=".
    return "# bash completion for sjt, made by 'sjt completions bash' from its command table\n"
           "\n"
           "# Completes the word as a `kind` of file: subject (NAME.SJT in any case), source (.sjs),\n"
           "# folder, any, command; folders are offered on the way to a file. =WORD,WORD: one of those.\n"
           "_sjt_complete_kind() {\n"
           "    local IFS=$'\\n' pattern=\n"
           "    case $1 in\n"
           "        =*) pattern=${1#=}; COMPREPLY=($(compgen -W \"${pattern//,/$'\\n'}\" -- \"$cur\")); return ;;\n"
           "        subject) pattern='*.[sS][jJ][tT]' ;;\n"
           "        source) pattern='*.[sS][jJ][sS]' ;;\n"
           "        folder) ;;\n"
           "        any) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "        command) COMPREPLY=($(IFS=' '; compgen -W " + quoted(commandNames()) + " -- \"$cur\")); return ;;\n"
           "        *) return ;;\n"
           "    esac\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "    if [[ -n $pattern ]]; then\n"
           "        COMPREPLY+=($(compgen -f -X \"!$pattern\" -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "\n"
           "_sjt() {\n"
           "    local cur prev words cword\n"
           "    if declare -F _init_completion >/dev/null; then\n"
           "        _init_completion -n =: || return\n"
           "    else\n"
           "        words=(\"${COMP_WORDS[@]}\") cword=$COMP_CWORD\n"
           "        cur=${words[cword]} prev=${words[cword - 1]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "    if ((cword == 1)); then\n"
           "        if [[ $cur == -* ]]; then\n"
           "            COMPREPLY=($(compgen -W '-h --help -V --version' -- \"$cur\"))\n"
           "        else\n"
           "            COMPREPLY=($(compgen -W " + quoted(commandNames()) + " -- \"$cur\"))\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "    local options= arguments= attached= kinds= absent= first=\n"
           "    case ${words[1]} in\n" +
           cases +
           "        *) return ;;\n"
           "    esac\n"
           "    local pair\n"
           "    # --color=WORD: readline replaces what follows the '='.\n"
           "    for pair in $attached; do\n"
           "        if [[ $cur == \"${pair%%:*}\"* ]]; then\n"
           "            cur=${cur#\"${pair%%:*}\"}\n"
           "            _sjt_complete_kind \"${pair#*:}\"\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    for pair in $arguments; do\n"
           "        if [[ $prev == \"${pair%%:*}\" ]]; then\n"
           "            _sjt_complete_kind \"${pair#*:}\"\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    # Which operand this is: the words before it, less the options and their arguments; an\n"
           "    # option in $absent gives the first operand.\n"
           "    local i word n=0 ended= given= a\n"
           "    for ((i = 2; i < cword; i++)); do\n"
           "        word=${words[i]}\n"
           "        if [[ -z $ended && $word == -?* ]]; then\n"
           "            [[ $word == -- ]] && ended=1\n"
           "            for a in $absent; do\n"
           "                [[ $word == \"$a\" || $word == \"$a\"=* || ($a != --* && $word == \"$a\"?*) ]] && given=1\n"
           "            done\n"
           "            [[ \" $arguments \" == *\" $word:\"* ]] && ((i++))\n"
           "            continue\n"
           "        fi\n"
           "        ((n++))\n"
           "        [[ -n $first ]] && ended=1\n"
           "    done\n"
           "    [[ -n $given ]] && ((n++))\n"
           "    if [[ -z $ended && $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local -a each=($kinds)\n"
           "    ((${#each[@]})) || return\n"
           "    local kind=${each[n]}\n"
           "    if ((n >= ${#each[@]})); then\n"
           "        kind=${each[${#each[@]} - 1]}\n"
           "        [[ $kind == *+ ]] || return\n"
           "    fi\n"
           "    _sjt_complete_kind \"${kind%+}\"\n"
           "}\n"
           "\n"
           "complete -F _sjt sjt\n";
}

// zsh's _arguments reads ':' and brackets in a description as its own.
std::string zshDescription(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The backslash is escaped too, or one in the text would be read as escaping the character
        // after it. "a:b [c]" becomes "a\:b \[c\]". The single quotes that quoted() adds later
        // leave these backslashes alone, so they reach _arguments.
        if (c == ':' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string zshAction(FileKind kind, const char* choices = nullptr) {
    if (choices) return std::string("(") + choices + ")";
    switch (kind) {
        // In the glob, (#i) ignores case, and (-.) accepts regular files, following symbolic links
        // to them.
        case FileKind::Subject: return "_files -g \"*.(#i)sjt(-.)\"";
        case FileKind::Source: return "_files -g \"*.(#i)sjs(-.)\"";
        case FileKind::Folder: return "_files -/";
        case FileKind::Any: return "_files";
        case FileKind::Command: return "(" + commandNames() + ")";
        case FileKind::None: break;
    }
    // To _arguments a single space as the action means that a word is expected but nothing can be
    // offered: it shows the description and lists no matches.
    return " ";
}

std::string zshArguments(const Command& command) {
    std::vector<std::string> entries;
    const char* absentWith = command.operands.empty() ? nullptr : command.operands.front().absentWith;
    for (const Option& option : command.options) {
        const std::vector<std::string> words = optionWords(option);
        const bool givesFirst = absentWith && option.name == std::string_view(absentWith);
        // An option excludes itself, once given; the one that gives the first operand excludes that
        // operand instead, and may be given again (as zsh's own grep completion has -e).
        std::string exclusion = "(";
        // The size is 1 while only the opening parenthesis is there, so the first word gets no
        // space before it.
        for (const std::string& word : words) exclusion += (exclusion.size() > 1 ? " " : "") + word;
        exclusion += ")";
        // The "1" excludes the first positional argument and the "*" lets the option be repeated.
        // The exclusion works both ways, since the first operand's entry below lists this option's
        // words.
        if (givesFirst) exclusion = "(1)*";
        for (const std::string& word : words) {
            std::string entry = exclusion + word;
            // The suffix tells _arguments where the argument may stand: "=-" only after '=' in the
            // same word, "+" in the same word or the next one, "=" after '=' or in the next word.
            // So -o with an argument FILE becomes "-o+[help]:FILE:action", and --output becomes
            // "--output=[help]:FILE:action".
            if (option.attachedOnly) entry += "=-";
            else if (option.argument) entry += word.size() == 2 ? "+" : "=";
            entry += "[" + zshDescription(option.help) + "]";
            if (option.argument)
                entry += ":" + zshDescription(option.argument) + ":" + zshAction(option.file, option.choices);
            entries.push_back(entry);
        }
    }
    // "(- *)" excludes all options and the remaining arguments, so nothing more is offered once
    // help is asked for.
    entries.push_back("(- *)-h[show this help]");
    entries.push_back("(- *)--help[show this help]");
    int position = 0;
    for (const Operand& operand : command.operands) {
        ++position;
        // _arguments numbers positions from 1. One colon after the number marks a required operand
        // and two an optional one; "*:" takes the words that no numbered entry claims, so it suits
        // only the last operand.
        const std::string where = operand.count == Count::Many       ? "*:"
                                  : operand.count == Count::Optional ? std::to_string(position) + "::"
                                                                     : std::to_string(position) + ":";
        // Only the first operand can be given by an option instead, so the later ones get no
        // exclusion list.
        const std::string words = position == 1 ? absentWords(command) : "";
        entries.push_back((words.empty() ? "" : "(" + words + ")") + where + zshDescription(operand.name) + ":" +
                          zshAction(operand.file, operand.choices));
    }
    // -s lets single-letter options be joined in one word, and -S stops offering options after
    // "--". With -A '-*' they also stop after the first operand, which matches optionsFirst.
    std::string text = std::string("        ") + command.name + ")\n            _arguments -s -S" +
                       (command.optionsFirst ? " -A '-*'" : "");
    // The backslash and newline come before each entry and not after it, so the last entry ends
    // the command without a dangling continuation.
    for (const std::string& entry : entries) text += " \\\n                " + quoted(entry);
    return text + "\n            ;;\n";
}

std::string zshScript() {
    std::string described, cases;
    for (const Command& command : commands()) {
        // _describe takes the text before the first colon as the word to insert and the rest as
        // its description.
        described += "        " + quoted(std::string(command.name) + ":" + command.summary) + "\n";
        cases += zshArguments(command);
    }
    // The double colon in '*::argument:->argument' makes zsh cut $words down to the command and
    // what follows it. That is why the inner case looks at $words[1], and why position 1 in
    // zshArguments' entries is the command's first operand and not the command.
    return "#compdef sjt\n"
           "# zsh completion for sjt, made by 'sjt completions zsh' from its command table\n"
           "\n"
           "_sjt() {\n"
           "    local curcontext=$curcontext state line\n"
           "    local -a commands\n"
           "    commands=(\n" +
           described +
           "    )\n"
           "    _arguments -C \\\n"
           "        '(- *)'{-h,--help}'[show the help]' \\\n"
           "        '(- *)'{-V,--version}'[show the version]' \\\n"
           "        '1:command:->command' \\\n"
           "        '*::argument:->argument' && return\n"
           "    case $state in\n"
           "    command)\n"
           "        _describe -t commands 'sjt command' commands\n"
           "        ;;\n"
           "    argument)\n"
           "        case $words[1] in\n" +
           cases +
           "        esac\n"
           "        ;;\n"
           "    esac\n"
           "}\n"
           "\n"
           "# Autoloaded from the fpath the file is the function's body; sourced, it registers itself.\n"
           "if [[ $funcstack[1] == _sjt ]]; then\n"
           "    _sjt \"$@\"\n"
           "else\n"
           "    compdef _sjt sjt\n"
           "fi\n";
}

// Two texts grow side by side: `lines` holds the `complete` statements for names and options, and
// `cases` holds the arms of the switch in __sjt_wants, which works out the kind of operand or
// option argument at the cursor.
std::string fishScript() {
    std::string lines, cases;
    for (const Command& command : commands()) {
        lines += "complete -c sjt -n __sjt_command -a " + std::string(command.name) + " -d " +
                 quoted(command.summary) + "\n";
        for (const Option& option : command.options) {
            // The condition ties the option to its command; without it, one command's options
            // would be offered after all the others.
            lines += "complete -c sjt -n '__sjt_command " + std::string(command.name) + "'";
            if (option.letter) lines += std::string(" -s ") + option.letter;
            lines += std::string(" -l ") + option.name + " -d " + quoted(option.help);
            // --color=WORD: fish completes what follows the '=' from the option's own words.
            if (option.attachedOnly && option.choices) lines += std::string(" -a ") + quoted(option.choices);
            lines += "\n";
        }
        lines += "complete -c sjt -n '__sjt_command " + std::string(command.name) + "' -s h -l help -d 'show this help'\n";
        // The lists are left unquoted on purpose: fish makes each space-separated word an element,
        // and __sjt_wants indexes and counts them. `absent` and `first` are set only where needed,
        // as the function starts them as an empty list and 0.
        cases += "        case " + std::string(command.name) + "\n            set arguments " + argumentKinds(command) +
                 "\n            set kinds " + operandKinds(command) + "\n" +
                 (absentWords(command).empty() ? "" : "            set absent " + absentWords(command) + "\n") +
                 (command.optionsFirst ? "            set first 1\n" : "");
    }
    // `complete -c sjt -f` turns off fish's own file completion, so files appear only through the
    // last lines, which ask __sjt_wants for a kind. That function leaves a pending option's kind
    // in `after` and prints it; otherwise it counts operands as bash does, but fish lists start at
    // 1, so one operand before the cursor means kinds[2].
    return "# fish completion for sjt, made by 'sjt completions fish' from its command table\n"
           "\n"
           "# True when the command line's command is $argv[1], or with no argument when none is given yet.\n"
           "function __sjt_command\n"
           "    set -l words (commandline -opc)\n"
           "    if test (count $argv) -eq 0\n"
           "        test (count $words) -eq 1\n"
           "    else\n"
           "        test (count $words) -ge 2; and test \"$words[2]\" = \"$argv[1]\"\n"
           "    end\n"
           "end\n"
           "\n"
           "# Folders, and the files whose names end in .$argv[1] in any case; \"/\" for folders alone,\n"
           "# nothing for any file.\n"
           "function __sjt_files\n"
           "    set -l token (commandline -ct)\n"
           "    for path in $token*\n"
           "        if test -d \"$path\"\n"
           "            echo $path/\n"
           "        else if test (count $argv) -eq 0; or string match -qi -- \"*.$argv[1]\" $path\n"
           "            echo $path\n"
           "        end\n"
           "    end\n"
           "end\n"
           "\n"
           "# The kind of word being completed (subject, source, folder, any, command, none): an option's\n"
           "# argument or an operand. Nothing while an option is being typed.\n"
           "function __sjt_wants\n"
           "    set -l words (commandline -opc)\n"
           "    test (count $words) -ge 2; or return 1\n"
           "    set -l command $words[2]\n"
           "    set -e words[1..2]\n"
           "    set -l arguments\n"
           "    set -l kinds\n"
           "    set -l absent\n"
           "    set -l first 0\n"
           "    switch $command\n" +
           cases +
           "        case '*'\n"
           "            return 1\n"
           "    end\n"
           "    set -l n 0\n"
           "    set -l ended 0\n"
           "    set -l given 0\n"
           "    set -l after ''\n"
           "    for word in $words\n"
           "        if test -n \"$after\"\n"
           "            set after ''\n"
           "            continue\n"
           "        end\n"
           "        if test $ended -eq 0; and string match -q -- '-?*' $word\n"
           "            if test \"$word\" = --\n"
           "                set ended 1\n"
           "            else\n"
           "                set after (string replace -f -- \"$word:\" '' $arguments)\n"
           "            end\n"
           "            # An option in $absent gives the first operand.\n"
           "            for a in $absent\n"
           "                if test \"$word\" = $a; or string match -q -- \"$a=*\" $word\n"
           "                    or begin; not string match -q -- '--*' $a; and string match -q -- \"$a?*\" $word; end\n"
           "                    set given 1\n"
           "                end\n"
           "            end\n"
           "            continue\n"
           "        end\n"
           "        set n (math $n + 1)\n"
           "        test $first -eq 1; and set ended 1\n"
           "    end\n"
           "    set n (math $n + $given)\n"
           "    if test -n \"$after\"\n"
           "        echo $after\n"
           "        return 0\n"
           "    end\n"
           "    if test $ended -eq 0; and string match -q -- '-*' (commandline -ct)\n"
           "        return 1\n"
           "    end\n"
           "    set -l index (math $n + 1)\n"
           "    if test $index -gt (count $kinds)\n"
           "        string match -q -- '*+' $kinds[-1]; or return 1\n"
           "        set index (count $kinds)\n"
           "    end\n"
           "    string replace -- '+' '' $kinds[$index]\n"
           "end\n"
           "\n"
           "complete -c sjt -f\n"
           "complete -c sjt -n __sjt_command -s h -l help -d 'show the help'\n"
           "complete -c sjt -n __sjt_command -s V -l version -d 'show the version'\n" +
           lines +
           "complete -c sjt -n 'test \"$(__sjt_wants)\" = subject' -a '(__sjt_files sjt)'\n"
           "complete -c sjt -n 'test \"$(__sjt_wants)\" = source' -a '(__sjt_files sjs)'\n"
           "complete -c sjt -n 'test \"$(__sjt_wants)\" = folder' -a '(__sjt_files /)'\n"
           "complete -c sjt -n 'test \"$(__sjt_wants)\" = any' -a '(__sjt_files)'\n"
           "complete -c sjt -n 'test \"$(__sjt_wants)\" = command' -a " + quoted(commandNames()) + "\n"
           "complete -c sjt -n 'string match -q -- \"=*\" \"$(__sjt_wants)\"' -a '(string split , -- (string sub -s 2 -- (__sjt_wants)))'\n";
}

}  // namespace

// The name must match exactly, so "Bash" gives "" as well. A script is never empty, so a caller
// can take "" as an unknown shell.
std::string completionScript(std::string_view shell) {
    if (shell == "bash") return bashScript();
    if (shell == "zsh") return zshScript();
    if (shell == "fish") return fishScript();
    return "";
}

}  // namespace sjt
