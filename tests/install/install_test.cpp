// Installing from source and from the Debian package, each from a build of its own made by the real
// Makefile targets with GoogleTest hidden from CMake: the installed files (and nothing else), the
// paths they name, stripping, the uninstall, the package's control fields, change log, lintian's
// verdict and reproducibility, and the installed programs running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/journey.h"
#include "support/namespaces.h"
#include "support/tmux.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempFolder;

// `make TARGET ARGUMENTS` in the source tree, its output kept in `log`. The make that runs the tests
// must not lend this one its job server or its variables.
std::string makeCommand(const std::string& targetAndArguments, const std::string& log) {
    return "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C " + shellQuote(QUORIN_SOURCE_DIR) + " " +
           targetAndArguments + " >" + shellQuote(log) + " 2>&1";
}

// Every file (not folder) under `root`, as paths relative to it.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

std::set<std::string> underPrefix(const std::string& prefix, const std::set<std::string>& paths) {
    std::set<std::string> full;
    for (const std::string& path : paths) full.insert(prefix + "/" + path);
    return full;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

const std::string kVersionLine = "sjt (Quorin) " QUORIN_VERSION "\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// The sections of an ELF file that stripping removes.
bool hasSymbols(const std::string& binary) {
    const std::string sections = runCommand("readelf -S -W " + shellQuote(binary));
    return contains(sections, " .symtab ") || contains(sections, " .debug_info ");
}

// Files under `stage` not owned by `uid`, one a line.
std::string notOwnedBy(uid_t uid, const std::string& folder) {
    return runCommand("find " + shellQuote(folder) + " ! -user " + std::to_string(uid) + " 2>&1");
}

// The shells a new user starts, each in a terminal of its own with a home of its own, find sjt's
// completions where an install put them, without being told: `sjt ht` and Tab gives `sjt html`, then
// `--o` and Tab `--output`. `binds` put the installed folders in their places for the shells alone;
// `path` is their PATH.
void expectShellsComplete(const std::vector<test::Bind>& binds, const std::string& path) {
    // As a new user has them: Debian's ~/.bashrc for new users, which loads bash-completion; a ~/.zshrc
    // that turns the completion system on, as zsh's set-up for new users offers; fish as it comes.
    const std::string newUsersBashrc = readFile("/etc/skel/.bashrc");
    ASSERT_NE(newUsersBashrc.find("bash_completion"), std::string::npos)
        << "/etc/skel/.bashrc, a new user's ~/.bashrc, does not load bash-completion";
    const struct {
        std::string shell, rcFile, rc;
    } shells[] = {{"bash", ".bashrc", newUsersBashrc}, {"zsh", ".zshrc", "autoload -Uz compinit && compinit\n"},
                  {"fish", "", ""}};
    for (const auto& [shell, rcFile, rc] : shells) {
        SCOPED_TRACE(shell);
        TempFolder home;
        if (!rcFile.empty()) test::writeFile(home.file(rcFile), rc);
        runCommand("chown -R " + std::to_string(test::unprivilegedUid()) + " " + shellQuote(home.path));
        // No XDG_DATA_DIRS: a shell must find the files in their places by itself.
        const std::string start = "env -i HOME=" + shellQuote(home.path) + " TERM=\"$TERM\" LANG=C.UTF-8 PATH=" +
                                  shellQuote(path) + " " + shell;
        test::TmuxSession session;
        ASSERT_TRUE(test::startCommand(session, home.path, test::withBinds(binds, start, true), 100, 30))
            << session.error;
        test::sendText(session, "echo rea''dy");
        test::sendKeys(session, {"Enter"});
        ASSERT_TRUE(test::waitForText(session, "ready", 10000)) << test::paneText(session);
        test::sendText(session, "sjt ht");
        test::sendKeys(session, {"Tab"});
        EXPECT_TRUE(test::waitForText(session, "sjt html", 10000)) << test::paneText(session);
        test::sendText(session, "--o");
        test::sendKeys(session, {"Tab"});
        EXPECT_TRUE(test::waitForText(session, "sjt html --output", 10000)) << test::paneText(session);
    }
}

// What `make install` puts under /usr/local on this machine (fish's completions in fish's own folder).
const std::set<std::string> kInstalledUnderUsrLocal = [] {
    std::set<std::string> files = underPrefix(
        "usr/local", {"bin/quorin", "bin/sjt", "share/man/man1/quorin.1", "share/man/man1/sjt.1",
                      "share/man/man5/sjt.5", "share/man/man5/sjs.5", "share/doc/quorin/README.md",
                      "share/doc/quorin/subject-format.md", "share/doc/quorin/CHANGELOG.md",
                      "share/doc/quorin/LICENSE", "share/quorin/demo/demo.sjs", "share/quorin/demo/AUTO.SJT",
                      "share/vim/vimfiles/syntax/sjs.vim", "share/vim/vimfiles/ftdetect/sjs.vim",
                      "share/quorin/editors/sjs.tmLanguage.json", "share/bash-completion/completions/sjt",
                      "share/zsh/site-functions/_sjt"});
    files.insert("usr/share/fish/vendor_completions.d/sjt.fish");
    return files;
}();

// A user builds; root installs, which builds nothing and leaves the build the user's; the user builds
// and installs again. Each from the real Makefile, into staging folders, with GoogleTest hidden.
TEST(Install, CopiesWhatTheUsersBuildMadeIntoItsPrefixAndUninstallTakesItAway) {
    TempFolder work;
    fs::permissions(work.path, fs::perms::owner_all | fs::perms::others_exec);  // the user passes through
    const std::string mine = work.file("mine");  // the user's own
    fs::create_directory(mine);
    runCommand("chown " + std::to_string(test::unprivilegedUid()) + " " + shellQuote(mine));
    const std::string build = mine + "/build";
    auto run = [&](bool root, const std::string& arguments, const std::string& log) {
        int status = -1;
        const std::string command = makeCommand(arguments + " BUILD=" + shellQuote(build), mine + "/" + log);
        runCommand(root ? test::asRoot(command) : test::asUser(command), &status);
        return status;
    };
    auto said = [&](const std::string& log) { return readFile(mine + "/" + log); };

    // No build yet: install says how to make one, and makes nothing.
    EXPECT_EQ(run(true, "install", "early.log"), 2);
    EXPECT_TRUE(contains(said("early.log"), build + "/ holds no finished build to install; make it first,"))
        << said("early.log");
    EXPECT_TRUE(contains(said("early.log"), " with: make build BUILD=" + build + "\n")) << said("early.log");
    EXPECT_FALSE(fs::exists(build));

    ASSERT_EQ(run(false, "build JOBS=2 CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "build.log"), 0)
        << said("build.log");
    // Without GoogleTest the tests are left out, and the build says so.
    EXPECT_TRUE(contains(said("build.log"), "GoogleTest was not found"));
    EXPECT_FALSE(fs::exists(build + "/quorin_tests"));

    // install-strip and install, as root: the same files, the programs stripped or not.
    const std::string stripped = work.file("stripped");
    const std::string stage = work.file("stage");
    ASSERT_EQ(run(true, "install-strip DESTDIR=" + shellQuote(stripped), "strip.log"), 0) << said("strip.log");
    ASSERT_EQ(run(true, "install DESTDIR=" + shellQuote(stage), "install.log"), 0) << said("install.log");
    EXPECT_EQ(notOwnedBy(test::unprivilegedUid(), build), "") << "files in the user's build/ that are not the user's";
    EXPECT_EQ(filesUnder(stage), kInstalledUnderUsrLocal);
    EXPECT_EQ(filesUnder(stripped), kInstalledUnderUsrLocal);
    const std::string prefix = stage + "/usr/local";
    for (const char* program : {"bin/quorin", "bin/sjt"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(hasSymbols(prefix + "/" + program));
        EXPECT_FALSE(hasSymbols(stripped + "/usr/local/" + program));
    }
    EXPECT_EQ(runCommand(shellQuote(stripped + "/usr/local/bin/sjt") + " --version"), kVersionLine);

    EXPECT_EQ(runCommand(shellQuote(prefix + "/bin/sjt") + " --version"), kVersionLine);
    // The manual pages, the help and the demo name the files where this prefix puts them.
    EXPECT_TRUE(contains(readFile(prefix + "/share/man/man1/quorin.1"), "/usr/local/share/quorin/demo"));
    const std::string help = runCommand(shellQuote(prefix + "/bin/sjt") + " --help");
    const std::string demoPages =
        runCommand(shellQuote(prefix + "/bin/sjt") + " text " + shellQuote(prefix + "/share/quorin/demo/AUTO.SJT"));
    EXPECT_TRUE(contains(help, "\n/usr/local/share/doc/quorin/subject-format.md.\n")) << help;
    for (const char* path : {"/usr/local/bin/sjt build mine.sjs", "/usr/local/share/quorin/demo/demo.sjs",
                             "/usr/local/share/doc/quorin/README.md"})
        EXPECT_TRUE(contains(demoPages, path)) << path;
    for (const char* path : {"docs/", "build/", "examples/", " README.md"}) {
        EXPECT_FALSE(contains(help, path)) << path;
        EXPECT_FALSE(contains(demoPages, path)) << path;
    }
    // The installed source is the installed subject's.
    ASSERT_EQ(runCommand(shellQuote(prefix + "/bin/sjt") + " build " + shellQuote(prefix + "/share/quorin/demo/demo.sjs") +
                         " -o " + shellQuote(work.file("AUTO.SJT")) + " && echo built"),
              "built\n");
    EXPECT_EQ(readFile(work.file("AUTO.SJT")), readFile(prefix + "/share/quorin/demo/AUTO.SJT"));

    // With the install in its place, the shells complete sjt from it.
    expectShellsComplete({{prefix, "/usr/local"},
                          {stage + "/usr/share/fish/vendor_completions.d", "/usr/share/fish/vendor_completions.d"}},
                         "/usr/local/bin:/usr/bin:/bin");

    // uninstall names the install it has a record of when asked for another, and keeps its files.
    EXPECT_EQ(run(true, "uninstall DESTDIR=" + shellQuote(stripped), "other.log"), 2);
    EXPECT_TRUE(contains(said("other.log"), "the last install from " + build + "/ went to /usr/local in DESTDIR " + stage +
                                                ", not /usr/local in DESTDIR " + stripped +
                                                "; to remove it: make uninstall BUILD=" + build + " DESTDIR=" + stage + "\n"))
        << said("other.log");
    EXPECT_EQ(filesUnder(stripped), kInstalledUnderUsrLocal);
    // It removes exactly what the install put in place, naming each; a file of the user's beside
    // them stays, and so do the folders they share.
    test::writeFile(stage + "/usr/local/bin/mine", "mine");
    ASSERT_EQ(run(true, "uninstall DESTDIR=" + shellQuote(stage), "uninstall.log"), 0) << said("uninstall.log");
    EXPECT_EQ(filesUnder(stage), std::set<std::string>{"usr/local/bin/mine"});
    EXPECT_FALSE(fs::exists(stage + "/usr/local/share/quorin"));
    EXPECT_FALSE(fs::exists(stage + "/usr/local/share/doc/quorin"));
    EXPECT_TRUE(fs::exists(stage + "/usr/local/share/man/man1"));
    for (const std::string& file : kInstalledUnderUsrLocal)
        EXPECT_TRUE(contains(said("uninstall.log"), "removed " + stage + "/" + file + "\n")) << file;
    EXPECT_TRUE(contains(said("uninstall.log"), "make uninstall: removed the 18 files the last install put in place\n"))
        << said("uninstall.log");
    EXPECT_EQ(run(true, "uninstall DESTDIR=" + shellQuote(stage), "again.log"), 2);
    EXPECT_TRUE(contains(said("again.log"), "nothing to remove")) << said("again.log");

    // The user builds and installs again, in the folder root installed from.
    ASSERT_EQ(run(false, "build JOBS=2", "rebuild.log"), 0) << said("rebuild.log");
    ASSERT_EQ(run(false, "install DESTDIR=" + shellQuote(mine + "/stage"), "mine.log"), 0) << said("mine.log");
    EXPECT_EQ(filesUnder(mine + "/stage"), kInstalledUnderUsrLocal);
    EXPECT_EQ(notOwnedBy(test::unprivilegedUid(), build), "");

    // Another prefix takes a build for it; a build older than its sources, a build again.
    EXPECT_EQ(run(false, "install PREFIX=/opt/q", "prefix.log"), 2);
    EXPECT_TRUE(contains(said("prefix.log"), " is built for /usr/local, and what it installs names the places under it; "
                                             "to install under /opt/q, build for it first: make build BUILD=" +
                                                 build + " PREFIX=/opt/q\n"))
        << said("prefix.log");
    runCommand(test::asUser("touch -d @0 " + shellQuote(build + "/installed/ready")));
    EXPECT_EQ(run(false, "install DESTDIR=" + shellQuote(mine + "/late"), "stale.log"), 2);
    EXPECT_TRUE(contains(said("stale.log"), " was built; build it again first, with: make build BUILD=" + build + "\n"))
        << said("stale.log");
    EXPECT_FALSE(fs::exists(mine + "/late"));
    if (::geteuid() != 0) runCommand(test::asRoot("rm -rf " + shellQuote(stage) + " " + shellQuote(stripped)));
}

// The Debian packages that provide the shared libraries `binary` links directly, found from the file
// each one loads (the same library may exist for other architectures too).
std::set<std::string> packagesOfLinkedLibraries(const std::string& binary, std::string& problems) {
    std::set<std::string> packages;
    const std::string loaded = runCommand("ldd " + shellQuote(binary));
    std::istringstream needed(runCommand("objdump -p " + shellQuote(binary) + " | awk '$1 == \"NEEDED\" {print $2}'"));
    for (std::string soname; std::getline(needed, soname);) {
        const std::size_t arrow = loaded.find(soname + " => /");
        if (arrow == std::string::npos) {
            problems += "ldd does not show where " + soname + " is loaded from; ";
            continue;
        }
        const std::size_t start = arrow + soname.size() + 4;
        const std::string path = loaded.substr(start, loaded.find(' ', start) - start);
        // With /lib a link to /usr/lib, dpkg may know the file under either name.
        bool found = false;
        for (const std::string& candidate : {path, path.starts_with("/usr/") ? path.substr(4) : "/usr" + path}) {
            int status = -1;
            const std::string owners = runCommand("dpkg -S " + shellQuote(candidate) + " 2>/dev/null", &status);
            if (status != 0) continue;
            std::istringstream names(owners.substr(0, owners.find(": /")));
            for (std::string name; std::getline(names, name, ',');) {
                name.erase(0, name.find_first_not_of(' '));
                packages.insert(name.substr(0, name.find(':')));
                found = true;
            }
            break;
        }
        if (!found) problems += "no package provides " + path + "; ";
    }
    if (packages.empty()) problems += "no linked library was found for " + binary + "; ";
    return packages;
}

// The words of `text` without Markdown's marks, link addresses and list bullets, and without a closing
// colon.
std::vector<std::string> plainWords(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\]\([^)]*\)|[`\[])"), "");
    for (char& c : text)
        if (c == '#') c = ' ';
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word == "-" || word == "*") continue;
        if (word.back() == ':') word.pop_back();
        words.push_back(word);
    }
    return words;
}

// `make package` into the folders `first` and `second` of `work` at once; the two packages' paths, or
// the logs of what failed in `problems`.
std::pair<std::string, std::string> twoPackages(const TempFolder& work, const std::string& architecture,
                                                std::string& problems) {
    const std::vector<std::string> names{"first", "second"};
    std::string both;
    for (const std::string& name : names)
        both += "(" +
                makeCommand("package JOBS=2 PACKAGE_BUILD=" + shellQuote(work.file(name)) +
                                " CMAKE_ARGS='-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli'",
                            work.file(name + ".log")) +
                "; echo $? >" + shellQuote(work.file(name + ".status")) + ") & ";
    runCommand(both + "wait");
    std::vector<std::string> debs;
    for (const std::string& name : names) {
        debs.push_back(work.file(name + "/quorin_" QUORIN_VERSION "_" + architecture + ".deb"));
        if (trimmed(readFile(work.file(name + ".status"))) != "0" || !fs::exists(debs.back()))
            problems += "make package into " + name + " failed:\n" + readFile(work.file(name + ".log"));
    }
    return {debs[0], debs[1]};
}

TEST(DebianPackage, HoldsTheInstalledFilesWithComputedDependenciesAndRuns) {
    TempFolder work;
    fs::permissions(work.path, fs::perms::owner_all | fs::perms::others_exec);  // the shells' user runs sjt here
    const std::string architecture = trimmed(runCommand("dpkg --print-architecture"));
    ASSERT_FALSE(architecture.empty()) << "dpkg is needed to check the package";
    std::string buildProblems;
    const auto [deb, again] = twoPackages(work, architecture, buildProblems);
    ASSERT_EQ(buildProblems, "");

    // Built in two folders, the package is the same to the byte (and its files carry the last commit's
    // time, below).
    EXPECT_EQ(readFile(deb), readFile(again)) << "two builds of the same tree differ";

    auto field = [&](const std::string& name) {
        return trimmed(runCommand("dpkg-deb -f " + shellQuote(deb) + " " + name));
    };
    EXPECT_EQ(field("Package"), "quorin");
    EXPECT_EQ(field("Version"), QUORIN_VERSION);
    EXPECT_EQ(field("Architecture"), architecture);
    EXPECT_NE(field("Maintainer").find('<'), std::string::npos) << field("Maintainer");
    EXPECT_EQ(field("Description").substr(0, 44), "menu-driven page viewer for the text console");
    // What map and png need to draw is recommended, not depended on: every other command runs without.
    EXPECT_EQ(field("Recommends"), "graphviz, libansilove1, libmicrohttpd12");

    // lintian, as Debian checks a package, finds no error and nothing to warn of.
    int lintianStatus = -1;
    const std::string lintian =
        runCommand("lintian --fail-on error,warning " + shellQuote(deb) + " 2>&1", &lintianStatus);
    EXPECT_EQ(lintianStatus, 0) << lintian;

    const std::string root = work.file("root");
    int status = -1;
    runCommand("dpkg-deb -x " + shellQuote(deb) + " " + shellQuote(root), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(filesUnder(root), underPrefix("usr", {"bin/quorin", "bin/sjt", "share/man/man1/quorin.1.gz",
                                                     "share/man/man1/sjt.1.gz", "share/man/man5/sjt.5.gz",
                                                     "share/man/man5/sjs.5.gz", "share/doc/quorin/README.md",
                                                     "share/doc/quorin/subject-format.md",
                                                     "share/doc/quorin/changelog.gz", "share/doc/quorin/copyright",
                                                     "share/quorin/demo/demo.sjs", "share/quorin/demo/AUTO.SJT",
                                                     "share/vim/vimfiles/syntax/sjs.vim",
                                                     "share/vim/vimfiles/ftdetect/sjs.vim",
                                                     "share/quorin/editors/sjs.tmLanguage.json",
                                                     "share/bash-completion/completions/sjt",
                                                     "share/zsh/vendor-completions/_sjt",
                                                     "share/fish/vendor_completions.d/sjt.fish"}));
    EXPECT_EQ(readFile(root + "/usr/share/doc/quorin/copyright"),
              readFile(std::string(QUORIN_SOURCE_DIR) + "/LICENSE"));
    const std::string commitTime = trimmed(runCommand("git -C " + shellQuote(QUORIN_SOURCE_DIR) + " log -1 --format=%ct"));
    ASSERT_FALSE(commitTime.empty()) << "git is needed to date the package";
    EXPECT_EQ(trimmed(runCommand("stat -c %Y " + shellQuote(root + "/usr/bin/quorin"))), commitTime);

    // The change log is Debian's form of CHANGELOG.md: its newest entry is this version, and every word
    // of CHANGELOG.md's versions is in it, in order.
    const std::string changelog = work.file("changelog");
    runCommand("gzip -dc " + shellQuote(root + "/usr/share/doc/quorin/changelog.gz") + " >" + shellQuote(changelog));
    int parseStatus = -1;
    const std::string parsed = runCommand("dpkg-parsechangelog -l " + shellQuote(changelog) + " 2>&1", &parseStatus);
    EXPECT_EQ(parseStatus, 0) << parsed;
    EXPECT_TRUE(contains(parsed, "\nVersion: " QUORIN_VERSION "\n")) << parsed;
    EXPECT_TRUE(contains(parsed, "\nMaintainer: " + field("Maintainer") + "\n")) << parsed;
    std::string debianText;  // the entries' changes, without their first and last lines
    std::istringstream debianLines(readFile(changelog));
    for (std::string line; std::getline(debianLines, line);)
        if (line.starts_with("  ")) debianText += line + "\n";
    std::string markdownText;  // what follows the first version's heading, without the headings of versions
    std::istringstream markdownLines(readFile(std::string(QUORIN_SOURCE_DIR) + "/CHANGELOG.md"));
    bool inVersions = false;
    for (std::string line; std::getline(markdownLines, line);) {
        if (line.starts_with("## ")) inVersions = true;
        else if (inVersions) markdownText += line + "\n";
    }
    EXPECT_FALSE(markdownText.empty());
    EXPECT_EQ(plainWords(debianText), plainWords(markdownText));

    // Every library the programs link comes from a package the Depends field names, and libansilove,
    // which sjt loads only to draw a png, is not among them.
    const std::string depends = field("Depends");
    std::string problems;
    for (const char* program : {"quorin", "sjt"})
        for (const std::string& package : packagesOfLinkedLibraries(root + "/usr/bin/" + program, problems))
            EXPECT_NE((", " + depends + ",").find(", " + package + " "), std::string::npos)
                << package << " is missing from Depends: " << depends;
    EXPECT_EQ(problems, "");
    EXPECT_FALSE(contains(depends, "libansilove")) << depends;
    EXPECT_FALSE(contains(depends, "libgd")) << depends;
    // What the programs load in all, as ldd lists it (the loader and the kernel's vDSO included).
    for (const auto& [program, most] : {std::pair{"quorin", 6u}, std::pair{"sjt", 15u}}) {
        const std::string libraries = runCommand("ldd " + shellQuote(root + "/usr/bin/" + program));
        EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
        EXPECT_LE(static_cast<std::size_t>(std::count(libraries.begin(), libraries.end(), '\n')), most)
            << program << " loads:\n" << libraries;
    }

    // The shells complete sjt from the package's files, in Debian's folders for them.
    expectShellsComplete({{root + "/usr/share/bash-completion/completions", "/usr/share/bash-completion/completions"},
                          {root + "/usr/share/zsh/vendor-completions", "/usr/share/zsh/vendor-completions"},
                          {root + "/usr/share/fish/vendor_completions.d", "/usr/share/fish/vendor_completions.d"}},
                         root + "/usr/bin:/usr/bin:/bin");

    EXPECT_EQ(runCommand(shellQuote(root + "/usr/bin/sjt") + " --version"), kVersionLine);
    const std::string page =
        runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + shellQuote(root + "/usr/share/man/man1/quorin.1.gz"));
    EXPECT_NE(page.find("/usr/share/quorin/demo"), std::string::npos) << page;

    // The unpacked viewer opens the unpacked demo by itself, and F10 ends it cleanly.
    test::TmuxSession session;
    ASSERT_TRUE(test::startCommand(session, root + "/usr/share/quorin/demo", shellQuote(root + "/usr/bin/quorin")))
        << session.error;
    EXPECT_TRUE(test::waitForText(session, "Welcome to Quorin")) << test::paneText(session);
    EXPECT_NE(test::paneText(session).find("How pages work"), std::string::npos);
    test::sendKeys(session, {"F10"});
    EXPECT_EQ(test::waitForExit(session), 0);
}

}  // namespace
}  // namespace quorin
