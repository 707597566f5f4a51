/*
 * Drives a detached tmux server through shell commands and reads the results back from pane
 * captures, from files the pane's shell writes and from /proc. startCommand, which startViewer
 * goes through, gives the session its socket and file names; the calls that type, capture or
 * resize build their command lines from that socket, so it has to run first. The waits poll
 * against a deadline. Once waitForExit has seen the program end, terminalRestoreProblems can judge
 * the modes and the screen it left behind, and the destructor removes the server and the files.
 */
#include "support/tmux.h"

#include "support/files.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef QUORIN_BINARY
#error "QUORIN_BINARY must name the viewer binary"
#endif

namespace quorin::test {

namespace {

// -u: the pane speaks UTF-8 whatever the locale of the test run.
std::string tmux(const TmuxSession& session) { return "tmux -u -L " + session.socket + " -f /dev/null "; }

// A poll of the pane starts a shell and a tmux client, so the waiting loops rest between looks
// instead of starting processes without a break.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// The steady clock keeps a deadline unaffected when the system's time of day is set.
long long nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Inside single quotes the shell takes everything literally but the quote itself, so that one
// closes the quotes, stands escaped and opens them again: it's becomes 'it'\''s'. Empty text
// becomes '', which is still a word of its own.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string runCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The output has been read to its end before this, so a command that fills the pipe cannot
    // block while pclose waits for it. A command that exits with 3 gives 3; one killed by a signal
    // gives -1.
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TmuxSession::~TmuxSession() {
    // A session that got no socket name has no server to kill, and -L without a name would take
    // the following -f as one.
    if (!socket.empty()) {
        runCommand(tmux(*this) + "kill-server 2>/dev/null");
        // The server does not always take its socket file with it.
        const char* tmpdir = std::getenv("TMUX_TMPDIR");
        // Where tmux keeps the socket of a -L server: user 1000 without TMUX_TMPDIR has it in
        // /tmp/tmux-1000/.
        const std::string socketFile = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                                       "/tmux-" + std::to_string(getuid()) + "/" + socket;
        std::remove(socketFile.c_str());
    }
    if (!exitFile.empty()) std::remove(exitFile.c_str());
    if (!sttyFile.empty()) std::remove(sttyFile.c_str());
}

bool startCommand(TmuxSession& session, const std::string& folder, const std::string& commandLine,
                  int columns, int rows) {
    int status = 0;
    runCommand("command -v tmux", &status);
    if (status != 0) {
        session.error = "tmux is not installed: the real-terminal tests cannot run";
        return false;
    }
    // The process id keeps test processes running side by side apart, the counter the sessions
    // within one: process 4242 uses 4242-0, then 4242-1.
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(counter++);
    session.socket = "quorin-test-" + id;
    session.folder = folder;
    session.exitFile = "/tmp/quorin-tmux-exit-" + id;
    session.sttyFile = "/tmp/quorin-tmux-stty-" + id;
    // A file left under the same id by an earlier process would pass for this program's exit.
    std::remove(session.exitFile.c_str());

    // The exit status and the modes go to files, so the pane keeps the program's last screen.
    const std::string script = commandLine + "; echo $? > " + shellQuote(session.exitFile + ".part") +
                               "; stty -a > " + shellQuote(session.sttyFile) + "; mv " +
                               shellQuote(session.exitFile + ".part") + " " + shellQuote(session.exitFile) +
                               "; printf %s " + shellQuote(kAfterExitMarker) + "; exec sleep 100000";
    // The script is quoted twice: the outer quotes are used up by the shell that reads this
    // command, the inner ones by the shell tmux starts, which then hands sh -c the script as one
    // word. Standard error is joined in so that tmux's own message reaches session.error.
    const std::string command = tmux(session) + "new-session -d -x " + std::to_string(columns) + " -y " +
                                std::to_string(rows) + " -c " + shellQuote(folder) + " " +
                                shellQuote("sh -c " + shellQuote(script)) + " 2>&1";
    const std::string output = runCommand(command, &status);
    if (status != 0) {
        session.error = "tmux new-session failed: " + output;
        return false;
    }
    session.started = true;
    return true;
}

bool startViewer(TmuxSession& session, const std::string& folder, int columns, int rows,
                 const std::vector<std::string>& environment) {
    // With TERM=linux the command becomes env 'TERM=linux' 'BINARY', so the stty and printf after
    // it keep the pane's own settings.
    std::string viewer = environment.empty() ? "" : "env ";
    for (const std::string& setting : environment) viewer += shellQuote(setting) + " ";
    viewer += shellQuote(QUORIN_BINARY);
    return startCommand(session, folder, viewer, columns, rows);
}

void sendKeys(TmuxSession& session, const std::vector<std::string>& keyNames) {
    for (const std::string& name : keyNames) runCommand(tmux(session) + "send-keys " + shellQuote(name));
}

void sendText(TmuxSession& session, const std::string& text) {
    // With -l the word Enter is typed as five letters, and -- lets the text begin with a dash.
    runCommand(tmux(session) + "send-keys -l -- " + shellQuote(text));
}

void sendBytes(TmuxSession& session, const std::string& bytes) {
    std::string command = tmux(session) + "send-keys -H";
    // Room for a blank, two digits and the closing null. The bytes are taken as unsigned, since a
    // negative char would print as more than two digits; ESC [ A becomes " 1b 5b 41" and goes out
    // in a single call.
    char hex[4];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        command += hex;
    }
    runCommand(command);
}

std::string paneText(TmuxSession& session) { return runCommand(tmux(session) + "capture-pane -p"); }

std::string paneColours(TmuxSession& session) { return runCommand(tmux(session) + "capture-pane -p -e"); }

std::string paneRow(TmuxSession& session, int row) {
    std::istringstream lines(paneText(session));
    std::string line;
    for (int r = 1; std::getline(lines, line); ++r)
        if (r == row) return line;
    return "";
}

bool waitForText(TmuxSession& session, const std::string& text, int timeoutMs) {
    const long long deadline = nowMilliseconds() + timeoutMs;
    // The pane is looked at once even when timeoutMs is 0. Rows are separate lines in the capture,
    // so a text wrapped over two rows is not found.
    do {
        if (paneText(session).find(text) != std::string::npos) return true;
        pause();
    } while (nowMilliseconds() < deadline);
    return false;
}

int waitForExit(TmuxSession& session, int timeoutMs) {
    const long long deadline = nowMilliseconds() + timeoutMs;
    do {
        // The file gets this name by a rename after the modes are written, so what is read here is
        // the whole status.
        const std::string status = readFile(session.exitFile);
        if (!status.empty()) {
            // The marker shows that the shell has gone on past the viewer and its modes are recorded.
            waitForText(session, kAfterExitMarker, 2000);
            return std::stoi(status);
        }
        pause();
    } while (nowMilliseconds() < deadline);
    return -1;
}

std::string terminalRestoreProblems(TmuxSession& session) {
    std::string problems;
    // The added blanks give the first and last words a separator on both sides. stty writes a mode
    // that is off as -echo, which " echo" does not match, and echoe fails on the character after
    // it.
    const std::string stty = " " + readFile(session.sttyFile) + " ";
    auto modeOn = [&stty](const std::string& mode) {
        for (const char* separator : {" ", "\n"})
            for (const char* end : {" ", "\n", ";"})
                if (stty.find(separator + mode + end) != std::string::npos) return true;
        return false;
    };
    if (stty.size() < 10) problems += "no stty -a output; ";
    for (const char* mode : {"echo", "icanon", "isig", "icrnl"})
        if (!modeOn(mode)) problems += std::string(mode) + " is off; ";
    const std::string cursor = runCommand(tmux(session) + "display -p '#{cursor_flag}'");
    if (cursor.rfind("1", 0) != 0) problems += "cursor hidden; ";
    // The marker is printed after the viewer: none of the viewer's colours may cling to it. The
    // colour state is followed through every SGR of the capture up to the marker.
    const std::string colours = paneColours(session);
    const std::size_t marker = colours.find(kAfterExitMarker);
    if (marker == std::string::npos) {
        problems += "marker not shown; ";
    } else {
        bool foreground = false, background = false, blink = false;
        // When no sequence is left, find gives npos, which is not below marker, and the loop ends.
        // In ESC[31m ESC[39m the 31 sets foreground and the 39 clears it, so nothing is reported.
        for (std::size_t at = colours.find("\x1b["); at < marker; at = colours.find("\x1b[", at + 1)) {
            const std::size_t end = colours.find('m', at);
            if (end == std::string::npos || end > marker) break;
            std::istringstream parameters(colours.substr(at + 2, end - at - 2));
            std::string item;
            bool any = false;
            while (std::getline(parameters, item, ';')) {
                any = true;
                const int value = item.empty() ? 0 : std::stoi(item);
                if (value == 0) foreground = background = blink = false;
                else if (value == 39) foreground = false;
                else if (value == 49) background = false;
                else if (value == 5) blink = true;
                else if (value == 25) blink = false;
                else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) foreground = true;
                else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) background = true;
            }
            // ESC[m has no parameters at all and resets like ESC[0m.
            if (!any) foreground = background = blink = false;
        }
        if (foreground) problems += "foreground colour left on; ";
        if (background) problems += "background colour left on; ";
        if (blink) problems += "blinking left on; ";
    }
    return problems;
}

void resizePane(TmuxSession& session, int columns, int rows) {
    runCommand(tmux(session) + "resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

int viewerPid(TmuxSession& session) {
    // The pane's own process is a shell; the program is looked for as the first child the kernel
    // lists for it.
    const std::string shell = runCommand(tmux(session) + "display -p '#{pane_pid}'");
    if (shell.empty()) return 0;
    const std::string children =
        readFile("/proc/" + std::to_string(std::stoi(shell)) + "/task/" + std::to_string(std::stoi(shell)) +
                      "/children");
    if (children.empty()) return 0;
    return std::stoi(children);
}

int unreadInput(int pid) {
    const std::string terminal = "/proc/" + std::to_string(pid) + "/fd/0";
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. FIONREAD counts the
    // waiting bytes without taking them, so the process still gets them.
    const int fd = open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int count = -1;
    if (ioctl(fd, FIONREAD, &count) != 0) count = -1;
    close(fd);
    return count;
}

bool waitForUnreadInput(int pid, int count, int timeoutMs) {
    const long long deadline = nowMilliseconds() + timeoutMs;
    do {
        if (unreadInput(pid) == count) return true;
        pause();
    } while (nowMilliseconds() < deadline);
    return false;
}

long long bytesRead(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    // The file holds pairs such as "rchar: 5120", and the name is read with its colon. If it
    // cannot be opened, the first read fails and -1 is returned.
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

bool waitForBytesRead(int pid, long long count, int timeoutMs) {
    const long long deadline = nowMilliseconds() + timeoutMs;
    do {
        // The total only grows, so passing count between two polls still ends the wait;
        // waitForUnreadInput needs the exact number, as input is also taken away.
        if (bytesRead(pid) >= count) return true;
        pause();
    } while (nowMilliseconds() < deadline);
    return false;
}

}  // namespace quorin::test
