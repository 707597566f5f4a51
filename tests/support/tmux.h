// Runs the real viewer (QUORIN_BINARY) in a detached tmux pane, so tests can type real key sequences
// and read back what a real terminal emulator shows. Every step is bounded in time; a missing tmux is
// reported as a failure by startViewer, never as a silent pass.
#pragma once

#include <string>
#include <vector>

namespace quorin::test {

struct TmuxSession {
    std::string socket;  // the private server (tmux -L), killed by the destructor
    std::string folder;  // where the viewer runs
    std::string exitFile;
    std::string sttyFile;
    std::string error;  // why startViewer failed
    bool started = false;

    TmuxSession() = default;
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
};

// The text the pane's shell prints once the viewer has ended, right where the viewer left the cursor.
inline const std::string kAfterExitMarker = "[ended]";

// Starts the viewer in `folder` in a pane of columns x rows. When the viewer ends, the pane's shell
// records its exit status and `stty -a`, prints kAfterExitMarker and keeps the pane open.
// `environment` entries ("TERM=linux") are set for the viewer only.
[[nodiscard]] bool startViewer(TmuxSession& session, const std::string& folder, int columns = 80,
                               int rows = 25, const std::vector<std::string>& environment = {});

// The same for any shell command line (run by sh -c in `folder`).
[[nodiscard]] bool startCommand(TmuxSession& session, const std::string& folder,
                                const std::string& commandLine, int columns = 80, int rows = 25);

// tmux key names, one per element: "F1", "Escape", "Enter", "Up", "C-c", "BSpace".
void sendKeys(TmuxSession& session, const std::vector<std::string>& keyNames);
// Text typed literally (send-keys -l).
void sendText(TmuxSession& session, const std::string& text);
// Raw bytes as a terminal would send them (for sequences tmux has no name for), one byte per key.
void sendBytes(TmuxSession& session, const std::string& bytes);

// The pane as text (capture-pane -p): one line per row, trailing blanks trimmed.
std::string paneText(TmuxSession& session);
// The pane with its colours as SGR sequences (capture-pane -p -e).
std::string paneColours(TmuxSession& session);
// One row of paneText, counted from 1 ("" beyond the last).
std::string paneRow(TmuxSession& session, int row);

// Polls the pane until it shows `text` (true) or timeoutMs passes (false).
bool waitForText(TmuxSession& session, const std::string& text, int timeoutMs = 5000);

// Polls until the viewer has ended; its exit status, or -1 if it is still running after timeoutMs.
int waitForExit(TmuxSession& session, int timeoutMs = 5000);

// After the viewer has ended: what is wrong with the terminal it gave back ("" when nothing): echo
// and icanon must be on, the cursor visible, and the text printed after it free of leftover colour.
std::string terminalRestoreProblems(TmuxSession& session);

void resizePane(TmuxSession& session, int columns, int rows);

// The process id of the viewer while it runs (0 when not found).
int viewerPid(TmuxSession& session);

// How many bytes typed into the terminal of process `pid` wait unread (-1 when that cannot be seen),
// and a wait until exactly `count` do (false after timeoutMs).
int unreadInput(int pid);
bool waitForUnreadInput(int pid, int count, int timeoutMs = 5000);
// The bytes process `pid` has read so far (rchar of /proc/PID/io; -1 when that cannot be seen), and a
// wait until that reaches `count`.
long long bytesRead(int pid);
bool waitForBytesRead(int pid, long long count, int timeoutMs = 5000);

// Runs a shell command; its standard output, and its exit status in *status when given.
std::string runCommand(const std::string& command, int* status = nullptr);
std::string shellQuote(const std::string& text);

}  // namespace quorin::test
