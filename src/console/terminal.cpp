// The real terminal: termios raw mode, one write per frame, key bytes in, and the signal handling that
// gives the terminal back on every way out. Signal handlers only set flags and wake the key wait
// through a pipe; the crash handlers restore with precomputed bytes and re-raise.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/keys.h"

namespace quorin {

namespace {

constexpr int kWriteStallMilliseconds = 1000;  // a terminal that takes nothing for this long is skipped
constexpr int kNapWithoutWakePipeMilliseconds = 100;
constexpr int kMostReadsWhileFull = 64;  // 256 KB of a flood dropped per look, then the program goes on

const char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
const char kHideCursor[] = "\x1b[?25l";
// The Linux virtual console can tune its bell: 800 Hz for 220 ms, the PC speaker's warning tone.
const char kLinuxBellTone[] = "\x1b[10;800]\x1b[11;220]";
const char kLinuxBellDefault[] = "\x1b[10]\x1b[11]";

// What the handlers may touch: flags, the wake pipe, and a ready-made restore.
volatile sig_atomic_t gTerminateSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gStopRequested = 0;
volatile sig_atomic_t gRawActive = 0;
int gWakePipe[2] = {-1, -1};
int gRestoreInFd = -1;
int gRestoreOutFd = -1;
termios gSavedModes{};
char gRestoreBytes[96];
std::size_t gRestoreLength = 0;

// The ends a user asks for: always ours, so the terminal is given back before the process goes.
constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Every other signal whose default action ends the process without it being a fault of ours: the
// same orderly end, unless the process was started with it ignored (then it ends nothing and stays
// ignored). The real-time signals are added at run time.
constexpr int kOtherEndingSignals[] = {SIGQUIT, SIGPIPE, SIGTRAP,   SIGSYS,  SIGXCPU, SIGXFSZ, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction gPreviousActions[NSIG];
bool gInstalled[NSIG] = {};

void wake() {
    if (gWakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = write(gWakePipe[1], &byte, 1);
    }
}

// Async-signal-safe: the precomputed bytes (no blocking: the descriptor is non-blocking), then the
// saved modes. Runs at most once per raw period.
void emergencyRestore() {
    if (!gRawActive) return;
    gRawActive = 0;
    if (gRestoreOutFd >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(gRestoreOutFd, gRestoreBytes, gRestoreLength);
    }
    if (gRestoreInFd >= 0) {
        while (tcsetattr(gRestoreInFd, TCSANOW, &gSavedModes) != 0 && errno == EINTR) {
        }
    }
}

// The handlers run between any two instructions of the program: errno is left as they found it.
void onTerminate(int signalNumber) {
    const int savedErrno = errno;
    gTerminateSignal = signalNumber;
    wake();
    errno = savedErrno;
}

void onJobSignal(int signalNumber) {
    const int savedErrno = errno;
    if (signalNumber == SIGWINCH) gResized = 1;
    if (signalNumber == SIGCONT) gContinued = 1;
    if (signalNumber == SIGTSTP) gStopRequested = 1;
    wake();
    errno = savedErrno;
}

// Gives the terminal back, then lets the signal do what it would have done without us (the
// previous handler, which may be a sanitizer's report, or the default: a core dump).
void onCrash(int signalNumber) {
    const int savedErrno = errno;
    emergencyRestore();
    sigaction(signalNumber, &gPreviousActions[signalNumber], nullptr);
    errno = savedErrno;
    raise(signalNumber);  // blocked until this handler returns; a hardware fault also recurs then
}

void restoreAtExit() { emergencyRestore(); }

void install(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait in poll() ends when a signal comes
    if (sigaction(signalNumber, &action, &gPreviousActions[signalNumber]) == 0) gInstalled[signalNumber] = true;
}

void installUnlessIgnored(int signalNumber, void (*handler)(int)) {
    struct sigaction now {};
    if (sigaction(signalNumber, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
    install(signalNumber, handler);
}

void installHandlers() {
    for (int s : kTerminateSignals) install(s, onTerminate);
    for (int s : kOtherEndingSignals) installUnlessIgnored(s, onTerminate);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < NSIG; ++s) installUnlessIgnored(s, onTerminate);
    for (int s : kJobSignals) install(s, onJobSignal);
    for (int s : kCrashSignals) install(s, onCrash);
}

void restoreHandlers() {
    for (int s = 1; s < NSIG; ++s) {
        if (!gInstalled[s]) continue;
        sigaction(s, &gPreviousActions[s], nullptr);
        gInstalled[s] = false;
    }
}

// The cursor's own shape back, the cursor shown, colours reset; on the Linux console also its bell.
std::string normalModes(const Terminal& terminal) {
    std::string out = "\x1b[0m";
    out += terminal.style.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    out += "\x1b[?25h";
    if (terminal.style.linuxConsole) out += kLinuxBellDefault;
    return out;
}

void prepareEmergencyRestore(const Terminal& terminal) {
    // Below the 80x25 screen (or on its last row, scrolled once), so a crash report starts on a line
    // of its own and the screen above stays readable.
    const std::string bytes = normalModes(terminal) + "\x1b[25;1H\r\n";
    gRestoreLength = std::min(bytes.size(), sizeof gRestoreBytes);
    std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
    gRestoreInFd = terminal.inFd;
    gRestoreOutFd = terminal.writeFd;
    gSavedModes = terminal.saved;
}

// A signal may interrupt the change (it may wait for output to drain): then it is made again.
bool setModes(int fd, const termios& modes) {
    for (;;) {
        if (tcsetattr(fd, TCSANOW, &modes) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool enterRawMode(Terminal& terminal) {
    termios raw = terminal.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_cflag |= CS8;
    // No ISIG: Ctrl-C is the break request and Ctrl-Z a key we turn into a suspend ourselves.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    // No output processing: the renderer's LF is a step down, not CR LF.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (!setModes(terminal.inFd, raw)) return false;
    gRawActive = 1;
    return true;
}

void leaveRawMode(Terminal& terminal) {
    gRawActive = 0;
    setModes(terminal.inFd, terminal.saved);
}

// One write of everything, never waiting long: a terminal that stops taking bytes for a second loses
// the rest of this frame (the next one is a full repaint), and one that reports an error (EIO after a
// hangup) gets nothing more.
bool writeAll(Terminal& terminal, const std::string& bytes) {
    if (terminal.hungUp) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(terminal.writeFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{terminal.writeFd, POLLOUT, 0};
            if (poll(&out, 1, kWriteStallMilliseconds) > 0 && (out.revents & POLLOUT)) continue;
            return false;
        }
        terminal.hungUp = true;
        return false;
    }
    return true;
}

void readSize(Terminal& terminal) {
    winsize size{};
    if (ioctl(terminal.writeFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        terminal.rows = size.ws_row;
        terminal.columns = size.ws_col;
    } else {
        terminal.rows = kTerminalRows;  // unknown: assume it fits rather than show nothing
        terminal.columns = kTerminalColumns;
    }
    terminal.tooSmall = terminal.rows < kTerminalRows || terminal.columns < kTerminalColumns;
    terminal.style.wholeTerminal = terminal.rows == kTerminalRows && terminal.columns == kTerminalColumns;
}

// Shown instead of the screen while the terminal is too small; each line cut to the width.
std::string tooSmallNotice(const Terminal& terminal) {
    const std::string lines[] = {
        "Quorin needs a terminal",
        "of at least 80 x 25.",
        "This one is " + std::to_string(terminal.columns) + " x " + std::to_string(terminal.rows) + ".",
        "Please enlarge it.",
    };
    std::string out;
    int row = 1;
    for (const std::string& line : lines) {
        if (row > terminal.rows) break;
        out += "\x1b[" + std::to_string(row++) + ";1H";
        out += line.substr(0, static_cast<std::size_t>(std::max(terminal.columns - 1, 1)));
    }
    return out;
}

// Whatever the terminal showed is gone (a resize reflows it, a resumed shell wrote over it, or it is
// the first frame): paint the last frame whole, erase included, or the notice when it is too small.
// `after` goes out in the same write. False when the write did not go through whole.
bool redrawWhole(Terminal& terminal, const std::string& after = "") {
    readSize(terminal);
    terminal.shownValid = false;
    terminal.pen = RenderPen{};
    if (terminal.tooSmall)
        return writeAll(terminal, std::string(kClear) + kHideCursor + tooSmallNotice(terminal) + after);
    const std::string out = renderFull(terminal.wanted, terminal.pen, terminal.style) + after;
    if (!writeAll(terminal, out)) return false;
    terminal.shown = terminal.wanted;
    terminal.shownValid = true;
    return true;
}

// What differs between what the terminal shows and `wanted`, then `after`, in one write. False when
// the write did not go through whole.
bool presentWith(Terminal& terminal, const Screen& wanted, const std::string& after) {
    if (!terminal.open) return false;
    // The common case while a key is awaited: nothing changed since the last present.
    const bool unchanged = terminal.shownValid && (wanted == terminal.wanted || wanted == terminal.shown);
    terminal.wanted = wanted;
    if (terminal.hungUp) return false;
    if (terminal.tooSmall || unchanged) return after.empty() || writeAll(terminal, after);
    if (!terminal.shownValid) return redrawWhole(terminal, after);
    const std::string out = renderDiff(terminal.shown, wanted, terminal.pen, terminal.style) + after;
    if (writeAll(terminal, out)) {
        terminal.shown = wanted;
        return true;
    }
    terminal.shownValid = false;
    terminal.pen = RenderPen{};
    return false;
}

// Ctrl-Z or SIGTSTP: the terminal given back as it was, the process stopped; on resume raw mode again
// and the screen redrawn whole.
void suspend(Terminal& terminal) {
    writeAll(terminal, normalModes(terminal) + "\x1b[" + std::to_string(std::max(terminal.rows, 1)) +
                           ";1H\r\n");
    leaveRawMode(terminal);
    struct sigaction ours {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // The whole process group stops, as a shell's job control expects: a wrapper script that started
    // the viewer stops with it instead of waiting on a stopped child with the terminal in no one's hands.
    kill(0, SIGTSTP);
    // Running again.
    sigaction(SIGTSTP, &ours, nullptr);
    gStopRequested = 0;
    gContinued = 1;
}

// False when raw mode cannot be had again: the terminal is no longer ours to drive.
bool resume(Terminal& terminal) {
    if (!enterRawMode(terminal)) return false;
    if (terminal.style.linuxConsole) writeAll(terminal, kLinuxBellTone);
    redrawWhole(terminal);
    return true;
}

// Acts on what the signal handlers noted. Returns the termination signal, if one came; a terminal
// that will not take raw mode again after a stop counts as gone (SIGHUP).
int serviceSignals(Terminal& terminal) {
    if (gStopRequested) {
        gStopRequested = 0;
        suspend(terminal);
    }
    if (gContinued) {
        gContinued = 0;
        gResized = 0;
        if (!resume(terminal)) {
            terminal.hungUp = true;
            return SIGHUP;
        }
    }
    if (gResized) {
        gResized = 0;
        redrawWhole(terminal);
    }
    return gTerminateSignal;
}

// The pipe that wakes the key wait when a signal comes. Both ends must be non-blocking (a handler must
// never block on a full pipe, the drain never on an empty one); without that there is no pipe, and
// the wait falls back to short naps.
void openWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return;
    bool ready = true;
    for (int fd : fds) {
        const int flags = fcntl(fd, F_GETFL);
        ready = ready && flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
                fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
    }
    if (!ready) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    gWakePipe[1] = fds[1];
    gWakePipe[0] = fds[0];
}

void drainWakePipe() {
    if (gWakePipe[0] < 0) return;
    char buffer[64];
    while (read(gWakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

// The keys waiting and how many bytes they hold.
struct TypeAhead {
    std::deque<std::string>& keys;
    std::size_t bytes;
};

std::size_t pendingBytes(const std::deque<std::string>& keys) {
    std::size_t bytes = 0;
    for (const std::string& key : keys) bytes += key.size();
    return bytes;
}

bool typeAheadFull(const TypeAhead& typeAhead) { return typeAhead.bytes >= kTypeAheadBytes; }

// Keys beyond the type-ahead limit are dropped. A break request is never dropped, only merged with one
// that already ends a full queue: it stops the program at the next beep however much was typed.
void queueEvents(std::vector<KeyEvent> events, TypeAhead& typeAhead) {
    for (KeyEvent& event : events) {
        switch (event.kind) {
            case KeyEventKind::Key:
                if (typeAhead.bytes + event.text.size() > kTypeAheadBytes) break;
                typeAhead.bytes += event.text.size();
                typeAhead.keys.push_back(std::move(event.text));
                break;
            case KeyEventKind::Break:
                // Kept in its place among the keys: a beep looks for it there (see beep).
                if (typeAheadFull(typeAhead) && !typeAhead.keys.empty() && typeAhead.keys.back() == kBreak)
                    break;
                typeAhead.bytes += kBreak.size();
                typeAhead.keys.push_back(kBreak);
                break;
            case KeyEventKind::Suspend:
                gStopRequested = 1;
                break;
        }
    }
}

// One read of what the terminal holds. While the queue stays full, what else is already there is read
// and dropped too (up to kMostReadsWhileFull reads, so a stream that never ends cannot hold the program
// here). False when the terminal has gone (end of input or an error other than an interruption).
bool readInput(Terminal& terminal, TypeAhead& typeAhead) {
    for (int reads = 1;; ++reads) {
        char buffer[4096];
        const ssize_t n = read(terminal.inFd, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
        terminal.lastInputMs = monotonicMilliseconds();
        queueEvents(decodeKeys(terminal.decoder, std::string_view(buffer, static_cast<std::size_t>(n)), 0),
                    typeAhead);
        if (!typeAheadFull(typeAhead) || reads == kMostReadsWhileFull) return true;
        pollfd more{terminal.inFd, POLLIN, 0};
        if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return true;
    }
}

}  // namespace

long long monotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMilliseconds(long long milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TerminalOpen openTerminal(Terminal& terminal) {
    if (terminal.open) return TerminalOpen::Ok;
    if (!isatty(terminal.inFd) || !isatty(terminal.outFd)) return TerminalOpen::NotATerminal;
    if (tcgetattr(terminal.inFd, &terminal.saved) != 0) return TerminalOpen::NotATerminal;

    // Our own open file description of the terminal can be non-blocking without changing the
    // descriptor the shell shares with us.
    terminal.writeFd = -1;
    terminal.ownsWriteFd = false;
    if (const char* name = ttyname(terminal.outFd)) {
        terminal.writeFd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        terminal.ownsWriteFd = terminal.writeFd >= 0;
    }
    if (terminal.writeFd < 0) terminal.writeFd = terminal.outFd;

    const char* term = std::getenv("TERM");
    terminal.style.linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;

    if (gWakePipe[0] < 0) openWakePipe();
    gTerminateSignal = 0;
    gResized = 0;
    gContinued = 0;
    gStopRequested = 0;
    prepareEmergencyRestore(terminal);
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        std::atexit(restoreAtExit);
        exitHookInstalled = true;
    }
    installHandlers();
    if (!enterRawMode(terminal)) {
        restoreHandlers();
        if (terminal.ownsWriteFd) close(terminal.writeFd);
        terminal.writeFd = -1;
        return TerminalOpen::NotATerminal;
    }

    terminal.open = true;
    terminal.hungUp = false;
    terminal.decoder = KeyDecoder{};
    terminal.wanted = Screen{};
    terminal.wanted.cursorVisible = false;
    if (terminal.style.linuxConsole) writeAll(terminal, kLinuxBellTone);
    // Nothing is painted yet: the first present erases the terminal and draws its frame in one write.
    // A terminal too small for it gets its notice now.
    readSize(terminal);
    if (terminal.tooSmall) redrawWhole(terminal);
    terminal.shownValid = false;
    terminal.pen = RenderPen{};
    return TerminalOpen::Ok;
}

void presentScreen(Terminal& terminal, const Screen& wanted) { presentWith(terminal, wanted, ""); }

int readTerminalKeys(Terminal& terminal, std::deque<std::string>& keys, int waitMilliseconds) {
    if (!terminal.open) return 0;
    // Emptied before the flags are looked at: a signal that comes after that leaves a byte in the pipe,
    // so the wait below cannot sleep through it.
    drainWakePipe();
    if (const int signalNumber = serviceSignals(terminal)) return signalNumber;

    // Without the pipe a signal might come just before the wait and not end it: nap instead.
    int wait = waitMilliseconds < 0 ? -1 : waitMilliseconds;
    if (wait != 0 && gWakePipe[0] < 0)
        wait = wait < 0 ? kNapWithoutWakePipeMilliseconds : std::min(wait, kNapWithoutWakePipeMilliseconds);
    // A partial sequence must not wait past its Esc timeout: the only timeout an idle wait has.
    if (keyDecoderWaiting(terminal.decoder)) {
        const long long left = terminal.lastInputMs + kEscapeTimeoutMilliseconds - monotonicMilliseconds();
        const int leftMs = static_cast<int>(std::clamp<long long>(left, 0, kEscapeTimeoutMilliseconds));
        wait = wait < 0 ? leftMs : std::min(wait, leftMs);
    }

    // The wake pipe and the watch matter only to a wait: without them the flags are looked at right
    // after. poll() passes over a descriptor of -1.
    pollfd fds[3] = {{terminal.inFd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}, {terminal.watchFd, POLLIN, 0}};
    nfds_t count = 1;
    if (wait != 0) count = terminal.watchFd >= 0 ? 3 : gWakePipe[0] >= 0 ? 2 : 1;
    const int ready = poll(fds, count, wait);
    if (ready > 0 && count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) terminal.watchReady = true;

    TypeAhead typeAhead{keys, pendingBytes(keys)};
    bool hangUp = false;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        hangUp = !readInput(terminal, typeAhead);
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        hangUp = true;
    } else if (keyDecoderWaiting(terminal.decoder)) {
        const long long quiet = monotonicMilliseconds() - terminal.lastInputMs;
        queueEvents(decodeKeys(terminal.decoder, "", static_cast<int>(std::min<long long>(quiet, 1 << 30))),
                    typeAhead);
    }
    if (hangUp) {
        terminal.hungUp = true;
        return SIGHUP;
    }
    return serviceSignals(terminal);
}

int waitForTerminalKeys(Terminal& terminal, std::deque<std::string>& keys) {
    return readTerminalKeys(terminal, keys, kWaitForInput);
}

void ringBell(Terminal& terminal) {
    if (terminal.open) writeAll(terminal, "\a");
}

bool readableNow(int fd) {
    if (fd < 0) return false;
    pollfd one{fd, POLLIN, 0};
    return poll(&one, 1, 0) > 0 && (one.revents & (POLLIN | POLLHUP | POLLERR));
}

namespace {

// The end common to every way of giving the terminal back, once the screen is in its final state.
void handBack(Terminal& terminal) {
    // Keys typed for the viewer and not taken stay with it rather than reach the shell.
    tcflush(terminal.inFd, TCIFLUSH);
    leaveRawMode(terminal);
    restoreHandlers();
    if (terminal.ownsWriteFd) close(terminal.writeFd);
    gRestoreOutFd = -1;
    terminal.writeFd = -1;
    terminal.ownsWriteFd = false;
    terminal.open = false;
}

}  // namespace

void closeTerminal(Terminal& terminal, const Screen& last) {
    if (!terminal.open) return;
    // The last frame leaves the pen at the model cursor; the modes go back in the same write. Should
    // that write be cut short, the modes and the cursor's place go out again on their own.
    const std::string modes = normalModes(terminal);
    if (!presentWith(terminal, last, modes) && !terminal.hungUp) {
        std::string out;
        if (!terminal.tooSmall)
            out += "\x1b[" + std::to_string(last.cursorRow) + ";" + std::to_string(last.cursorColumn) + "H";
        writeAll(terminal, out + modes);
    }
    handBack(terminal);
}

void releaseTerminal(Terminal& terminal) {
    if (!terminal.open) return;
    emergencyRestore();  // the ready-made bytes and modes, if raw mode is still on
    handBack(terminal);
}

}  // namespace quorin
