// scripts/setup.sh (`make setup`): the README lists the packages it installs, and it installs them as
// root, through sudo, or not at all with the command to give, asking for npm only where Node.js came
// without it. Run on a copy with apt-get, sudo, dpkg-query and id played by stubs that log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempFolder;
using test::writeFile;

const std::string kSetup = std::string(QUORIN_SOURCE_DIR) + "/scripts/setup.sh";

// Splits at whitespace, line breaks included, so two lists compare equal however their lines are
// wrapped. Text without words gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string word; in >> word;) found.push_back(word);
    return found;
}

// The names in setup.sh's `packages=(...)`.
std::vector<std::string> setupPackages() {
    // The leading newline in the search ties the match to the start of a line, so an indented or
    // quoted mention is passed over. With "\npackages=(a b)" the text between the brackets is "a
    // b", giving two names. The first ")" ends the list, so no entry may contain one. A script
    // without the array gives an empty list, which callers must check for.
    const std::string script = readFile(kSetup);
    const std::size_t start = script.find("\npackages=(");
    if (start == std::string::npos) return {};
    const std::size_t open = script.find('(', start);
    return words(script.substr(open + 1, script.find(')', open) - open - 1));
}

// Order counts as well as content, since the two vectors are compared whole. The check for an
// empty list comes first because two empty lists would also be equal.
TEST(Setup, TheReadmeListsThePackagesTheScriptInstalls) {
    const std::string readme = readFile(std::string(QUORIN_SOURCE_DIR) + "/README.md");
    const std::string lead = "in `scripts/setup.sh`:\n\n```\n";
    const std::size_t start = readme.find(lead);
    ASSERT_NE(start, std::string::npos) << "the README's list of set-up packages is missing";
    const std::size_t from = start + lead.size();
    const std::vector<std::string> listed = words(readme.substr(from, readme.find("```", from) - from));
    ASSERT_FALSE(setupPackages().empty());
    EXPECT_EQ(listed, setupPackages());
}

// The shebang is an absolute path, so a stub starts even though PATH holds no system folder. Mode
// 0755 is what lets it be run by name.
void writeProgram(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// The defaults describe an ordinary user with no sudo, no packages and no Node.js. A case sets
// only what differs from that.
struct Machine {
    bool root = false;
    bool sudo = false;
    bool packagesInstalled = false;
    bool node = false;            // node and npm already there
    bool nodejsHasNpm = false;    // the nodejs package that apt-get installs carries npm
};

struct SetupRun {
    int status = -1;
    std::string aptCalls;  // one line per apt-get run, "root: ARGUMENTS" or "user: ARGUMENTS"
    std::string errors;
};

// Plays one machine: PATH is a single temporary folder holding a few linked tools and the stubs,
// so the host's own apt-get, sudo or node cannot be found by name.
SetupRun runSetup(const Machine& machine) {
    TempFolder work;
    const std::string bin = work.file("bin");
    fs::create_directories(bin);
    fs::create_directories(work.file("tree/scripts"));
    fs::copy_file(kSetup, work.file("tree/scripts/setup.sh"));
    // The test tools already match their lock, so no npm ci is attempted.
    fs::create_directories(work.file("tree/tests/web/node_modules"));
    writeFile(work.file("tree/tests/web/package-lock.json"), "{}\n");
    writeFile(work.file("tree/tests/web/node_modules/.package-lock.json.ci"), "{}\n");
    for (const char* tool : {"bash", "env", "dirname", "cmp", "cp", "chmod"}) {
        const std::string real = runCommand("command -v " + std::string(tool));
        fs::create_symlink(real.substr(0, real.find('\n')), bin + "/" + tool);
    }

    const std::string log = work.file("apt.log");
    // The stub ignores its arguments and reads the environment, so the same program gives another
    // answer beneath sudo.
    writeProgram(bin + "/id", "echo \"$STUB_UID\"\n");
    // Each package gets the same answer: all are installed or none is.
    writeProgram(bin + "/dpkg-query", machine.packagesInstalled ? "printf 'install ok installed'\n" : "exit 1\n");
    // Running the command with STUB_UID=0 is what makes it root here: id then prints 0 and apt-get
    // logs "root:". Without this file the script finds no sudo at all.
    if (machine.sudo) writeProgram(bin + "/sudo", "STUB_UID=0 exec \"$@\"\n");
    const std::string node = "printf '#!/bin/sh\\n' > \"$STUB_BIN/node\"; chmod +x \"$STUB_BIN/node\"\n";
    const std::string npm = "printf '#!/bin/sh\\n' > \"$STUB_BIN/npm\"; chmod +x \"$STUB_BIN/npm\"\n";
    // The call is logged before the root check, so an attempt as a plain user still shows in the
    // log before it fails with 100. The spaces around the arguments make a name match as a whole
    // word, also at the end of the line. Installing nodejs or npm creates that program in the PATH
    // folder, so the script can find it afterwards.
    writeProgram(bin + "/apt-get",
                 "if [ \"$(id -u)\" = 0 ]; then who=root; else who=user; fi\n"
                 "echo \"$who: $*\" >> " + shellQuote(log) + "\n"
                 "[ $who = root ] || exit 100\n"
                 "case \" $* \" in *\" nodejs \"*) " + node + (machine.nodejsHasNpm ? npm : "") + ";; esac\n"
                 "case \" $* \" in *\" npm \"*) " + npm + ";; esac\n");
    if (machine.node) {
        writeProgram(bin + "/node", "");
        writeProgram(bin + "/npm", "");
    }

    SetupRun run;
    // The order of the redirections matters: stderr takes over the captured stream before stdout
    // is discarded, so errors holds stderr alone. With env -i, nothing of the caller's environment
    // reaches the script except the three variables given.
    run.errors = runCommand("env -i PATH=" + shellQuote(bin) + " STUB_BIN=" + shellQuote(bin) +
                                " STUB_UID=" + (machine.root ? "0" : "1000") + " " + bin + "/bash " +
                                shellQuote(work.file("tree/scripts/setup.sh")) + " 2>&1 >/dev/null",
                            &run.status);
    run.aptCalls = readFile(log);
    return run;
}

TEST(Setup, InstallsAsRootOrThroughSudoAndAsksForNpmOnlyWhereNodeLacksIt) {
    std::string all;
    // The space after each name lets "nodejs" follow directly: packages a and b give "a b nodejs".
    for (const std::string& package : setupPackages()) all += package + " ";
    const std::string install = "root: install -y -qq --no-install-recommends ";
    struct Case {
        const char* name;
        Machine machine;
        int status;
        std::string aptCalls;
        std::string error;  // a part of what it says on stderr, "" for nothing to check
    };
    // The log must match exactly, so an extra or missing apt-get run fails a case. In the first,
    // npm is still absent after nodejs is installed, which adds a third call for npm alone. In the
    // second, the user gets "root:" lines only by way of the sudo stub. The last two expect no
    // call, not even an update.
    const Case cases[] = {
        {"root, a nodejs without npm", {.root = true}, 0,
         "root: update -qq\n" + install + all + "nodejs\n" + install + "npm\n", ""},
        {"a user with sudo, a nodejs that carries npm", {.sudo = true, .nodejsHasNpm = true}, 0,
         "root: update -qq\n" + install + all + "nodejs\n", ""},
        {"a user without sudo", {}, 1, "", "apt-get install --no-install-recommends " + all + "nodejs\n"},
        {"everything in place", {.sudo = true, .packagesInstalled = true, .node = true}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupRun run = runSetup(c.machine);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(run.aptCalls, c.aptCalls);
        if (!c.error.empty()) {
            EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        }
    }
}

}  // namespace
}  // namespace quorin
