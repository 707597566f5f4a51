// The terminal layer on a pseudo-terminal: raw mode taken and given back, keys read through the real
// descriptor with the real clock, frames written as diffs, resizes, signals and a hangup.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/keys.h"

namespace quorin {
namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A pseudo-terminal pair; the terminal layer gets the slave side, the test plays the emulator.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        setSize(80, 25);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void setSize(int columns, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &size);
    }
    // Everything the terminal layer has written so far.
    std::string output() const {
        std::string out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void type(const std::string& bytes) const { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Bytes typed and not yet read by the terminal layer.
    int unread() const {
        int count = -1;
        ioctl(slave, FIONREAD, &count);
        return count;
    }
};

// True while the thread is asleep in the kernel (state S in /proc), as it is in the key wait.
bool sleeping(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && text.size() > end + 2 && text[end + 2] == 'S';
}

struct TerminalOnPty : ::testing::Test {
    Pty pty;
    Terminal terminal;
    termios before{};
    std::deque<std::string> keys;

    void SetUp() override {
        ASSERT_GE(pty.slave, 0) << "no pseudo-terminal available";
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        terminal.inFd = pty.slave;
        terminal.outFd = pty.slave;
        ASSERT_EQ(openTerminal(terminal), TerminalOpen::Ok);
    }
    void TearDown() override { closeTerminal(terminal, terminal.wanted); }

    int read(int waitMs) { return readTerminalKeys(terminal, keys, waitMs); }
};

TEST_F(TerminalOnPty, TakesRawModeAndGivesBackTheOriginal) {
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u) << "a line feed must reach the terminal as it is";

    EXPECT_EQ(pty.output(), "") << "nothing is painted before the first frame";
    Screen first = terminal.wanted;
    cellAt(first, 1, 1).code = 'Q';
    presentScreen(terminal, first);
    const std::string opening = pty.output();
    EXPECT_EQ(opening, "\x1b[?25l\x1b[0;37;40m\x1b[2J\x1b[HQ") << "erased and drawn together";
    EXPECT_EQ(opening.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    EXPECT_EQ(opening.find("\x1b[?47h"), std::string::npos) << "no alternate screen";

    Screen last = first;
    last.cursorVisible = true;
    last.cursorRow = 12;
    last.cursorColumn = 1;
    closeTerminal(terminal, last);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    const std::string closing = pty.output();
    EXPECT_NE(closing.find("\x1b[12H"), std::string::npos) << "cursor at the model's row";
    EXPECT_NE(closing.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(closing.find("\x1b[0 q\x1b[?25h"), std::string::npos) << "normal cursor shape, shown";

    closeTerminal(terminal, last);  // idempotent: nothing more happens
    EXPECT_EQ(pty.output(), "");
}

TEST_F(TerminalOnPty, FramesGoOutAsDiffs) {
    Screen frame = terminal.wanted;
    presentScreen(terminal, frame);
    pty.output();
    cellAt(frame, 3, 5).code = 'A';
    presentScreen(terminal, frame);
    EXPECT_EQ(pty.output(), "\x1b[3;5HA");
    presentScreen(terminal, frame);
    EXPECT_EQ(pty.output(), "") << "an unchanged frame costs nothing";
    ringBell(terminal);
    EXPECT_EQ(pty.output(), "\a");
}

TEST_F(TerminalOnPty, KeysSplitAcrossReadsAndTheEscTimeout) {
    pty.type("\x1bO");
    EXPECT_EQ(read(0), 0);
    EXPECT_TRUE(keys.empty());
    pty.type("P\x7f\n");
    EXPECT_EQ(read(0), 0);
    EXPECT_EQ(keys, (std::deque<std::string>{functionKey(1), kBackspace, kEnter}));
    keys.clear();

    pty.type("a\x03" "b");  // the break request keeps its place among the keys
    EXPECT_EQ(read(0), 0);
    EXPECT_EQ(keys, (std::deque<std::string>{"a", kBreak, "b"}));
    keys.clear();

    // A lone Esc arrives as a key after the timeout, not before, and not much later.
    pty.type("\x1b");
    const long long start = nowMs();
    while (keys.empty() && nowMs() - start < 1000) EXPECT_EQ(read(20), 0);
    const long long waited = nowMs() - start;
    EXPECT_EQ(keys, std::deque<std::string>{kEsc});
    EXPECT_GE(waited, kEscapeTimeoutMilliseconds - 5);
    EXPECT_LT(waited, 200);
}

TEST_F(TerminalOnPty, AnIdleWaitLastsAsLongAsAsked) {
    const long long start = nowMs();
    EXPECT_EQ(read(30), 0);
    EXPECT_GE(nowMs() - start, 25);
    EXPECT_TRUE(keys.empty());
}

TEST_F(TerminalOnPty, TerminationSignalIsReportedNotActedOn) {
    raise(SIGTERM);
    EXPECT_EQ(read(0), SIGTERM);
    closeTerminal(terminal, terminal.wanted);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler is gone once the terminal is given back";
}

TEST_F(TerminalOnPty, SmallTerminalShowsTheNoticeAndTheScreenComesBackWhole) {
    Screen frame = terminal.wanted;
    cellAt(frame, 25, 80).code = 'Z';
    presentScreen(terminal, frame);
    pty.output();

    pty.setSize(60, 20);
    raise(SIGWINCH);
    EXPECT_EQ(read(0), 0);
    const std::string notice = pty.output();
    EXPECT_NE(notice.find("of at least 80 x 25."), std::string::npos) << notice;
    EXPECT_NE(notice.find("This one is 60 x 20."), std::string::npos) << notice;
    cellAt(frame, 1, 1).code = 'Y';
    presentScreen(terminal, frame);
    EXPECT_EQ(pty.output(), "") << "nothing is drawn into a terminal that is too small";

    pty.setSize(100, 30);
    raise(SIGWINCH);
    EXPECT_EQ(read(0), 0);
    const std::string redraw = pty.output();
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(redraw.find("Y"), std::string::npos) << "the latest frame, whole";
    EXPECT_NE(redraw.find("Z"), std::string::npos);

    // Beyond the 80x25 the terminal keeps its own colours: erased in them, never by EL or ED after.
    EXPECT_EQ(redraw.find("\x1b[?25l\x1b[0m\x1b[2J"), 0u) << redraw;
    for (int column = 1; column <= kColumns; ++column) cellAt(frame, 2, column).code = 'q';
    presentScreen(terminal, frame);
    pty.output();
    for (int column = 1; column <= kColumns; ++column) cellAt(frame, 2, column).code = ' ';
    presentScreen(terminal, frame);
    const std::string blanked = pty.output();
    EXPECT_EQ(blanked.find("\x1b[K"), std::string::npos) << blanked;
    EXPECT_EQ(blanked.find("\x1b[J"), std::string::npos) << blanked;
}

TEST_F(TerminalOnPty, HangupEndsTheRunInsteadOfSpinning) {
    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(read(20), SIGHUP);
    presentScreen(terminal, Screen{});  // writes into a hung-up terminal are dropped, not waited on
    ringBell(terminal);
}

TEST_F(TerminalOnPty, ATerminalThatRefusesRawModeOnResumeIsGone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int tty = terminal.inFd;
    terminal.inFd = fds[0];  // the modes cannot be set on it, as on a terminal taken away while stopped
    raise(SIGCONT);
    EXPECT_EQ(read(0), SIGHUP);
    EXPECT_TRUE(terminal.hungUp);
    terminal.inFd = tty;
    close(fds[0]);
    close(fds[1]);
}

TEST_F(TerminalOnPty, TypeAheadIsBoundedAndWhatComesBeyondIsDropped) {
    keys.assign(kTypeAheadBytes - 2, "a");
    pty.type("bc\x03" "d");
    EXPECT_EQ(read(0), 0);
    ASSERT_EQ(keys.size(), kTypeAheadBytes + 1);
    EXPECT_EQ(keys[kTypeAheadBytes - 2], "b");
    EXPECT_EQ(keys[kTypeAheadBytes - 1], "c");
    EXPECT_EQ(keys.back(), kBreak) << "a break is kept even when the queue is full";

    // More breaks only merge with the one at the end; a flood larger than one read is read and dropped.
    pty.type("\x03\x03" + std::string(3000, 'e'));
    pty.type(std::string(3000, 'f') + "\x1bOP");
    EXPECT_EQ(read(0), 0);
    EXPECT_EQ(keys.size(), kTypeAheadBytes + 1);
    EXPECT_EQ(keys.back(), kBreak);
    EXPECT_EQ(pty.unread(), 0) << "the flood is dropped, not left to arrive later";

    // With room again, typing is taken as ever.
    keys.clear();
    EXPECT_EQ(read(0), 0);
    EXPECT_TRUE(keys.empty()) << "nothing of the flood comes back";
    pty.type("g\x1bOQ");
    EXPECT_EQ(read(0), 0);
    EXPECT_EQ(keys, (std::deque<std::string>{"g", functionKey(2)}));
}

// pollKey on a real terminal sleeps while nothing happens, and wakes at once for each thing that can.
TEST(ConsoleOnPty, TheKeyWaitSleepsUntilAKeyASignalAResizeOrTheEscTimeout) {
    struct Case {
        const char* name;
        std::function<void(const Pty&)> event;  // made while the viewer sleeps in its wait
        std::vector<std::string> polls;         // what the pollKey calls that follow return
        int stopSignal = 0;                     // or the signal the run stops with
        bool watched = false;                   // or whether it stops for the watched descriptor
    };
    // sjt preview's watch on its source, played by a pipe: every case has it, one case writes to it.
    int watch[2] = {-1, -1};
    const Case cases[] = {
        {"a key", [](const Pty& pty) { pty.type("k"); }, {"k"}},
        {"a break request", [](const Pty& pty) { pty.type("\x03"); }, {kBreak}},
        {"a lone Esc, once quiet", [](const Pty& pty) { pty.type("\x1b"); }, {"", kEsc}},
        {"a resize", [](const Pty& pty) { pty.setSize(90, 30); kill(getpid(), SIGWINCH); }, {""}},
        {"a termination signal", [](const Pty&) { kill(getpid(), SIGTERM); }, {}, SIGTERM},
        {"the watched descriptor", [&watch](const Pty&) { ASSERT_EQ(write(watch[1], "w", 1), 1); }, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        ASSERT_EQ(pipe(watch), 0);
        Console console;
        console.terminal.inFd = pty.slave;
        console.terminal.outFd = pty.slave;
        console.terminal.watchFd = watch[0];
        ASSERT_TRUE(openConsole(console, true));

        // The event comes a while after this thread has gone to sleep in the wait (a wait that ends by
        // itself has returned "" by then); a 'z' typed much later ends a wait that slept through it.
        const pid_t self = gettid();
        std::atomic<bool> done{false};
        std::thread events([&] {
            while (!done && !sleeping(self)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (done) return;
            c.event(pty);
            for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) pty.type("z");
        });
        std::vector<std::string> polls;
        int stopSignal = 0;
        bool watched = false;
        try {
            const std::size_t wanted = c.stopSignal || c.watched ? 1 : c.polls.size();
            while (polls.size() < wanted) polls.push_back(pollKey(console));
        } catch (const ProgramStop& stop) {
            stopSignal = stop.signalNumber;
            watched = stop.kind == StopKind::Watched;
        }
        done = true;
        events.join();
        EXPECT_EQ(polls, c.polls);
        EXPECT_EQ(stopSignal, c.stopSignal);
        EXPECT_EQ(watched, c.watched);
        closeConsole(console);
        pty.output();
        close(watch[0]);
        close(watch[1]);
    }
}

TEST(Terminal, APipeIsNoTerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Terminal terminal;
    terminal.inFd = fds[0];
    terminal.outFd = fds[1];
    EXPECT_EQ(openTerminal(terminal), TerminalOpen::NotATerminal);
    EXPECT_FALSE(terminal.open);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace quorin
